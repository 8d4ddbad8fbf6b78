// The header bar, About, backup, restore and reset, the skill level and the
// first-run wizard, driven through the real window on real data folders.
#include "app/shell/header_bar.h"

#include <zip.h>

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <atomic>

#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_processing.h"
#include "app_harness.h"
#include "appearance/onboarding_wizard.h"
#include "appearance/tab_help.h"
#include "core/templates.h"
#include "core/version.h"
#include "monitor/history_writer.h"
#include "ui/ui_kit.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The tests find each header button by its full label text, so a label changed in the bar must be
// changed here as well.
const QString BACKUP = QString::fromUtf8("\U0001F4BE Backup");
const QString RESTORE = QString::fromUtf8("\U0001F4C2 Restore");
const QString RESET = QString::fromUtf8("\U0001F5D1 Reset");
const QString SKILL = QString::fromUtf8("\U0001F4DA Skill Level");
const QString ABOUT = QString::fromUtf8("\u2139 About");

// A data folder that counts as set up: a brand with a name and URL, one platform profile, and two
// sites with the second selected (the trailing 1, which the restore test reads back as
// selected_site_index 1). The wizard test relies on this brand to keep the first-run wizard away.
Json configured_state() {
    Json c = state_with_sites(
        Json::array({Json{{"name", "Dir One"}, {"status", "Verified"}}, Json{{"name", "Dir Two"}}}),
        1);
    c["profile"] = Json{{"site_name", "Acme Anvils"}, {"site_url", "https://acme.test"}};
    c["profiles"] =
        Json::array({Json{{"name", "Anvil Forum"}, {"submission_url", "https://f.test"}}});
    return c;
}

// An ASSERT inside a void helper only returns from the helper, so a missing button fails the test
// while the caller carries on.
void press(App& a, const QString& label) {
    QPushButton* b = a.header_button(label);
    ASSERT_NE(b, nullptr) << label.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// Every file below `dir`, relative, with its bytes.
QMap<QString, QByteArray> files_below(const QString& dir) {
    // Keys are paths relative to `dir`, so two snapshots of the same folder compare equal exactly
    // when every file and its bytes match.
    QMap<QString, QByteArray> out;
    // QDir::Hidden brings in dot files too, so a stray hidden file also shows up as a change;
    // files that cannot be opened are left out of the map.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) out.insert(QDir(dir).relativeFilePath(path), f.readAll());
    }
    return out;
}

// Lists entry names through libzip; an archive that cannot be opened gives an empty list, so a
// missing backup fails as missing entries rather than a crash.
QStringList zip_entries(const QString& path) {
    QStringList names;
    int error = 0;
    zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!z) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names << zip_get_name(z, i, 0);
    // The archive was opened read-only, so it is closed without writing anything back.
    zip_discard(z);
    return names;
}

bool window_gone(App& a) {
    // The null check comes first, so a window that was already deleted is never dereferenced.
    return wait_until([&] { return a.m().window() == nullptr || !a.m().window()->isVisible(); });
}

}  // namespace

// The bar is 56 pixels high, sits above the tab view and spans the whole window width.
TEST(HeaderBar, SixButtonsAboveTheTabs) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    HeaderBar& h = a.m().header_bar();
    QLabel* title = find<QLabel>(&h, "header_title");
    EXPECT_EQ(h.height(), 56);
    EXPECT_EQ(title->text(), "Quorvik Link Builder");
    // The temporary base folder holds no logo.png, so no logo label is created.
    EXPECT_EQ(h.findChild<QLabel*>("header_logo"), nullptr) << "no logo.png here";
    EXPECT_LT(h.mapTo(a.m().window(), QPoint()).y(),
              a.m().tabview()->mapTo(a.m().window(), QPoint()).y());
    EXPECT_EQ(h.width(), a.m().window()->width());
    // The short wait lets the layout settle before any geometry is read.
    QTest::qWait(50);

    // Rows are in on-screen order from left to right, each with its fixed width and colour; every
    // button is 35 pixels high.
    const struct {
        QString text;
        int width;
        const char* colour;
    } expected[] = {
        {QString::fromUtf8("\U0001F3A8 Theme \u25be"), 115, "#FF6B35"},
        {SKILL, 120, "#FFD700"},
        {ABOUT, 90, "#444444"},
        {BACKUP, 100, "#2a6000"},
        {RESTORE, 100, "#005580"},
        {RESET, 90, "#8b0000"},
    };
    // Starting at -1 lets a first button at x 0 pass; each later button must then lie right of the
    // previous one, which ties the table order to the screen order.
    int previous_x = -1;
    for (const auto& e : expected) {
        QPushButton* b = a.header_button(e.text);
        ASSERT_NE(b, nullptr) << e.text.toStdString();
        EXPECT_EQ(b->size(), QSize(e.width, 35));
        EXPECT_EQ(ui::button_colour(b), e.colour);
        EXPECT_GT(b->x(), previous_x);
        previous_x = b->x();
    }
    QPushButton* theme = a.header_button(expected[0].text);
    EXPECT_TRUE(theme->isEnabled());  // it opens the theme menu
    // The row ends 20 pixels from the right edge, and the title is whole.
    QPushButton* reset = a.header_button(RESET);
    // The right-hand gap is the 20 pixels plus the bar's BUTTON_MARGIN.
    EXPECT_EQ(h.width() - (reset->x() + reset->width()), 20 + HeaderBar::BUTTON_MARGIN);
    // A title at least as wide as its size hint has not been squeezed by the buttons.
    EXPECT_GE(title->width(), title->sizeHint().width());
}

