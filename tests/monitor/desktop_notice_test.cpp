// The notice's text, and what a notification service on the session bus
// receives. The bus tests run under with_fake_notifications.sh (which says
// how its fake behaves in FAKE_NOTIFICATIONS_MODE), under a bus without any
// notification service, or with no bus at all; each skips elsewhere.
#include "monitor/desktop_notice.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/version.h"
#include "support/qt_printers.h"

namespace quorvik {
namespace {

// The third field marks a lost link; changed() builds the same note with it false.
LinkChangeNote lost(const QString& site) {
    return {site, "Link removed", true};
}
LinkChangeNote changed(const QString& site) {
    return {site, "Anchor changed from \"Brand\" to \"Cheap plumbing\"", false};
}

// The summary counts lost links when there are any, and changed ones otherwise. The body lists
// lost notes first, then changed ones, each group in input order. At most five lines are shown,
// followed by "and N more". Example: two lost plus five changed shows both lost and three changed,
// then "and 2 more".
TEST(DesktopNoticeText, SummaryAndBodyOverATable) {
    const struct {
        std::vector<LinkChangeNote> notes;
        QString summary;
        QString body;
    } cases[] = {
        {{lost("Dir One")}, "1 backlink lost", "Dir One: Link removed"},
        {{changed("Dir One")},
         "1 backlink changed",
         "Dir One: Anchor changed from \"Brand\" to \"Cheap plumbing\""},
        {{changed("A"), changed("B")},
         "2 backlinks changed",
         "A: Anchor changed from \"Brand\" to \"Cheap plumbing\"\n"
         "B: Anchor changed from \"Brand\" to \"Cheap plumbing\""},
        // Lost ones first, in their order; the summary counts only them.
        {{changed("A"), lost("B"), changed("C"), lost("D")},
         "2 backlinks lost",
         "B: Link removed\nD: Link removed\n"
         "A: Anchor changed from \"Brand\" to \"Cheap plumbing\"\n"
         "C: Anchor changed from \"Brand\" to \"Cheap plumbing\""},
        {{lost("A"), lost("B"), lost("C"), lost("D"), lost("E")},
         "5 backlinks lost",
         "A: Link removed\nB: Link removed\nC: Link removed\nD: Link removed\nE: Link removed"},
        {{lost("A"), lost("B"), lost("C"), lost("D"), lost("E"), lost("F")},
         "6 backlinks lost",
         "A: Link removed\nB: Link removed\nC: Link removed\nD: Link removed\nE: Link removed\n"
         "and 1 more"},
        {{changed("A"), changed("B"), changed("C"), changed("D"), changed("E"), lost("F"),
          lost("G")},
         "2 backlinks lost",
         "F: Link removed\nG: Link removed\n"
         "A: Anchor changed from \"Brand\" to \"Cheap plumbing\"\n"
         "B: Anchor changed from \"Brand\" to \"Cheap plumbing\"\n"
         "C: Anchor changed from \"Brand\" to \"Cheap plumbing\"\n"
         "and 2 more"},
    };
    for (const auto& c : cases) {
        const auto notice = desktop_notice_for(c.notes);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->summary, c.summary);
        EXPECT_EQ(notice->body, c.body);
    }
    // No notes give no notice at all.
    EXPECT_FALSE(desktop_notice_for({}).has_value());
}

// FAKE_NOTIFICATIONS_MODE, set by the script, wins. Without it, a "disabled:" bus address means no
// bus, and any other address means a bus with no notification service. With no address the mode is
// "unknown", which no test accepts, so every bus test skips.
QString bus_mode() {
    const QString mode = qEnvironmentVariable("FAKE_NOTIFICATIONS_MODE");
    if (!mode.isEmpty()) return mode;
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.startsWith("disabled:")) return "no bus";
    return address.isEmpty() ? "unknown" : "no service";
}

// Skips the test unless the current mode is one of those listed. The do/while wrapper makes the
// macro a single statement.
#define NEEDS_BUS(...)                                     \
    do {                                                   \
        const QString mode = bus_mode();                   \
        if (!QStringList{__VA_ARGS__}.contains(mode))      \
            GTEST_SKIP() << "bus: " << mode.toStdString(); \
    } while (false)

