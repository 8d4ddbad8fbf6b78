// The Profile Creation tab through its real widgets: the list, details and
// statistics, editing, completion and opening pages.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/profiles/profile_content_panel.h"
#include "app/profiles/profile_dialogs.h"
#include "app/shell/browser_opener.h"
#include "tab_test_helpers.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// A state file holding `profiles` (maps) with a remembered selection.
Json state_with_profiles(const Json& profiles, Json selected = 0) {
    // Builds a state file with no sites, the given platforms and a stored selection. The selection
    // is a Json value, so a test can store a number out of range, a negative one or a string.
    Json c = state_with_sites(Json::array());
    c["profiles"] = profiles;
    c["profiles_progress"] = Json{{"selected_platform_index", selected}};
    return c;
}

Json platform(const char* name, Json extra = Json::object()) {
    Json p{{"name", name},
           {"platform_url", std::string("https://") + name + ".test"},
           {"submission_url", std::string("https://") + name + ".test/join"}};
    p.update(extra);
    return p;
}

// The tab, shown.
ProfileCreationTab& ptab(App& a) {
    // Switches to index 3 so the tab is shown before it is used.
    a.m().tabview()->setCurrentIndex(3);
    return a.m().profile_creation_tab();
}

QTreeWidget* platforms(App& a) {
    return on_profile_page<QTreeWidget>(a, "profile_platforms_tree");
}
QPlainTextEdit* details_box(App& a) {
    return on_profile_page<QPlainTextEdit>(a, "profile_details");
}
QLabel* stats(App& a) {
    return on_profile_page<QLabel>(a, "profile_stats");
}
QComboBox* more_actions(App& a) {
    return on_profile_page<QComboBox>(a, "profile_more_actions");
}
QPlainTextEdit* content_box(App& a) {
    return on_profile_page<QPlainTextEdit>(a, "generated_profile_content");
}
QPushButton* button(App& a, const QString& label) {
    return find_button(profile_page(a), label);
}

// The tab's dialog while one is open; each is a child of the window.
QDialog* open_dialog(App& a) {
    // Holds the object names of the tab's dialogs, and takes the first child of the window that
    // has one of them. Null means none is open, which is how a closed dialog is detected.
    static const QStringList names = {"platform_form_dialog", "profile_bulk_add_dialog",
                                      "credentials_dialog",   "post_dialog",
                                      "completion_dialog",    "custom_limits_dialog"};
    for (QDialog* d : a.m().window()->findChildren<QDialog*>())
        if (names.contains(d->objectName())) return d;
    return nullptr;
}

// setCurrentIndex does not emit activated, which Qt keeps for user choices, so the signal is
// emitted by hand as a user's pick would emit it. The entry must exist, or the helper stops.
void choose_action(App& a, const QString& entry) {
    QComboBox* menu = more_actions(a);
    const int i = menu->findText(entry);
    ASSERT_GE(i, 0) << entry.toStdString();
    menu->setCurrentIndex(i);
    emit menu->activated(i);
}

template <typename D>
D* wait_for(App& a) {
    // Returns null when no dialog shows in time, or when the open one is of another type than D.
    if (!wait_until([&] { return open_dialog(a) && open_dialog(a)->isVisible(); })) return nullptr;
    return qobject_cast<D*>(open_dialog(a));
}

// Replaces the entry's text through real key events so its edit signals fire.
void type_into(QLineEdit* entry, const QString& text) {
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Delete);
    QTest::keyClicks(entry, text);
}

void click(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
}
// A check box toggled as a click on it would.
void tick(QAbstractButton* b) {
    // click() runs the button's own click, toggling it and emitting the same signals a user click
    // would.
    b->click();
}

// Returns the row numbers of the selected top-level items, in list order; the tests expect exactly
// one.
std::vector<int> selected_rows(QTreeWidget* tree) {
    std::vector<int> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

}  // namespace