// Whatever the font, the title is never clipped: the largest size from 16
// down to 14 points that shows it whole, else 14 points and an ellipsis, the
// full title always its accessible name and tooltip.
TEST(HeaderBar, TheTitleFitsWhateverTheFont) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    // With the logo, as the program is installed: the least room.
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(QColor("#2E9BDE"));
    ASSERT_TRUE(logo.save(dir.base() + "/logo.png"));
    App a(dir);
    HeaderBar& h = a.m().header_bar();
    QLabel* title = find<QLabel>(&h, "header_title");
    QTest::qWait(50);
    const QString full = "Quorvik Link Builder";
    // The room is measured once with the logo present, and every case is checked against it.
    const int room = title->contentsRect().width();
    // Takes a copy of the font, so any letter spacing set on it is kept while only the point size
    // changes.
    auto width_at = [&](QFont f, int size) {
        f.setPointSize(size);
        return QFontMetrics(f).horizontalAdvance(full);
    };
    // A font that is too wide at 16 points but not at 14: Arial spaced out.
    const QFont arial("Arial", 16, QFont::Bold);
    QFont spaced = arial;
    // The per-letter spacing puts the room halfway between the 16 and 14 point widths: with a room
    // of 200, a 16 point width of 210, a 14 point width of 180 and 20 letters, it is 0.25 pixels,
    // giving 215 at 16 points and 185 at 14.
    spaced.setLetterSpacing(
        QFont::AbsoluteSpacing,
        (2.0 * room - width_at(arial, 16) - width_at(arial, 14)) / 2.0 / full.size());
    enum Outcome { WHOLE_AT_16, SMALLER, ELIDED };
    const struct {
        const char* what;
        QFont font;
        Outcome outcome;
    } cases[] = {
        {"spaced out", spaced, SMALLER},
        // The fallback on a system without an Arial-metric font, and wider still.
        {"DejaVu Sans", QFont("DejaVu Sans", 16, QFont::Bold), ELIDED},
        {"DejaVu Sans Mono", QFont("DejaVu Sans Mono", 16, QFont::Bold), ELIDED},
        // Liberation Sans where fonts-liberation2 is installed.
        {"Arial", arial, WHOLE_AT_16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole-at-16 case counts only where the requested family resolves to the font named
        // here, since only that font's width is known to fit; elsewhere it is skipped.
        if (c.outcome == WHOLE_AT_16 && QFontInfo(arial).family() != "Liberation Sans")
            continue;  // no Arial-metric font here
        // The checks read back the point size and text the label settled on after the font change.
        title->setFont(c.font);
        const QFontMetrics shown(title->font());
        const int size = title->font().pointSize();
        // Whatever the outcome, the text as shown fits the room.
        EXPECT_LE(shown.horizontalAdvance(title->text()), room);
        // The text stays the full title unless it is elided, and only then does it end in an
        // ellipsis.
        EXPECT_EQ(title->text() == full, c.outcome != ELIDED)
            << title->text().toStdString() << " at " << size;
        EXPECT_EQ(title->text().endsWith(QChar(0x2026)), c.outcome == ELIDED);
        switch (c.outcome) {
            case WHOLE_AT_16:
                EXPECT_EQ(size, HeaderBar::TITLE_POINT_SIZE);
                break;
            case SMALLER:
                // The largest size that shows it whole.
                EXPECT_LT(size, HeaderBar::TITLE_POINT_SIZE);
                EXPECT_GE(size, HeaderBar::TITLE_MIN_POINT_SIZE);
                // One point larger must overflow, which shows the chosen size is the largest that
                // fits, not just some smaller one.
                EXPECT_GT(width_at(title->font(), size + 1), room);
                break;
            case ELIDED:
                EXPECT_EQ(size, HeaderBar::TITLE_MIN_POINT_SIZE);
                break;
        }
        // The family and weight stay as given; only the size and the text are adjusted.
        EXPECT_EQ(title->font().family(), c.font.family());
        EXPECT_TRUE(title->font().bold());
        // The full title stays reachable through the accessible name and the tooltip even when the
        // shown text is cut short.
        EXPECT_EQ(title->accessibleName(), full);
        EXPECT_EQ(title->toolTip(), full);
    }

    // Header pictures are written only when the variable names a folder; otherwise the test ends
    // here.
    const QString out = qEnvironmentVariable("QUORVIK_SHOT_DIR");
    if (out.isEmpty()) return;
    for (const char* family : {"Arial", "DejaVu Sans", "DejaVu Sans Mono"}) {
        title->setFont(QFont(family, 16, QFont::Bold));
        QTest::qWait(50);
        // Spaces in the family name become underscores, so "DejaVu Sans" is saved as
        // header_DejaVu_Sans.png.
        h.grab().save(out + "/header_" + QString(family).replace(' ', '_') + ".png");
    }
}