// The fake writes one JSON object per notification line, and the log keeps growing across sends. A
// missing log gives an empty list, and blank lines are skipped.
std::vector<QJsonObject> received() {
    QFile file(qEnvironmentVariable("FAKE_NOTIFICATIONS_LOG"));
    std::vector<QJsonObject> calls;
    if (!file.open(QIODevice::ReadOnly)) return calls;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) calls.push_back(QJsonDocument::fromJson(line).object());
    }
    return calls;
}

TEST(DesktopNoticeBus, SendsOneNotificationPerNotice) {
    NEEDS_BUS("plain");
    const auto loss = desktop_notice_for({lost("Plumbing Directory")});
    // An icon given as a file path reaches the service as a file URL with the space
    // percent-encoded.
    ASSERT_TRUE(send_desktop_notice(*loss, "/opt/Quorvik Link/icon.png", APP_DESKTOP_ID));
    std::vector<QJsonObject> calls = received();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["app_name"].toString(), "Quorvik Link Builder");
    EXPECT_EQ(calls[0]["icon"].toString(), "file:///opt/Quorvik%20Link/icon.png");
    EXPECT_EQ(calls[0]["summary"].toString(), "1 backlink lost");
    EXPECT_EQ(calls[0]["body"].toString(), "Plumbing Directory: Link removed");
    EXPECT_EQ(calls[0]["desktop_entry"].toString(), "example.quorvik.LinkBuilder");
    EXPECT_TRUE(calls[0]["actions"].toArray().isEmpty());
    // The service gets no actions and an expire timeout of -1.
    EXPECT_EQ(calls[0]["expire_timeout"].toInt(), -1);

    const auto seven = desktop_notice_for({changed("A & B"), changed("B"), changed("C"),
                                           changed("D"), changed("E"), lost("F"), lost("G")});
    ASSERT_TRUE(send_desktop_notice(*seven, "example.quorvik.LinkBuilder", APP_DESKTOP_ID));
    calls = received();
    ASSERT_EQ(calls.size(), 2u);
    // An icon name that is not a path passes through unchanged.
    EXPECT_EQ(calls[1]["icon"].toString(), "example.quorvik.LinkBuilder");
    EXPECT_EQ(calls[1]["summary"].toString(), "2 backlinks lost");
    // A service without markup gets the text as it is.
    EXPECT_EQ(calls[1]["body"].toString(), seven->body);
    EXPECT_TRUE(calls[1]["body"].toString().startsWith("F: Link removed\nG: Link removed\nA & B:"));
    EXPECT_TRUE(calls[1]["body"].toString().endsWith("\nand 2 more"));
}

TEST(DesktopNoticeBus, EscapesTheBodyWhereTheServiceReadsMarkup) {
    NEEDS_BUS("markup");
    const DesktopNotice notice{"1 backlink changed", "Smith & Sons <Dir>: Anchor changed"};
    ASSERT_TRUE(send_desktop_notice(notice, "", APP_DESKTOP_ID));
    const std::vector<QJsonObject> calls = received();
    ASSERT_EQ(calls.size(), 1u);
    // Where the service reads markup, &, < and > are escaped in the body; the summary is left as
    // it is.
    EXPECT_EQ(calls[0]["body"].toString(), "Smith &amp; Sons &lt;Dir&gt;: Anchor changed");
    EXPECT_EQ(calls[0]["summary"].toString(), "1 backlink changed");
}

// The last argument is the reply timeout in milliseconds. A silent service makes the send return
// false, well under the 1.5 s ceiling.
TEST(DesktopNoticeBus, AServiceThatHangsCostsNoMoreThanTheTimeout) {
    NEEDS_BUS("silent");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(
        send_desktop_notice({"1 backlink lost", "A: Link removed"}, "", APP_DESKTOP_ID, 500));
    EXPECT_LT(clock.elapsed(), 1500);
}

// A missing service or bus makes the send return false quickly, without an error.
TEST(DesktopNoticeBus, NoServiceOrNoBusIsNoError) {
    NEEDS_BUS("no service", "no bus");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(send_desktop_notice({"1 backlink lost", "A: Link removed"}, "", APP_DESKTOP_ID));
    EXPECT_LT(clock.elapsed(), 1000);
}

}  // namespace
}  // namespace quorvik