TEST(ProfileList, EmptyListShowsZeroStatistics) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_profiles(Json::array()));
    App a(dir);
    EXPECT_EQ(platforms(a)->topLevelItemCount(), 0);
    // With no platforms, the statistics count zero and show a dash for the next platform.
    EXPECT_EQ(stats(a)->text(), "Platforms: 0 | Completed: 0 | Next: -");
    a.dialogs->shown.clear();
    // Open URL with nothing selected gives only the Select Platform notice.
    QTest::mouseClick(button(a, "Open URL"), Qt::LeftButton);
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Select Platform");
    EXPECT_EQ(a.dialogs->shown[0].message, "Select a platform first.");
}

TEST(ProfileList, StoredIndexIsClampedAndNeverReadsOutsideTheList) {
    // A stored 7 with three platforms selects the last; a negative one the first.
    const std::pair<Json, int> cases[] = {{7, 2}, {-4, 0}, {"-1", 0}, {1, 1}};
    // The string "-1" also ends at the first row; the last case is an index in range and is kept
    // as it is.
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.dump());
        TempBase dir;
        dir.write_json("data/config.json",
                       state_with_profiles(
                           Json::array({platform("A"), platform("B"), platform("C")}), stored));
        App a(dir);
        EXPECT_EQ(a.m().state().selected_platform_index, expected);
        EXPECT_EQ(selected_rows(platforms(a)), std::vector<int>{expected});
        // The name letter is 'A' plus the index, so an expected 2 looks for Platform: C.
        EXPECT_TRUE(details_box(a)->toPlainText().contains(
            QString("Platform: %1\n").arg(QChar('A' + expected))));
    }
    // Code that sets a negative position finds no platform.
    TempBase dir;
    dir.write_json("data/config.json", state_with_profiles(Json::array({platform("A")})));
    App a(dir);
    // Set after loading, the negative index is not clamped, so every lookup must fail on its own.
    a.m().state().selected_platform_index = -1;
    EXPECT_FALSE(ptab(a)._selected_platform());
    ptab(a).update_profile_details();
    EXPECT_EQ(details_box(a)->toPlainText(), "No platform selected.");
    a.dialogs->shown.clear();
    // Each action refuses with Select Platform and puts the menu back on its title entry.
    for (const char* action :
         {"Edit Profile", "Set Credentials", "View/Edit Post", "Mark Completed", "Skip"}) {
        choose_action(a, action);
        EXPECT_EQ(more_actions(a)->currentText(), "More Actions");
    }
    QTest::mouseClick(button(a, "Delete Selected"), Qt::LeftButton);
    // The five menu actions and Delete Selected give six notices, and nothing is deleted.
    EXPECT_EQ(a.dialogs->shown.size(), 6u);
    for (const auto& s : a.dialogs->shown) EXPECT_EQ(s.title, "Select Platform");
    EXPECT_EQ(a.m().state().profiles.size(), 1u);
}