TEST(HeaderBar, AboutShowsTheProductAndOpensTheWebsite) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    // A QPointer turns null once the dialog is deleted, which the last wait relies on to tell a
    // deleted dialog from a merely hidden one.
    QPointer<QDialog> about = a.m().header_bar()._show_about_dialog();
    ASSERT_TRUE(about && about->isVisible());
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->size(), QSize(420, 300));
    EXPECT_TRUE(about->isModal());
    QStringList lines;
    // Every label's text is collected, so the checks do not depend on the labels' order.
    for (QLabel* l : about->findChildren<QLabel*>()) lines << l->text();
    EXPECT_TRUE(lines.contains(QString::fromUtf8("\U0001F517 Quorvik Link Builder")));
    EXPECT_TRUE(lines.contains("Version 1.0"));
    EXPECT_TRUE(lines.contains("By Quorvik"));
    EXPECT_TRUE(lines.contains(QString("Support: ") + APP_SUPPORT_EMAIL));

    auto* link = about->findChild<QLabel*>("about_website");
    ASSERT_NE(link, nullptr);
    // Emitting the signal stands in for clicking the link; the harness records each URL the
    // default browser is asked to open.
    emit link->linkActivated(APP_WEBSITE);
    EXPECT_EQ(a.default_browser, std::vector<QUrl>{QUrl(APP_WEBSITE)});

    QPushButton* close = nullptr;
    for (QPushButton* b : about->findChildren<QPushButton*>()) {
        if (b->text() == "Close") close = b;
    }
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->width(), 100);
    // Clicking Close must delete the dialog, not just hide it.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return about.isNull(); }));
}

TEST(HeaderBar, BackupWritesEveryDataFileUnderData) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    // A nested file must be carried with its path, and an empty folder must not become an entry.
    dir.write("data/exports/site_lists/queue.csv", "name\nDir One\n");
    QDir().mkpath(dir.data() + "/exports/empty");
    App a(dir);
    // The chosen name has no extension and lies in the parent of the base folder; the saved file
    // and the message both gain ".zip".
    const QString zip = dir.base() + "/../my backup";  // the extension is added
    // The recording dialogs answer the next file prompt with the names queued here, in order.
    a.dialogs->file_names = {zip};
    press(a, BACKUP);
    // The save prompt's suggested path is recorded as its message: the home folder and a name
    // built from the test's fixed clock.
    ASSERT_EQ(a.dialogs->of("save").size(), 1u);
    EXPECT_EQ(a.dialogs->of("save")[0].title, "Save Backup");
    EXPECT_EQ(a.dialogs->of("save")[0].message,
              QDir::homePath() + "/quorvik_backup_2026-12-16.zip");
    ASSERT_NE(a.dialogs->last(), nullptr);
    EXPECT_EQ(a.dialogs->last()->title, "Backup Saved");
    EXPECT_EQ(a.dialogs->last()->message, "Backup saved to:\n" + zip + ".zip");

    const QStringList entries = zip_entries(zip + ".zip");
    EXPECT_TRUE(entries.contains("data/config.json"));
    EXPECT_TRUE(entries.contains("data/exports/site_lists/queue.csv"));
    // Every entry sits under data/, and folders never appear as entries of their own.
    for (const QString& e : entries) {
        EXPECT_TRUE(e.startsWith("data/")) << e.toStdString();
        EXPECT_FALSE(e.endsWith("/")) << "folders are not entries: " << e.toStdString();
    }

    // Without a data folder there is nothing to offer a file for.
    QDir(dir.data()).removeRecursively();
    a.dialogs->shown.clear();
    press(a, BACKUP);
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Nothing to Back Up");
    EXPECT_EQ(a.dialogs->shown[0].message,
              QString::fromUtf8("No data folder found \u2014 nothing to back up yet."));
}

