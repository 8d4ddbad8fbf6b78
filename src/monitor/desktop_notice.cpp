/*
 * Turns the link changes of a pass into one short notice and shows it through the freedesktop
 * notification service on the session bus. desktop_notice_for only formats text;
 * send_desktop_notice first asks the service's capabilities, which also proves someone answers,
 * then sends Notify, both calls sharing one time budget.
 */
#include "monitor/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>

#include "core/version.h"

namespace quorvik {

namespace {

constexpr int MAX_LINES = 5;
constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";

QDBusMessage call(QDBusConnection& bus, const QString& method, const QVariantList& args,
                  int timeout_ms) {
    QDBusMessage message = QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, method);
    message.setArguments(args);
    return bus.call(message, QDBus::Block, timeout_ms);
}

}  // namespace

std::optional<DesktopNotice> desktop_notice_for(const std::vector<LinkChangeNote>& notes) {
    if (notes.empty()) return std::nullopt;
    std::vector<LinkChangeNote> ordered = notes;
    // stable_partition puts lost notes first while keeping the given order inside the lost ones
    // and inside the changed ones.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const LinkChangeNote& note) { return note.lost; });
    const auto lost = std::count_if(ordered.begin(), ordered.end(),
                                    [](const LinkChangeNote& note) { return note.lost; });
    // Example: 2 lost and 5 changed notes give "2 backlinks lost"; the body lists the 2 lost, then
    // 3 changed sites, then "and 2 more", which counts changed notes too.
    const qsizetype count = lost > 0 ? lost : static_cast<qsizetype>(ordered.size());
    DesktopNotice notice;
    notice.summary = QStringLiteral("%1 %2 %3")
                         .arg(count)
                         .arg(count == 1 ? "backlink" : "backlinks")
                         .arg(lost > 0 ? "lost" : "changed");
    QStringList lines;
    for (const LinkChangeNote& note : ordered) {
        if (lines.size() == MAX_LINES) break;
        lines << note.site + ": " + note.reason;
    }
    const qsizetype more = static_cast<qsizetype>(ordered.size()) - lines.size();
    if (more > 0) lines << QStringLiteral("and %1 more").arg(more);
    notice.body = lines.join(u'\n');
    return notice;
}

bool send_desktop_notice(const DesktopNotice& notice, const QString& icon,
                         const QString& desktop_entry, int timeout_ms) {
    QElapsedTimer clock;
    // The clock lets Notify get only the time GetCapabilities left, and at least one millisecond.
    clock.start();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // Also tells whether anyone answers at all, before the notice is built.
    const QDBusMessage capabilities = call(bus, "GetCapabilities", {}, timeout_ms);
    if (capabilities.type() != QDBusMessage::ReplyMessage) return false;
    QString body = notice.body;
    // Where the body is read as markup, a site named "A & B" must not break it.
    if (capabilities.arguments().value(0).toStringList().contains("body-markup")) {
        body.replace(u'&', QStringLiteral("&amp;"))
            .replace(u'<', QStringLiteral("&lt;"))
            .replace(u'>', QStringLiteral("&gt;"));
    }
    // Paths go as file URIs; anything else is an icon theme name.
    const QString app_icon =
        QDir::isAbsolutePath(icon) ? QUrl::fromLocalFile(icon).toString(QUrl::FullyEncoded) : icon;
    const QVariantMap hints{{"desktop-entry", desktop_entry}};
    // Following the notification specification, replaces_id 0 asks for a new notice, the empty
    // list adds no actions, and -1 leaves the display time to the server.
    const QDBusMessage reply = call(
        bus, "Notify",
        {QString::fromUtf8(APP_NAME), 0u, app_icon, notice.summary, body, QStringList(), hints, -1},
        std::max(1, timeout_ms - int(clock.elapsed())));
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace quorvik