TEST(ProfileList, BadgesColoursDetailsAndStatistics) {
    TempBase dir;
    dir.write_json(
        "data/config.json",
        state_with_profiles(
            Json::array(
                {platform("Done", {{"completed", true}, {"status", "Completed"}}),
                 platform("Half", {{"profile_creation_completed", true}, {"post_created", true}}),
                 platform("Post", {{"post_created", true}}),
                 platform("Open", {{"platform_password", "abcdefgh"},
                                   {"supports_login", true},
                                   {"required_fields", Json::array({"email", "name"})},
                                   {"notes", "line one\nline two"}})}),
            3));
    App a(dir);
    QTreeWidget* tree = platforms(a);
    // Each row has its badge and name, the state kept in UserRole + 1, and the colour of column 3.
    // A completed flag gives the tick, a created profile or a post gives the half circle, and
    // neither gives the open circle.
    const std::tuple<const char*, const char*, const char*> expected[] = {
        {"\u2713 Done", "completed", "#00ff00"},
        {"\u25D0 Half", "in-progress", "#ffd700"},
        {"\u25D0 Post", "in-progress", "#ffd700"},
        {"\u25CB Open", "pending", "#ff6b6b"}};
    for (int i = 0; i < 4; ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        EXPECT_EQ(item->text(0), QString::fromUtf8(std::get<0>(expected[i])));
        // UserRole holds the row's index in the state list, as text.
        EXPECT_EQ(item->data(0, Qt::UserRole).toString(), QString::number(i));
        EXPECT_EQ(item->data(0, Qt::UserRole + 1).toString(), std::get<1>(expected[i]));
        EXPECT_EQ(item->foreground(3).color().name(), std::get<2>(expected[i]));
        // Column 0's background is the same for every state.
        EXPECT_EQ(item->background(0).color().name(), "#1a1a1a");
    }
    EXPECT_EQ(tree->topLevelItem(0)->text(3), "https://Done.test/join");
    // Only the completed flag counts, so Completed is 1; Next is the first platform not completed,
    // here the second.
    EXPECT_EQ(stats(a)->text(), "Platforms: 4 | Completed: 1 | Next: Half");
    const QString details = details_box(a)->toPlainText();
    const QString rule(70, '=');
    // The details of the selected fourth platform are checked: a banner between 70-character rules
    // with all three states open, then the name, the default type and the default Queued status.
    // In the capabilities, supports_login gives login support, and nothing gives posting.
    EXPECT_TRUE(details.startsWith(
        rule + "\n\u25CB IN PROGRESS | \u25CB NOT CREATED | \u25CB NO POSTS\n" + rule +
        "\n\nPlatform: Open\nType: Business Profile\nStatus: Queued\n\nCAPABILITIES:\n"
        "  \u2713 Login Support | \u2717 No Posting\n"))
        << details.toStdString();
    EXPECT_TRUE(details.contains("  Profile URL: (Not yet created)\n  Post URL: (No posts yet)\n"));
    EXPECT_TRUE(details.contains("  Required Fields: email, name\n  Tags: None\n"));
    // The password is masked one star per character, eight characters to eight stars; with no
    // username set, the placeholder shows.
    EXPECT_TRUE(details.contains("  Username: (Not set)\n  Password: ********\n"));
    // Only the first line of the notes is indented; later lines keep their own text.
    EXPECT_TRUE(details.contains("NOTES:\n  line one\nline two\n"));
    // A platform never run shows placeholders for its time and result at the very end.
    EXPECT_TRUE(details.endsWith("  Time: (Never)\n  Result: (No result yet)\n"));
}

TEST(ProfileList, RefreshSelectsWithoutSavingWhileAClickSavesOnce) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_profiles(Json::array({platform("A"), platform("B")})));
    App a(dir);
    ProfileCreationTab& t = ptab(a);
    // The file's bytes are kept to show that a refresh writes nothing.
    const QByteArray before = dir.read("data/config.json");
    const int runs = t.content().profile_content_generation_count();
    t.refresh_profile_platforms_tree();
    // A refresh regenerates the content once.
    EXPECT_EQ(t.content().profile_content_generation_count(), runs + 1);
    EXPECT_EQ(dir.read("data/config.json"), before);

    QTreeWidget* tree = platforms(a);
    QTreeWidgetItem* item = tree->topLevelItem(1);
    // The click lands on the centre of row 1 in the viewport, as a user's would.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    EXPECT_EQ(a.m().state().selected_platform_index, 1);
    // The click changes the selection, which regenerates once more and saves.
    EXPECT_EQ(t.content().profile_content_generation_count(), runs + 2);
    EXPECT_TRUE(content_box(a)->toPlainText().contains("B"));
    const Json saved = dir.read_json("data/config.json")["profiles_progress"];
    EXPECT_EQ(saved["selected_platform_index"], 1);
    // Both the selection and the progress index are saved as 1.
    EXPECT_EQ(saved["current_profile_progress_index"], 1);
}