TEST(HeaderBar, RestoreIntoAFreshFolderBringsBackBrandSitesAndPlatforms) {
    TempBase source;
    source.write_json("data/config.json", configured_state());
    const QString zip = source.base() + "/../backup.zip";
    {
        App a(source);
        a.dialogs->file_names = {zip};
        press(a, BACKUP);
        ASSERT_EQ(a.dialogs->last()->title, "Backup Saved");
    }

    // An empty base folder, so the target window starts as a first run.
    TempBase target;  // a first run: the template fills the brand and is saved
    App b(target);
    b.dialogs->file_names = {zip};
    // One yes is queued for the overwrite warning.
    b.dialogs->questions = {true};
    press(b, RESTORE);
    // Recorded dialogs are filtered by kind; exactly one warning question must have been asked.
    const auto questions = b.dialogs->of("question:warning");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Restore Backup");
    EXPECT_EQ(questions[0].message,
              "Restoring will overwrite your current data with the backup.\n\nAre you sure you "
              "want to continue?");
    EXPECT_EQ(b.dialogs->last()->title, "Restore Complete");
    EXPECT_EQ(b.dialogs->last()->message, "Data restored successfully.\nThe app will now restart.");
    // One restart is requested and the old window goes away.
    EXPECT_EQ(b.restarts, 1);
    EXPECT_TRUE(window_gone(b));

    // Nothing the old window still holds may reach the restored files, not
    // even a termination signal's close.
    const QByteArray restored = target.read("data/config.json");
    // After a restore the old window neither closes nor saves onto the restored files: the config
    // stays byte for byte the same, no profile.json appears, and the save still reports success.
    b.m().on_close();
    EXPECT_TRUE(b.m()._save_config());
    EXPECT_EQ(target.read("data/config.json"), restored);
    EXPECT_FALSE(target.exists("data/profile.json"));

    // A fresh window on the target reads back the restored brand, sites, selection and platforms.
    App c(target);
    EXPECT_EQ(c.m().state().profile_vars["site_name"]->get(), "Acme Anvils");
    EXPECT_EQ(c.m().state().profile_vars["site_url"]->get(), "https://acme.test");
    ASSERT_EQ(c.m().state().sites.size(), 2u);
    EXPECT_EQ(c.m().state().sites[1]->name, "Dir Two");
    EXPECT_EQ(c.m().state().selected_site_index, 1);
    ASSERT_EQ(c.m().state().profiles.size(), 1u);
    EXPECT_EQ(c.m().state().profiles[0]->name, "Anvil Forum");
    EXPECT_FALSE(c.m().is_first_run());
}

