// A queue that stays quick: one-row redraws, saves on the saver thread, and
// the start that clears what a killed run left behind.
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QPushButton>

#include "app/shell/header_bar.h"
#include "app_harness.h"
#include "core/state_saver.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

Json queue(int count) {
    Json sites = Json::array();
    for (int i = 0; i < count; ++i) {
        sites.push_back(Json{{"name", "Site " + std::to_string(i)},
                             {"signup_url", "https://s" + std::to_string(i) + ".test/join"},
                             {"status", "Queued"}});
    }
    return sites;
}

// The file as it is on disk now, without letting pending saves finish.
Json on_disk_now(const TempBase& dir, const char* name) {
    // The file is read straight from disk, so a save still queued on the saver thread is not
    // visible here.
    QFile f(dir.data() + "/" + name);
    // A file that cannot be opened gives a null Json.
    if (!f.open(QIODevice::ReadOnly)) return Json();
    // Exceptions are off, so half-written text gives a discarded value instead of throwing.
    return Json::parse(f.readAll().toStdString(), nullptr, false);
}

}  // namespace

// Pointers to all six items are kept before the skip, so the comparison after it shows the tree
// was updated in place rather than rebuilt.
TEST(LargeQueue, AOneSiteEditRedrawsOnlyItsRowAndADeleteRebuilds) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(queue(6)));
    App a(dir);
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < 6; ++i) items.push_back(a.tree()->topLevelItem(i));

    a.click_row(4);
    a.tab().skip_selected_site();
    // Equal pointers mean every item survived the skip; only row 4's text changed.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a.tree()->topLevelItem(i), items[i]) << i;
    EXPECT_EQ(a.row_texts(4)[1], "Skipped");
    EXPECT_EQ(a.row_texts(3)[1], "Queued");
    EXPECT_TRUE(a.tree()->topLevelItem(4)->isSelected());
    // One of the six sites is now skipped, so five remain queued.
    EXPECT_EQ(a.summary(), "Total: 6 | Queued: 5 | Verified: 0 | Follow-Up: 0 | Next: 1");
    EXPECT_EQ(dir.read_json("data/config.json")["sites"][4]["status"], "Skipped");
    EXPECT_EQ(dir.read_json("data/sites.json")[4]["status"], "Skipped");

    // Deleting row 1 ("Site 1") moves every later row up one: "Site 2" becomes row 1 and the
    // skipped "Site 4" becomes row 3.
    a.click_row(1);
    a.tab().delete_selected_site();
    // Unlike the skip, a delete changes the row count, so the tree is rebuilt.
    ASSERT_EQ(a.tree()->topLevelItemCount(), 5);
    EXPECT_EQ(a.row_texts(1)[0], "Site 2");
    EXPECT_EQ(a.row_texts(3)[1], "Skipped");
    EXPECT_EQ(dir.read_json("data/config.json")["sites"].size(), 5u);
}

TEST(LargeQueue, SavesRunOffTheMainThreadAndAFailureIsStillReported) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(queue(3)));
    App a(dir);
    // A write that cannot happen: the state file's place is taken by a folder.
    QFile::remove(dir.data() + "/config.json");
    QDir().mkpath(dir.data() + "/config.json");
    a.click_row(2);
    // The failure is reported only after the saver thread has tried the write, so the test polls
    // for the notice instead of checking at once.
    ASSERT_TRUE(wait_until([&] { return !a.dialogs->shown.empty(); }));
    EXPECT_EQ(a.dialogs->shown[0].what, "notify:error");
    EXPECT_EQ(a.dialogs->shown[0].title, "Save Failed");
    EXPECT_TRUE(a.dialogs->shown[0].message.startsWith("Your changes could not be saved."));

    // Once the place is free again the next change is saved, and said nothing about.
    QDir(dir.data() + "/config.json").removeRecursively();
    // Emptied so that any notice seen later can only come from the next save.
    a.dialogs->shown.clear();
    a.click_row(1);
    EXPECT_EQ(dir.read_json("data/config.json")["progress"]["selected_site_index"], 1);
    // Gives a late failure notice from the saver thread time to arrive before the test checks that
    // none came.
    QTest::qWait(50);
    EXPECT_TRUE(a.dialogs->shown.empty());
}

TEST(LargeQueue, ABackupAndTheCloseHoldTheChangeJustMade) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(queue(3)));
    App a(dir);
    a.click_row(0);
    a.tab().skip_selected_site();
    // Straight away, before the event loop ran the save request.
    a.dialogs->file_names = {dir.base() + "/../backup.zip"};
    a.header_button(QString::fromUtf8("\U0001F4BE Backup"))->click();
    EXPECT_EQ(a.dialogs->last()->title, "Backup Saved");
    // on_disk_now does not wait for pending saves, so this value shows that the backup wrote the
    // skip before it finished.
    EXPECT_EQ(on_disk_now(dir, "config.json")["sites"][0]["status"], "Skipped");

    a.click_row(1);
    a.tab().mark_selected_verified();
    // Closing must write the state file and the sites mirror before it returns.
    a.m().on_close();
    EXPECT_EQ(on_disk_now(dir, "config.json")["sites"][1]["status"], "Verified");
    EXPECT_EQ(on_disk_now(dir, "sites.json")[1]["status"], "Verified");
}

TEST(LargeQueue, TheStartRemovesWhatAKilledRunLeft) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(queue(1)));
    // Half-written files named like leftovers from interrupted writes.
    dir.write("data/config.json.Ab12Cd", "{\"half\":");
    dir.write("data/sites.json.Zz99Yy", "[");
    const QString temp = dir.base() + "/tmp";
    // A child that exits at once and is reaped leaves a process ID that no running process holds,
    // which marks the "dead" browser folder as left by a killed run.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const QString dead = QString("%1/quorvik-browser-%2-Ab12Cd").arg(temp).arg(gone);
    const QString live = QString("%1/quorvik-browser-%2-Ab12Cd").arg(temp).arg(getpid());
    QDir().mkpath(dead + "/Default");
    QDir().mkpath(live);
    const QByteArray old_tmp = qgetenv("TMPDIR");
    // TMPDIR is redirected so start-up looks for leftover browser folders in this test's own
    // folder.
    qputenv("TMPDIR", temp.toUtf8());
    {
        App a(dir);
        // Every "*.json.*" leftover is gone, while config.json itself still loads its one site.
        EXPECT_EQ(QDir(dir.data()).entryList({"*.json.*"}, QDir::Files), QStringList());
        EXPECT_FALSE(QFileInfo::exists(dead));
        // The folder carrying this process's own ID is kept because that process is still running.
        EXPECT_TRUE(QFileInfo::exists(live));
        EXPECT_EQ(a.tree()->topLevelItemCount(), 1);
    }
    qputenv("TMPDIR", old_tmp);
}