TEST(ProfileCompletion, CompletingCSelectsSkippedBAndCancelChangesNothing) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_profiles(Json::array({platform("A", {{"completed", true}}),
                                                    platform("B", {{"status", "Skipped"}}),
                                                    platform("C", {{"supports_login", true},
                                                                   {"platform_password", "old"},
                                                                   {"post_content", "keep me"}})}),
                                       2));
    App a(dir);
    // Platform C is selected at index 2; A is completed and B is skipped.
    ptab(a);

    // Cancel leaves the state file as it was.
    const QByteArray before = dir.read("data/config.json");
    choose_action(a, "Mark Completed");
    auto* dialog = wait_for<CompletionDialog>(a);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Profile Complete: C");
    // C has no posting support, so the dialog has no post box; it does support login, so it has a
    // password entry.
    EXPECT_EQ(dialog->post_text, nullptr);
    type_into(dialog->profile_url_entry, "https://c.test/me");
    click(dialog->cancel_button);
    EXPECT_TRUE(wait_until([&] { return !open_dialog(a); }));
    // Cancel writes nothing: the file bytes are as before, the flag is unset and the menu is
    // reset.
    EXPECT_EQ(dir.read("data/config.json"), before);
    EXPECT_FALSE(a.m().state().profiles[2]->completed);
    EXPECT_EQ(more_actions(a)->currentText(), "More Actions");

    choose_action(a, "Mark Completed");
    dialog = wait_for<CompletionDialog>(a);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->password_entry, nullptr);
    // The spaces around the URL and the password are typed on purpose, since both are stored
    // trimmed.
    type_into(dialog->profile_url_entry, " https://c.test/me ");
    type_into(dialog->password_entry, " new pass ");
    // Ticking the created box is what sets profile_creation_completed below.
    tick(dialog->profile_created_box);
    click(dialog->confirm_button);
    EXPECT_TRUE(wait_until([&] { return !open_dialog(a); }));

    const ProfilePlatform& c = *a.m().state().profiles[2];
    EXPECT_TRUE(c.completed);
    EXPECT_TRUE(c.profile_creation_completed);
    EXPECT_EQ(c.status, "Completed");
    EXPECT_EQ(c.profile_url, "https://c.test/me");
    EXPECT_EQ(c.platform_password, "new pass");
    // With no posting part in the dialog, the stored post content is kept.
    EXPECT_EQ(c.post_content, "keep me");  // no posting part: kept
    EXPECT_EQ(c.last_processed, "2026-12-16 09:15:00");
    EXPECT_EQ(c.last_result, "Profile successfully completed");
    // The selection moves on to B: A is completed, and a Skipped platform still counts as not
    // done, so B is next and the statistics say Completed: 2.
    EXPECT_EQ(a.m().state().selected_platform_index, 1);
    EXPECT_EQ(selected_rows(platforms(a)), std::vector<int>{1});
    EXPECT_EQ(stats(a)->text(), "Platforms: 3 | Completed: 2 | Next: B");
    ASSERT_FALSE(a.dialogs->shown.empty());
    EXPECT_EQ(a.dialogs->shown.back().title, QString::fromUtf8("\u2713 Completed"));
    EXPECT_EQ(a.dialogs->shown.back().message,
              "Profile 'C' marked as completed!\n\nNext platform is queued.");
    const Json saved = dir.read_json("data/config.json");
    EXPECT_EQ(saved["profiles"][2]["completed"], true);
    EXPECT_EQ(saved["profiles_progress"]["selected_platform_index"], 1);
}