TEST(HeaderBar, BackupResetRestoreGivesBackEveryHistoryRow) {
    TempBase dir;
    Json state = configured_state();
    // The first site gets a profile URL, so history rows can be tied to it.
    state["sites"][0]["profile_url"] = "https://forum.test/u/acme";
    dir.write_json("data/config.json", state);
    const QString zip = dir.base() + "/../history.zip";
    const QStringList expected = {"https://acme.test"};
    // The history rows for the first site, checked against the expected target URL.
    auto checks = [](App& a) {
        return a.m().backlinks_tab().site_processing().history->site_rows(*a.m().state().sites[0],
                                                                          {"https://acme.test"});
    };
    {
        App a(dir);
        LinkHealthLog& history = *a.m().backlinks_tab().site_processing().history;
        {
            // Rows as a pass writes them, beside the window's own writer.
            HistoryWriter writer(history.path());
            for (int i = 0; i < 40; ++i) {
                FetchTrace trace;
                trace.requested_url = trace.final_url = "https://forum.test/u/acme";
                trace.status = 200;
                // Odd passes find the link and even ones do not, so the first row (pass 0) is
                // missing and the last (pass 39) counts.
                trace.body = i % 2 ? "<a href=\"https://acme.test\">Acme</a>" : "<p>gone</p>";
                writer.append(page_check_row(plain_page_check(trace.requested_url, trace, expected),
                                             trace.requested_url, expected, "Verified",
                                             RobotsAnswer::allowed, i));
            }
        }
        ASSERT_EQ(checks(a).size(), 40);
        a.dialogs->file_names = {zip};
        press(a, BACKUP);
        ASSERT_EQ(a.dialogs->last()->title, "Backup Saved");
        // No side files in the archive: the backup must hold the database as one file.
        for (const QString& e : zip_entries(zip)) {
            EXPECT_FALSE(e.endsWith("-wal") || e.endsWith("-shm")) << e.toStdString();
        }
        a.dialogs->questions = {true};
        press(a, RESET);
        ASSERT_EQ(a.dialogs->last()->title, "Reset Complete");
        // The reset removes the database and both its side files.
        for (const char* side : {"", "-wal", "-shm"})
            EXPECT_FALSE(QFileInfo::exists(dir.data() + "/link_history.sqlite" + side)) << side;
    }
    {
        // A new window on the reset folder restores the archive; it closes at the end of the
        // block, before the checking window opens.
        App b(dir);
        b.dialogs->file_names = {zip};
        b.dialogs->questions = {true};
        press(b, RESTORE);
        ASSERT_EQ(b.dialogs->last()->title, "Restore Complete");
    }
    App c(dir);
    const QList<HistoryRow> rows = checks(c);
    // All 40 rows return, with the first still missing and the last still counting.
    ASSERT_EQ(rows.size(), 40);
    EXPECT_EQ(rows.first().health, Health::missing);
    EXPECT_EQ(rows.last().health, Health::counts);
}

TEST(HeaderBar, AnsweringNoChangesNothingOnDisk) {
    // Each action gets a fresh folder and a no to its warning.
    for (const QString& action : {RESTORE, RESET}) {
        SCOPED_TRACE(action.toStdString());
        TempBase dir;
        dir.write_json("data/config.json", configured_state());
        dir.write("backup.zip", "whatever");
        App a(dir);
        // The snapshot covers the whole base folder, not just data/.
        const auto before = files_below(dir.base());
        a.dialogs->file_names = {dir.base() + "/backup.zip"};
        a.dialogs->questions = {false};
        press(a, action);
        EXPECT_EQ(a.dialogs->of("question:warning").size(), 1u);
        // The question is the last dialog: no notice and no further prompt follows a no.
        EXPECT_EQ(a.dialogs->last()->what, "question:warning") << "nothing after the question";
        EXPECT_EQ(files_below(dir.base()), before);
        EXPECT_EQ(a.restarts, 0);
        EXPECT_TRUE(a.m().window()->isVisible());
    }
}

TEST(HeaderBar, AFailedRestoreKeepsTheDataAndTheWindow) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    // A file that is not a valid archive.
    dir.write("broken.zip", "PK\x03\x04 not really a zip");
    App a(dir);
    // The restore closes the history first, which folds its side files in.
    a.m().backlinks_tab().site_processing().history->close();
    const auto before = files_below(dir.data());
    a.dialogs->file_names = {dir.base() + "/broken.zip"};
    a.dialogs->questions = {true};
    press(a, RESTORE);
    ASSERT_NE(a.dialogs->last(), nullptr);
    EXPECT_EQ(a.dialogs->last()->what, "box:2");
    EXPECT_EQ(a.dialogs->last()->title, "Restore Failed");
    EXPECT_TRUE(a.dialogs->last()->message.startsWith("Could not restore backup:\n"));
    // The message must carry a reason after the fixed opening line.
    EXPECT_GT(a.dialogs->last()->message.size(), QString("Could not restore backup:\n").size());
    EXPECT_EQ(files_below(dir.data()), before);
    EXPECT_EQ(a.restarts, 0);
    EXPECT_TRUE(a.m().window()->isVisible());

    // Saving works again: the in-memory state is written back.
    a.m().state().profile_vars["site_name"]->set("Acme Again");
    ASSERT_TRUE(a.m()._save_config());
    EXPECT_EQ(dir.read_json("data/config.json")["profile"]["site_name"], "Acme Again");
}

