// What a screen reader is told while the site table changes. A reader in
// another process reads what a notice names a moment after it was sent, so
// every object named must still exist once the program has finished the
// user's step; and Qt must not warn at all.
#include <QAccessible>

#include "app_harness.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

Json site(const char* name, const char* status) {
    return Json{{"name", name},
                {"signup_url", std::string("https://") + name + ".test/join"},
                {"status", status}};
}

QStringList g_warnings;
QStringList g_read;  // what the reader read, for the failure message
QtMessageHandler g_previous_handler = nullptr;

void record_warning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings.append(text);
    if (g_previous_handler) g_previous_handler(type, context, text);
}

struct Notice {
    QAccessible::Id id;
    QString name;  // as it read when the notice was sent
};
QList<Notice> g_notices;

// Notes what each notice names; a screen reader in another process reads it
// a moment later, after the program has gone on.
void take_notice(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    if (!iface || !iface->isValid()) return;
    g_notices.append({QAccessible::uniqueId(iface), iface->text(QAccessible::Name)});
}

// Reads what the notices named, as that reader does; returns those gone.
QStringList read_notices() {
    QStringList gone;
    for (const Notice& n : std::as_const(g_notices)) {
        QAccessibleInterface* iface = QAccessible::accessibleInterface(n.id);
        if (!iface || !iface->isValid()) {
            gone.append(n.name);
            continue;
        }
        g_read.append(iface->text(QAccessible::Name));
    }
    g_notices.clear();
    return gone;
}

// The reader and the warning recorder, while it lives.
struct ScreenReader {
    QAccessible::UpdateHandler previous_update = nullptr;
    ScreenReader() {
        g_warnings.clear();
        g_read.clear();
        g_notices.clear();
        g_previous_handler = qInstallMessageHandler(record_warning);
        previous_update = QAccessible::installUpdateHandler(take_notice);
    }
    ~ScreenReader() {
        QAccessible::installUpdateHandler(previous_update);
        qInstallMessageHandler(g_previous_handler);
    }
};

}  // namespace

TEST(ScreenReaderNotices, ChangingTheSiteTableNeverNamesARowThatIsGone) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_sites(Json::array({site("a", "Queued"), site("b", "Queued"),
                                                 site("c", "Failed"), site("d", "Queued")}),
                                    1));
    App a(dir);
    // Only a desktop's accessibility bridge makes Qt send its notices; the
    // app.accessibility test gives it one (accessibility_run.sh).
    if (!wait_until([] { return QAccessible::isActive(); }, 3000)) {
        GTEST_SKIP() << "no accessibility bridge on this platform";
    }
    ScreenReader reader;
    QStringList gone;
    // One step of the user's, then the reader catches up.
    const auto step = [&](const std::function<void()>& action) {
        action();
        QTest::qWait(20);
        gone += read_notices();
    };
    a.tree()->setFocus();
    // The last row, a middle row, the first row, more rows, then all of them.
    step([&] { a.click_row(3); });
    step([&] { a.click("Delete Site"); });
    step([&] { a.click_row(1); });
    step([&] { a.click("Delete Site"); });
    step([&] { a.click_row(0); });
    step([&] { a.click("Duplicate"); });
    step([&] { a.click("Load Starter Directories"); });
    step([&] { a.click_row(0); });
    step([&] { a.click("Delete Site"); });
    while (!a.m().state().sites.empty()) {
        step([&] { a.click_row(0); });
        step([&] { a.click("Delete Site"); });
    }
    EXPECT_EQ(gone, QStringList());
    QTest::qWait(50);
    EXPECT_FALSE(g_read.isEmpty());
    EXPECT_EQ(g_warnings, QStringList());
}