TEST(ProfileEditing, StarterPlatformsTwiceAndBulkRows) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_profiles(Json::array()));
    App a(dir);
    ptab(a);
    a.dialogs->shown.clear();
    // The second load finds all 25 already queued and adds none.
    QTest::mouseClick(button(a, "Load Top 25 Platforms"), Qt::LeftButton);
    QTest::mouseClick(button(a, "Load Top 25 Platforms"), Qt::LeftButton);
    ASSERT_EQ(a.dialogs->shown.size(), 2u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Loaded");
    EXPECT_EQ(a.dialogs->shown[0].message, "Added 25 new profile platforms.");
    EXPECT_EQ(a.dialogs->shown[1].title, "No New Platforms");
    EXPECT_EQ(a.dialogs->shown[1].message, "All platforms already in your queue.");
    EXPECT_EQ(a.m().state().profiles.size(), 25u);
    EXPECT_EQ(dir.read_json("data/config.json")["profiles"].size(), 25u);
    EXPECT_EQ(platforms(a)->topLevelItemCount(), 25);

    const std::string first = a.m().state().profiles[0]->name;
    a.dialogs->shown.clear();
    QTest::mouseClick(button(a, "Bulk Add Profiles (50+)"), Qt::LeftButton);
    auto* bulk = wait_for<ProfileBulkAddDialog>(a);
    ASSERT_NE(bulk, nullptr);
    // Adding with an empty box refuses with Empty and keeps the dialog open.
    click(bulk->add_button);
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Empty");
    // The first line repeats an existing name and the second has only two fields, so nothing is
    // added and the dialog stays open.
    bulk->text_box->setPlainText(QString::fromStdString(first) + " | a | b\nonly | two");
    click(bulk->add_button);
    EXPECT_EQ(a.dialogs->shown.back().title, "No Profiles Added");
    EXPECT_TRUE(bulk->isVisible());
    // Of these seven lines, X1, X3, and X2 with tab separators and a fourth field for its type are
    // added. The two lines without separators fail to parse. The line x1, which differs from X1
    // only in case, and the line starting with # are neither added nor counted as failures.
    bulk->text_box->setPlainText(
        "X1 | a | b\nbad\nx1 | c | d\nX2\tu\ts\tForum\nalso bad\n"
        "# note | a | b\nX3 | a | b");
    click(bulk->add_button);
    EXPECT_TRUE(wait_until([&] { return !open_dialog(a); }));
    EXPECT_EQ(a.dialogs->shown.back().title, "Bulk Add Complete");
    EXPECT_EQ(a.dialogs->shown.back().message, "Added 3 profiles\nFailed to parse 2 lines");
    ASSERT_EQ(a.m().state().profiles.size(), 28u);
    // The 25 loaded platforms take indexes 0 to 24, so X1 is at 25 and X2 at 26, typed Forum from
    // its fourth field.
    EXPECT_EQ(a.m().state().profiles[26]->platform_type, "Forum");
}