TEST(HeaderBar, ResetClearsTheDataAndTheNextStartIsAFirstRun) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    {
        App a(dir);
        a.dialogs->questions = {true};
        press(a, RESET);
        // Exactly one warning is asked, and its message opens with the list of what is deleted.
        ASSERT_EQ(a.dialogs->of("question:warning").size(), 1u);
        EXPECT_EQ(a.dialogs->of("question:warning")[0].title, "Reset All Data");
        EXPECT_TRUE(a.dialogs->of("question:warning")[0].message.startsWith(
            QString::fromUtf8("This will permanently delete ALL your saved data:\n\u2022 Profile "
                              "info\n")));
        EXPECT_EQ(a.dialogs->last()->title, "Reset Complete");
        EXPECT_EQ(a.dialogs->last()->message,
                  "All data has been cleared.\nThe app will now restart.");
        EXPECT_EQ(a.restarts, 1);
        EXPECT_TRUE(window_gone(a));
        // The whole data folder is gone, not just its files.
        EXPECT_FALSE(QFileInfo::exists(dir.data()));
        // Closing after the reset must not recreate the folder by saving.
        a.m().on_close();
        EXPECT_FALSE(QFileInfo::exists(dir.data())) << "nothing saved on the way out";
    }
    // The next start is a first run: the brand comes from the Default template, there are no
    // sites, and the wizard shows as a top-level window.
    App b(dir);
    EXPECT_TRUE(b.m().is_first_run());
    const Json& profile = TEMPLATES["Default"]["profile"];
    EXPECT_EQ(b.m().state().profile_vars["site_name"]->get(),
              qs(profile["site_name"].get<std::string>()));
    EXPECT_TRUE(b.m().state().sites.empty());
    EXPECT_TRUE(wait_until([] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<OnboardingWizard*>(w) && w->isVisible()) return true;
        }
        return false;
    }));
}

TEST(HeaderBar, RestoreAndResetWaitForRunningWorkers) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    // The worker spins until released, keeping the worker pool busy for both presses.
    std::atomic_bool release = false;
    a.m().workers().start([&] {
        while (!release) QThread::msleep(5);
    });
    // Two yes answers are queued, yet no warning is ever asked, so neither is used.
    a.dialogs->questions = {true, true};
    press(a, RESET);
    a.dialogs->file_names = {dir.base() + "/any.zip"};
    press(a, RESTORE);
    // Each action shows a notice saying work is still in progress, in press order, and the data
    // stays on disk.
    const auto boxes = a.dialogs->of("box:1");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Reset All Data");
    EXPECT_EQ(boxes[1].title, "Restore Backup");
    EXPECT_TRUE(boxes[0].message.contains("in progress"));
    EXPECT_TRUE(a.dialogs->of("question:warning").empty());
    EXPECT_TRUE(dir.exists("data/config.json"));
    // Releasing the worker and waiting for it means the window is torn down with no thread still
    // running.
    release = true;
    EXPECT_TRUE(wait_until([&] { return !a.m().workers().busy(); }));
}

TEST(SkillLevel, ChosenInTheSelectorSurvivesARestart) {
    TempBase dir;
    Json state = configured_state();
    // An unrelated setting must survive when the skill level is saved.
    state["app_settings"] = Json{{"skill_level", "EXPERT"}, {"other", "kept"}};
    dir.write_json("data/config.json", state);
    {
        App a(dir);
        EXPECT_EQ(a.m().skill_level(), SkillLevel::EXPERT);
        press(a, SKILL);
        QDialog* selector = nullptr;
        ASSERT_TRUE(wait_until([&] {
            selector = a.m().window()->findChild<QDialog*>("skill_selector");
            return selector && selector->isVisible();
        }));
        // The sites summary is taken first, to show that changing the level leaves the sites
        // alone.
        const QString sites_before = a.summary();
        // Selector buttons are found by their object names.
        QTest::mouseClick(selector->findChild<QPushButton*>("Intermediate"), Qt::LeftButton);
        EXPECT_EQ(a.m().skill_level(), SkillLevel::INTERMEDIATE);
        EXPECT_EQ(a.m().skill_manager().current_level, SkillLevel::INTERMEDIATE);
        ASSERT_NE(a.dialogs->last(), nullptr);
        EXPECT_EQ(a.dialogs->last()->what, "notify:info");
        EXPECT_EQ(a.dialogs->last()->title, "Skill Level Updated");
        EXPECT_EQ(a.dialogs->last()->message,
                  "Now in Intermediate mode.\n\nRestart the app for full interface changes.");
        // The new level is written to the config at once, in title case, while the loaded value
        // was upper case; the unrelated key is kept.
        EXPECT_EQ(dir.read_json("data/config.json")["app_settings"],
                  (Json{{"skill_level", "Intermediate"}, {"other", "kept"}}));
        EXPECT_EQ(a.summary(), sites_before);
        a.m().on_close();
    }
    App b(dir);
    EXPECT_EQ(b.m().skill_level(), SkillLevel::INTERMEDIATE);
    // Past the start-up theme pass, which recolours any dialog open by then.
    QTest::qWait(150);
    b.m().show_skill_selector();
    QDialog* selector = nullptr;
    ASSERT_TRUE(wait_until([&] {
        selector = b.m().window()->findChild<QDialog*>("skill_selector");
        return selector && selector->isVisible();
    }));
    auto* chosen = selector->findChild<QPushButton*>("Intermediate");
    // The current level is marked with a tick and the highlight colour, while another level stays
    // grey.
    EXPECT_EQ(chosen->text(), QString::fromUtf8("\u2713 Intermediate"));
    EXPECT_EQ(ui::button_colour(chosen), "#2E9BDE");
    EXPECT_EQ(ui::button_colour(selector->findChild<QPushButton*>("Expert")), "#555555");
    selector->close();
}