TEST(ProfileEditing, AddEditDeleteAndSkip) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_profiles(Json::array({platform("A"), platform("B")}), 1));
    App a(dir);
    ProfileCreationTab& t = ptab(a);
    a.dialogs->shown.clear();

    QTest::mouseClick(button(a, "+ Add Profile Platform"), Qt::LeftButton);
    auto* add = wait_for<PlatformFormDialog>(a);
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->entries.size(), 5);
    EXPECT_EQ(add->entries[1]->text(), "https://");
    click(add->save_button);
    // Saving without a name refuses and keeps the form open.
    EXPECT_EQ(a.dialogs->shown.back().title, "Missing Name");
    type_into(add->entries[0], "  New  ");
    click(add->save_button);
    EXPECT_TRUE(wait_until([&] { return !open_dialog(a); }));
    ASSERT_EQ(a.m().state().profiles.size(), 3u);
    // The name is stored trimmed, and adding leaves the selection where it was.
    EXPECT_EQ(a.m().state().profiles[2]->name, "New");
    EXPECT_EQ(a.m().state().profiles[2]->submission_url, "https://");
    EXPECT_EQ(a.m().state().selected_platform_index, 1);

    choose_action(a, "Edit Profile");
    auto* edit = wait_for<PlatformFormDialog>(a);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), "Edit: B");
    // Entry 4 is the status. Typing Completed there changes only the status column, not the
    // completed flag, so the badge stays an open circle.
    type_into(edit->entries[4], "Completed");
    click(edit->save_button);
    EXPECT_TRUE(wait_until([&] { return !open_dialog(a); }));
    EXPECT_EQ(platforms(a)->topLevelItem(1)->text(0), QString::fromUtf8("\u25CB B"));
    EXPECT_EQ(platforms(a)->topLevelItem(1)->text(2), "Completed");
    EXPECT_FALSE(a.m().state().profiles[1]->completed);

    // Skipping the first unfinished platform leaves it selected.
    a.m().state().selected_platform_index = 0;
    t.refresh_profile_platforms_tree();
    choose_action(a, "Skip");
    EXPECT_EQ(a.m().state().profiles[0]->status, "Skipped");
    EXPECT_EQ(a.m().state().selected_platform_index, 0);
    // Skipping saves the new status at once.
    EXPECT_EQ(dir.read_json("data/config.json")["profiles"][0]["status"], "Skipped");

    a.m().state().selected_platform_index = 2;
    // The first confirmation is answered no, so the platform stays; the second is answered yes.
    a.dialogs->answers = {false};
    QTest::mouseClick(button(a, "Delete Selected"), Qt::LeftButton);
    EXPECT_EQ(a.dialogs->shown.back().title, "Confirm Delete");
    EXPECT_EQ(a.dialogs->shown.back().message, "Delete 'New'?");
    EXPECT_EQ(a.m().state().profiles.size(), 3u);
    a.dialogs->answers = {true};
    QTest::mouseClick(button(a, "Delete Selected"), Qt::LeftButton);
    EXPECT_EQ(a.m().state().profiles.size(), 2u);
    // After the last of three entries is deleted, the selection is back at 0.
    EXPECT_EQ(a.m().state().selected_platform_index, 0);
}

TEST(ProfileEditing, CredentialsAreStoredProtectedAndPostsNeedSupport) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_profiles(Json::array(
                       {platform("Plain"), platform("Login", {{"supports_login", true}})})));
    App a(dir);
    ptab(a);
    a.dialogs->shown.clear();
    // Plain supports neither, so both actions refuse by notice and open no dialog.
    choose_action(a, "Set Credentials");
    choose_action(a, "View/Edit Post");
    ASSERT_EQ(a.dialogs->shown.size(), 2u);
    EXPECT_EQ(a.dialogs->shown[0].title, "No Login Support");
    EXPECT_EQ(a.dialogs->shown[0].message, "Plain does not support login automation.");
    EXPECT_EQ(a.dialogs->shown[1].title, "No Posting Support");
    EXPECT_EQ(a.dialogs->shown[1].message, "Plain does not support posting automation.");

    a.m().state().selected_platform_index = 1;
    choose_action(a, "Set Credentials");
    auto* creds = wait_for<CredentialsDialog>(a);
    ASSERT_NE(creds, nullptr);
    // The password entry hides its text.
    EXPECT_EQ(creds->password_entry->echoMode(), QLineEdit::Password);
    type_into(creds->username_entry, "brand-user");
    type_into(creds->password_entry, " Sup3r-Secret! ");
    click(creds->save_button);
    EXPECT_TRUE(wait_until([&] { return !open_dialog(a); }));
    EXPECT_EQ(a.dialogs->shown.back().message, "Credentials saved successfully.");
    // The password is kept trimmed in memory; the details box shows 13 stars for its 13
    // characters.
    EXPECT_EQ(a.m().state().profiles[1]->platform_password, "Sup3r-Secret!");
    EXPECT_TRUE(details_box(a)->toPlainText().contains("  Password: *************\n"));

    const QByteArray raw = dir.read("data/config.json");
    // The plain password never appears in the file bytes. The stored value starts with the checked
    // prefix instead, while the username is stored as typed.
    EXPECT_FALSE(raw.contains("Sup3r-Secret!"));
    const std::string stored =
        dir.read_json("data/config.json")["profiles"][1]["platform_password"];
    EXPECT_EQ(stored.rfind("enc:v1:", 0), 0u) << stored;
    EXPECT_EQ(dir.read_json("data/config.json")["profiles"][1]["platform_username"], "brand-user");
}

TEST(ProfileActions, BrowserMenusAgreeAndWaitBoxSavesOnToggle) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_profiles(Json::array({platform("A")})));
    App a(dir);
    ptab(a);
    QComboBox* browser = on_profile_page<QComboBox>(a, "profile_browser_menu");
    QCheckBox* wait = on_profile_page<QCheckBox>(a, "wait_for_signup_ready");
    // Changing the tab's menu updates the stored choice and the main window's menu, and changing
    // the main window's menu updates the tab's.
    browser->setCurrentText("Edge");
    EXPECT_EQ(a.m().state().browser_choice->get(), "Edge");
    EXPECT_EQ(a.browser_menu()->currentText(), "Edge");
    a.browser_menu()->setCurrentText("Firefox");
    EXPECT_EQ(browser->currentText(), "Firefox");

    EXPECT_TRUE(wait->isChecked());
    // Each toggle of the wait box is written to the file at once.
    tick(wait);
    EXPECT_EQ(dir.read_json("data/config.json")["profiles_progress"]["wait_for_signup_ready"],
              false);
    tick(wait);
    EXPECT_EQ(dir.read_json("data/config.json")["profiles_progress"]["wait_for_signup_ready"],
              true);
    // AutoFill stays enabled whichever way the box is set.
    EXPECT_TRUE(button(a, "AutoFill")->isEnabled());
}

TEST(ProfileActions, OpenUrlAndOpenCreatedRefuseWhatIsNotAWebAddress) {
    TempBase dir;
    dir.write_json(
        "data/config.json",
        state_with_profiles(Json::array({Json{{"name", "NoScheme"},
                                              {"submission_url", " example.com/signup "},
                                              {"profile_url", ""},
                                              {"post_url", "https://p.test/post"}},
                                         Json{{"name", "Script"},
                                              {"submission_url", "javascript:alert(1)"},
                                              {"profile_url", "--remote-debugging-port=9222"}},
                                         Json{{"name", "Blank"},
                                              {"submission_url", "  "},
                                              {"platform_url", "https://b.test"}}})));
    App a(dir);
    ptab(a);
    a.dialogs->shown.clear();
    QTest::mouseClick(button(a, "Open URL"), Qt::LeftButton);
    QTest::mouseClick(button(a, "Open Created"), Qt::LeftButton);
    // For NoScheme, the submission URL is trimmed and given https. With its profile URL empty,
    // Open Created falls back to the post URL, and neither press shows a notice.
    ASSERT_EQ(a.default_browser.size(), 2u);
    EXPECT_EQ(a.default_browser[0].toString(), "https://example.com/signup");
    EXPECT_EQ(a.default_browser[1].toString(), "https://p.test/post");
    EXPECT_TRUE(a.dialogs->shown.empty());

    a.m().state().selected_platform_index = 1;
    QTest::mouseClick(button(a, "Open URL"), Qt::LeftButton);
    QTest::mouseClick(button(a, "Open Created"), Qt::LeftButton);
    a.m().state().selected_platform_index = 2;
    QTest::mouseClick(button(a, "Open URL"), Qt::LeftButton);
    QTest::mouseClick(button(a, "Open Created"), Qt::LeftButton);
    EXPECT_EQ(a.default_browser.size(), 2u);
    // Script's two addresses are refused, one by its scheme and one by its leading dash. Blank's
    // submission URL is blank, and its platform URL is not used instead. With neither a profile
    // nor a post URL, Open Created has nothing to open. None of these reach the browser.
    ASSERT_EQ(a.dialogs->shown.size(), 4u);
    for (int i : {0, 1}) {
        EXPECT_EQ(a.dialogs->shown[i].title, "Invalid URL");
        EXPECT_EQ(a.dialogs->shown[i].message,
                  "Only web addresses starting with http:// or https:// can be opened.");
    }
    EXPECT_EQ(a.dialogs->shown[2].title, "Missing URL");
    EXPECT_EQ(a.dialogs->shown[2].message, "Selected platform has no submission URL.");
    EXPECT_EQ(a.dialogs->shown[3].title, "No Created URL");
}