namespace {

// Returns the visible wizard, or nullptr once the wait times out; callers assert on the result.
OnboardingWizard* wait_for_wizard(App& a) {
    OnboardingWizard* w = nullptr;
    wait_until([&] {
        w = a.m().window() ? a.m().window()->findChild<OnboardingWizard*>() : nullptr;
        return w && w->isVisible();
    });
    return w;
}

}  // namespace

TEST(Onboarding, CompletingUneditedStoresTheKeywords) {
    TempBase dir;
    App a(dir);
    ASSERT_TRUE(a.m().is_first_run());
    OnboardingWizard* w = wait_for_wizard(a);
    ASSERT_NE(w, nullptr);
    // Three presses of Next go through all three steps and finish the wizard.
    for (int i = 0; i < 3; ++i) QTest::mouseClick(w->next_button, Qt::LeftButton);
    QStringList shown;
    for (const auto& s : a.dialogs->shown) shown << s.what + "|" + s.title;
    // Finishing records a box and then a notice, both titled Setup Complete!.
    EXPECT_EQ(shown, (QStringList{"box:0|Setup Complete!", "notify:info|Setup Complete!"}));
    EXPECT_EQ(a.dialogs->last()->message,
              "Your profile is configured.\n\nNext: Add backlinks sites or load from our starter "
              "directory.");
    // Untouched wizard keywords are stored in the SEO section and shown in the SEO tab.
    const Json seo = dir.read_json("data/config.json")["seo"];
    EXPECT_EQ(seo["primary_keyword"], "best crypto trading bot");
    EXPECT_EQ(seo["secondary_keywords"], "crypto trading, automated trading, security");
    EXPECT_EQ(a.m().seo_tab().page_vars["primary_keyword"]->get(), "best crypto trading bot");
}

TEST(Onboarding, SkippingAtStepTwoSavesStepOne) {
    TempBase dir;
    App a(dir);
    OnboardingWizard* w = wait_for_wizard(a);
    ASSERT_NE(w, nullptr);
    // The template username; a username typed at step 2 must not be saved when the user skips.
    const QString username = a.m().state().profile_vars["username"]->get();
    for (const auto& [key, text] :
         {std::pair{"site_name", "Acme Anvils"}, std::pair{"site_url", "https://acme.test"},
          std::pair{"company_description", "Anvils for all."}}) {
        w->field(key)->setText(text);
    }
    QTest::mouseClick(w->next_button, Qt::LeftButton);
    ASSERT_EQ(w->current_step(), 2);
    w->field("username")->setText("not taken");
    a.dialogs->questions = {true};
    // Skipping asks a question (answered yes) and saves only what was on step 1, with no
    // completion box.
    QTest::mouseClick(w->skip_button, Qt::LeftButton);
    const Json profile = dir.read_json("data/config.json")["profile"];
    EXPECT_EQ(profile["site_name"], "Acme Anvils");
    EXPECT_EQ(profile["site_url"], "https://acme.test");
    EXPECT_EQ(profile["company_description"], "Anvils for all.");
    EXPECT_EQ(qs(profile["username"].get<std::string>()), username);
    // The template's placeholder links gave way to the new website.
    EXPECT_EQ(profile["logo_url"], "");
    EXPECT_EQ(profile["default_anchor_text"], "Acme Anvils");
    EXPECT_EQ(a.dialogs->last()->title, "Setup Complete!");
    EXPECT_TRUE(a.dialogs->of("box:0").empty());
}