TEST(BrowserOpener, OnlyWebAddressesReachABrowser) {
    // Accepted inputs are trimmed and keep their case, and one without a scheme that starts like a
    // host, with or without a port, gets https. Any other scheme, a leading dash of either kind, a
    // scheme with no host, http without slashes, a bare path and empty text give no URL.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"https://a.test/x?q=1&r=2", "https://a.test/x?q=1&r=2"},
        {"  HTTP://A.test  ", "HTTP://A.test"},
        {"example.com/signup", "https://example.com/signup"},
        {"localhost:8080/join", "https://localhost:8080/join"},
        {"www.example.com", "https://www.example.com"},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"chrome://settings", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"mailto:a@b.test", std::nullopt},
        {"ftp://f.test", std::nullopt},
        {"-–headless", std::nullopt},
        {"--remote-debugging-port=9222", std::nullopt},
        {" -x", std::nullopt},
        {"https://", std::nullopt},
        {"http:a.test", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(browser_safe_url(QString::fromUtf8(url)), expected);
    }
    // The "--" before the address marks the end of options, so the browser reads what follows only
    // as an address.
    EXPECT_EQ(browser_arguments("https://a.test"), (QStringList{"--", "https://a.test"}));
}

// The whole window on the Profile Creation tab, saved where
// QUORVIK_SCREENSHOT_DIR points (run under Xvfb to look at it).
TEST(ProfileList, WindowGrabShowsTheTab) {
    TempBase dir;
    Json profiles = Json::array(
        {platform("Done", {{"completed", true}}), platform("Half", {{"post_created", true}}),
         platform("Open", {{"supports_login", true}, {"platform_password", "secret12"}})});
    dir.write_json("data/config.json", state_with_profiles(profiles, 2));
    App a(dir);
    ptab(a);
    // Loading the 25 starters adds them after the three entries, so the list fills the tab.
    QTest::mouseClick(button(a, "Load Top 25 Platforms"), Qt::LeftButton);
    // A short wait lets the window repaint before it is grabbed.
    QTest::qWait(200);
    const QImage shot = a.m().window()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), a.m().window()->width());
    // The image is written only when the variable is set; otherwise the test just checks the grab.
    if (const QByteArray out = qgetenv("QUORVIK_SCREENSHOT_DIR"); !out.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromUtf8(out) + "/profile_creation_tab.png"));
    }
}

TEST(ProfileEditing, DeletingTheLastPlatformLeavesNoSelection) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_profiles(Json::array({platform("Only")})));
    App a(dir);
    ptab(a);
    a.dialogs->answers = {true};
    QTest::mouseClick(button(a, "Delete Selected"), Qt::LeftButton);
    EXPECT_TRUE(a.m().state().profiles.empty());
    // With nothing left, the index falls back to 0, and every view shows the empty state.
    EXPECT_EQ(a.m().state().selected_platform_index, 0);
    EXPECT_EQ(details_box(a)->toPlainText(), "No platform selected.");
    EXPECT_EQ(stats(a)->text(), "Platforms: 0 | Completed: 0 | Next: -");
    EXPECT_EQ(platforms(a)->topLevelItemCount(), 0);
    // The deletion is saved, leaving an empty profiles list in the file.
    EXPECT_TRUE(dir.read_json("data/config.json")["profiles"].empty());
}