TEST(Onboarding, TheNewWebsiteReplacesThePlaceholderLinksButNotTypedOnes) {
    TempBase dir;
    App a(dir);
    OnboardingWizard* w = wait_for_wizard(a);
    ASSERT_NE(w, nullptr);
    auto& brand = a.m().state().profile_vars;
    // The template's placeholder link is present before the wizard runs.
    ASSERT_EQ(brand["extra_link_1_url"]->get(), "https://yourbrand.example/docs");
    brand["extra_link_2_url"]->set("https://acme.test/plans");  // typed before the wizard
    w->field("site_name")->setText("Acme Anvils");
    w->field("site_url")->setText("https://acme.test");
    QTest::mouseClick(w->next_button, Qt::LeftButton);
    ASSERT_EQ(w->current_step(), 2);
    w->field("email")->setText("team@acme.test");
    // Two more presses of Next finish the wizard.
    for (int i = 0; i < 2; ++i) QTest::mouseClick(w->next_button, Qt::LeftButton);

    // Placeholder links are cleared, a link typed by the user is kept, the target URL and anchor
    // follow the new site, and the template's anchor label stays; each is checked in memory and on
    // disk.
    const std::pair<const char*, const char*> expected[] = {
        {"default_target_url", "https://acme.test"},
        {"logo_url", ""},
        {"extra_link_1_url", ""},
        {"extra_link_2_url", "https://acme.test/plans"},
        {"default_anchor_text", "Acme Anvils"},
        {"extra_link_1_anchor", "Platform Docs"},
    };
    const Json profile = dir.read_json("data/config.json")["profile"];
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(brand[key]->get(), value) << key;
        EXPECT_EQ(profile[key], value) << key;
    }
    // The SEO page URL follows the new website too.
    EXPECT_EQ(a.m().seo_tab().page_vars["page_url"]->get(), "https://acme.test");
}

TEST(Onboarding, NoWizardWhenTheBrandIsConfigured) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    // The wait gives a delayed wizard time to appear before checking that none did.
    QTest::qWait(700);
    EXPECT_EQ(a.m().window()->findChild<OnboardingWizard*>(), nullptr);
}

TEST(TabHelpButton, TheFirstTabOpensItsHelp) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    a.click(QString::fromUtf8("\u2753 Help"));
    TabHelpDialog* help = a.m().window()->findChild<TabHelpDialog*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "Help - Profile Backlinks Tab");
    help->close();
}

// Pictures for a person to look at: set QUORVIK_SHOT_DIR and run on a real display.
TEST(HeaderBar, Screenshots) {
    const QString out = qEnvironmentVariable("QUORVIK_SHOT_DIR");
    // The test is skipped, not failed, when no output folder is given.
    if (out.isEmpty()) GTEST_SKIP() << "QUORVIK_SHOT_DIR is not set";
    TempBase dir;
    App a(dir);
    OnboardingWizard* w = wait_for_wizard(a);
    ASSERT_NE(w, nullptr);
    QTest::qWait(300);
    a.m().window()->grab().save(out + "/main_window.png");
    // Each step is grabbed, moving on after the first two, so the wizard is never finished and
    // nothing is saved.
    for (int step = 1; step <= 3; ++step) {
        QTest::qWait(200);
        w->grab().save(out + QString("/wizard_step%1.png").arg(step));
        if (step < 3) QTest::mouseClick(w->next_button, Qt::LeftButton);
    }
    w->close();
    QDialog* about = a.m().header_bar()._show_about_dialog();
    QTest::qWait(300);
    about->grab().save(out + "/about.png");
    about->close();
    TabHelpDialog* help = show_tab_help(a.m().window(), "SEO + Schema");
    QTest::qWait(300);
    help->grab().save(out + "/help_seo.png");
    help->close();
    a.m().show_skill_selector();
    QTest::qWait(400);
    // The selector's picture is saved only if the dialog was found.
    if (auto* s = a.m().window()->findChild<QDialog*>("skill_selector")) {
        s->grab().save(out + "/skill_selector.png");
        s->close();
    }
}
