// The "Profile Backlinks" tab driven through its real widgets: the table,
// the summary line, the details panel and the state file on disk.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_dialog.h"
#include "app_harness.h"
#include "core/directories_seed.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// A site row. signup_url is derived from the name, so each row's URL differs.
Json site(const char* name, const char* status, bool verified = false) {
    return Json{{"name", name},
                {"signup_url", std::string("https://") + name + ".test/join"},
                {"status", status},
                {"backlink_verified", verified}};
}

}  // namespace

// The part of a check's health line that says why its link does not count.
TEST(HealthNote, SaysWhyALinkDoesNotCount) {
    // With one expected link the note drops the link's name; with several it names each by its
    // path, such as "docs".
    const QStringList one{"https://brand.test"};
    const QStringList three{"https://brand.test", "https://brand.test/docs",
                            "https://brand.test/pricing"};
    const struct {
        Health code;
        const char* summary;
        QStringList expected;
        const char* note;
    } cases[] = {
        {Health::counts, "Counts, 1/1 links; indexable; no canonical; 200", one, ""},
        {Health::none, "", one, ""},
        // One link: the note goes without its name.
        {Health::weak, "Weak, 1/1 links; brand.test rel=nofollow; indexable; no canonical; 200",
         one, "Link health: Weak (rel=nofollow)"},
        {Health::weak,
         "Weak, 3/3 links; docs rel=ugc sponsored; pricing rel=nofollow; indexable; 200", three,
         "Link health: Weak (docs rel=ugc sponsored; pricing rel=nofollow)"},
        {Health::weak, "Weak, 1/1 links; page nofollow; indexable; canonical self; 200", one,
         "Link health: Weak (page nofollow)"},
        {Health::hidden, "Hidden, 1/1 links; noindex; no canonical; 200", one,
         "Link health: Hidden (noindex)"},
        {Health::hidden,
         "Hidden, 1/1 links; indexable; canonical https://x.test/a; robots.txt disallows; 200", one,
         "Link health: Hidden (canonical https://x.test/a; robots.txt disallows)"},
        // Hidden by its status alone: the statuses say why.
        {Health::hidden, "Hidden, 1/1 links; indexable; no canonical; 203", one,
         "Link health: Hidden (203)"},
        {Health::missing, "Missing, 2/3 links; pricing on another host; indexable; 200", three,
         "Link health: Missing (pricing on another host)"},
        {Health::text_only, "Text only, 2/3 links; docs text only; indexable; 200", three,
         "Link health: Text only (docs text only)"},
        {Health::blocked, "Unconfirmed: a bot challenge (HTTP 403)", one,
         "Link health: Blocked (a bot challenge (HTTP 403))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        // Counts and none give an empty note. Every other code gives "Link health: <kind>
        // (<reasons>)", where the reasons are the summary's fragments that explain the failure.
        EXPECT_EQ(health_note(c.code, QString::fromUtf8(c.summary), c.expected),
                  QString::fromUtf8(c.note));
    }
    // health_line uses the summary when there is one and falls back to the status, here "Needs
    // Follow-Up", when the summary is empty.
    EXPECT_EQ(health_line("Weak, 1/1 links", "Verified"), "Link Health: Weak, 1/1 links");
    EXPECT_EQ(health_line("", "Needs Follow-Up"), "Link Health: Needs Follow-Up");
}

TEST(BacklinksTable, SummaryCountsAndTheNextSite) {
    struct Case {
        const char* what;
        Json sites;
        const char* summary;
        int next;
    };
    // The summary shows Next as the stored index plus one, or 0 for an empty list. The next site
    // is the first in list order that is Failed, Needs Follow-Up or Queued. When none is pending
    // it falls back to index 0, which still shows "Next: 1".
    const Case cases[] = {
        {"empty list", Json::array(), "Total: 0 | Queued: 0 | Verified: 0 | Follow-Up: 0 | Next: 0",
         0},
        {"nothing pending",
         Json::array({site("a", "Verified", true), site("b", "Skipped"), site("c", "In Progress"),
                      site("d", "Submitted")}),
         "Total: 4 | Queued: 0 | Verified: 1 | Follow-Up: 0 | Next: 1", 0},
        {"failed ahead of queued",
         Json::array({site("a", "Skipped"), site("b", "Failed"), site("c", "Queued")}),
         "Total: 3 | Queued: 1 | Verified: 0 | Follow-Up: 0 | Next: 2", 1},
        {"follow-up is pending; verified flag on a queued site counts in both",
         Json::array({site("a", "In Progress"), site("b", "Submitted"), site("c", "Verified"),
                      site("d", "Needs Follow-Up"), site("e", "Queued", true)}),
         "Total: 5 | Queued: 1 | Verified: 1 | Follow-Up: 1 | Next: 4", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempBase dir;
        dir.write_json("data/config.json", state_with_sites(c.sites));
        App a(dir);
        EXPECT_EQ(a.summary(), c.summary);
        EXPECT_EQ(a.tab().current_progress_index(), c.next);
        // The index restored at start must agree with a fresh search over the same list.
        EXPECT_EQ(a.tab()._find_next_progress_index(), c.next);
        EXPECT_EQ(a.tree()->topLevelItemCount(), int(c.sites.size()));
        if (c.sites.empty()) {
            EXPECT_TRUE(a.selected_rows().empty());
            EXPECT_EQ(a.details(), BacklinksTab::DETAILS_PLACEHOLDER);
        } else {
            // The start-up value is written back to the state file without any click.
            EXPECT_EQ(dir.read_json("data/config.json")["progress"]["current_progress_index"],
                      c.next);
        }
    }
}

TEST(BacklinksTable, RowsShowTheProfileUrlFirstAndCarryTheirPosition) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_sites(Json::array(
                       {Json{{"name", "Only Signup"}, {"signup_url", "https://s.test/join"}},
                        Json{{"name", "Both"},
                             {"signup_url", "https://b.test/join"},
                             {"profile_url", "https://b.test/u/acme"},
                             {"platform_type", "Forum"},
                             {"status", "Submitted"}}})));
    App a(dir);
    EXPECT_EQ(a.tree()->headerItem()->text(3), "Signup/Profile URL");
    // A row without a status shows "Queued" and one without a type shows "Profile". The URL column
    // falls back to the signup URL.
    EXPECT_EQ(a.row_texts(0),
              (QStringList{"Only Signup", "Queued", "Profile", "https://s.test/join"}));
    EXPECT_EQ(a.row_texts(1), (QStringList{"Both", "Submitted", "Forum", "https://b.test/u/acme"}));
    // Column 0 keeps the row's list position as text under UserRole.
    EXPECT_EQ(a.tree()->topLevelItem(1)->data(0, Qt::UserRole).toString(), "1");
}

TEST(BacklinksSelection, RememberedPositionIsClampedAtStart) {
    Json five = Json::array();
    for (const char* n : {"s0", "s1", "s2", "s3", "s4"}) five.push_back(site(n, "Queued"));
    // Pairs of stored and expected index for five sites: too high clamps to the last row, negative
    // to the first, and an in-range value is kept.
    const std::pair<int, int> cases[] = {{12, 4}, {-3, 0}, {2, 2}};
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        TempBase dir;
        dir.write_json("data/config.json", state_with_sites(five, stored));
        App a(dir);
        EXPECT_EQ(a.selected_rows(), std::vector<int>{expected});
        EXPECT_EQ(a.m().state().selected_site_index, expected);
        EXPECT_TRUE(a.details().startsWith(QString("Name: s%1\n").arg(expected)));
        // The clamped index replaces the stored one on disk.
        EXPECT_EQ(dir.read_json("data/config.json")["progress"]["selected_site_index"], expected);
    }
}

TEST(BacklinksSelection, ClickingARowSavesItAndARestartReturnsToIt) {
    Json sites = Json::array();
    for (const char* n : {"s0", "s1", "s2", "s3"}) sites.push_back(site(n, "Queued"));
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(sites, 0));
    {
        App a(dir);
        a.click_row(2);
        EXPECT_EQ(a.selected_rows(), std::vector<int>{2});
        EXPECT_TRUE(a.details().startsWith("Name: s2\n"));
        EXPECT_EQ(dir.read_json("data/config.json")["progress"]["selected_site_index"], 2);

        // Several rows selected: the first in list order is the one shown.
        a.click_row(3, Qt::ControlModifier);
        a.click_row(1, Qt::ControlModifier);
        // s3 was ctrl-clicked before s1, yet s1 is shown because it comes first in the list.
        EXPECT_EQ(a.tab()._selected_site_index(), 1);
        EXPECT_TRUE(a.details().startsWith("Name: s1\n"));
        // A plain click replaces the multiple selection; this is the position the restart must
        // restore.
        a.click_row(3);
    }
    App b(dir);
    EXPECT_EQ(b.selected_rows(), std::vector<int>{3});
    EXPECT_TRUE(b.details().startsWith("Name: s3\n"));
}

TEST(BacklinksDetails, EmptySiteValuesShowTheBrandValues) {
    Json c = state_with_sites(Json::array({Json{{"name", "Dir"},
                                                {"signup_url", "https://dir.test/join"},
                                                {"extra_link_1_anchor", "Own Anchor"},
                                                {"tags", "x,y"},
                                                {"notes", "line one\nline two"},
                                                {"last_processed", "2026-01-02 03:04:05"},
                                                {"last_result", "Skipped manually."}}}));
    // The brand fills what the site leaves empty: target URL, anchor text, each extra link's label
    // and URL. The site's own extra_link_1_anchor still wins over the brand's.
    c["profile"] = Json{{"site_name", "Acme"},
                        {"default_anchor_text", "Acme Tools"},
                        {"default_target_url", "https://acme.test"},
                        {"extra_link_1_label", "Docs"},
                        {"extra_link_1_anchor", "Brand Anchor"},
                        {"extra_link_1_url", "https://acme.test/docs"},
                        {"extra_link_2_label", ""},
                        {"extra_link_2_anchor", "Blog"},
                        {"extra_link_2_url", "https://acme.test/blog"}};
    TempBase dir;
    dir.write_json("data/config.json", c);
    App a(dir);
    // An empty brand label still leaves its separator, hence the two spaces before "| Blog". Notes
    // come last, after a blank line.
    EXPECT_EQ(a.details(),
              "Name: Dir\n"
              "Status: Queued\n"
              "Type: Profile\n"
              "Signup URL: https://dir.test/join\n"
              "Profile URL: \n"
              "Target URL: https://acme.test\n"
              "Anchor Text: Acme Tools\n"
              "Extra Link 1: Docs | Own Anchor | https://acme.test/docs\n"
              "Extra Link 2:  | Blog | https://acme.test/blog\n"
              "Backlink URL: \n"
              "Verified: No\n"
              "Tags: x,y\n"
              "Last Processed: 2026-01-02 03:04:05\n"
              "Last Result: Skipped manually.\n"
              "\n"
              "Notes:\n"
              "line one\nline two");

    // The current brand value counts, not the one at start; the record stays empty.
    QLineEdit* target = a.entry("default_target_url");
    target->clear();
    QTest::keyClicks(target, "https://new.test");
    // Ctrl-clicking the only selected row clears the selection, and the details show the
    // placeholder.
    a.click_row(0, Qt::ControlModifier);  // deselect
    EXPECT_EQ(a.details(), BacklinksTab::DETAILS_PLACEHOLDER);
    a.click_row(0);
    EXPECT_TRUE(a.details().contains("\nTarget URL: https://new.test\n"));
    const Json stored = dir.read_json("data/config.json")["sites"][0];
    // The fallback is applied only for display; the stored site keeps its empty values.
    EXPECT_EQ(stored["target_url"], "");
    EXPECT_EQ(stored["anchor_text"], "");
}

TEST(BacklinksBrandFields, EntriesAndBoxesFollowTheBrandValues) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array()));
    App a(dir);
    QWidget* fields = a.brand_fields();
    // Twenty-one brand fields in all, counting single-line entries and multi-line boxes;
    // active_template is not among the line edits.
    EXPECT_EQ(
        fields->findChildren<QLineEdit*>().size() + fields->findChildren<QPlainTextEdit*>().size(),
        21);
    EXPECT_FALSE(fields->findChild<QLineEdit*>("active_template"));

    QLineEdit* founder = a.entry("founder_name");
    founder->clear();
    QTest::keyClicks(founder, "Ada");
    // Binding runs both ways: typing updates the profile variable, and set() rewrites the field.
    EXPECT_EQ(a.m().state().profile_vars["founder_name"]->get(), "Ada");
    a.m().state().profile_vars["founder_name"]->set("Grace");
    EXPECT_EQ(founder->text(), "Grace");

    QLineEdit* password = a.entry("password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->clear();
    QTest::keyClicks(password, "s3cret");
    EXPECT_EQ(a.m().state().profile_vars["password"]->get(), "s3cret");
    // The six characters typed show as six masking characters.
    EXPECT_EQ(password->displayText(), "******");

    QPlainTextEdit* bio = a.textbox("bio_template");
    ASSERT_NE(bio, nullptr);
    EXPECT_EQ(bio->height(), 84);
    bio->clear();
    QTest::keyClicks(bio, "  Hi [YourSite]  ");
    // The stored value is trimmed of outer blanks.
    EXPECT_EQ(a.m().state().profile_vars["bio_template"]->get(), "Hi [YourSite]");
    EXPECT_EQ(bio->toPlainText(), "  Hi [YourSite]  ");  // the box keeps what was typed
    a.m().state().profile_vars["bio_template"]->set("From code");
    EXPECT_EQ(bio->toPlainText(), "From code");

    // The value set from code, not the one typed, reaches the file.
    ASSERT_TRUE(a.m()._save_config());
    EXPECT_EQ(dir.read_json("data/config.json")["profile"]["founder_name"], "Grace");
}

TEST(BacklinksButtons, EveryActionIsEnabled) {
    TempBase dir;
    App a(dir);
    // Labels must match the buttons' text exactly, including the leading symbol of Help, which is
    // why each is read as UTF-8.
    for (const char* label : {"❓ Help",
                              "Add Site",
                              "Edit Site",
                              "Delete Site",
                              "Duplicate",
                              "Load Starter Directories",
                              "Save Sites",
                              "Open Site Only",
                              "Process Selected",
                              "Process Next Queued",
                              "Verify Selected",
                              "Verify All",
                              "Mark Verified",
                              "Skip Selected",
                              "Bulk Add (50+)",
                              "Import Sites",
                              "Export CSV",
                              "Export History",
                              "Export JSON",
                              "Save Profile Defaults",
                              "Quick Website Setup",
                              "Export Template Snapshot",
                              "Export Setup CSV"}) {
        EXPECT_TRUE(a.button(QString::fromUtf8(label))->isEnabled()) << label;
    }
}

TEST(BacklinksActions, EveryActionOnTheSelectedSiteNeedsOne) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array({site("a", "Queued")})));
    App a(dir);
    // The restored selection is cleared first, so each action meets an empty selection.
    a.click_row(0, Qt::ControlModifier);  // deselect the restored row
    ASSERT_TRUE(a.selected_rows().empty());
    // The raw bytes, so that any rewrite of the file fails the final check, even one with the same
    // content.
    const QByteArray before = dir.read("data/config.json");
    for (const char* label :
         {"Edit Site", "Delete Site", "Duplicate", "Mark Verified", "Skip Selected",
          "Open Site Only", "Process Selected", "Verify Selected"}) {
        a.dialogs->shown.clear();
        a.click(label);
        // Exactly one info notice per action, with nothing else opened, no site removed and the
        // file unchanged.
        ASSERT_EQ(a.dialogs->shown.size(), 1u) << label;
        EXPECT_EQ(a.dialogs->shown[0].what, "notify:info") << label;
        EXPECT_EQ(a.dialogs->shown[0].title, "Select Site") << label;
        EXPECT_EQ(a.dialogs->shown[0].message, "Select a site first.") << label;
    }
    EXPECT_EQ(a.site_dialog(), nullptr);
    EXPECT_EQ(a.m().state().sites.size(), 1u);
    EXPECT_EQ(dir.read("data/config.json"), before);
}

TEST(BacklinksActions, DuplicateCopiesEverythingButProgress) {
    Json source = Json{{"name", "Hub"},
                       {"signup_url", "https://hub.test/join"},
                       {"profile_url", "https://hub.test/u/acme"},
                       {"status", "Verified"},
                       {"backlink_verified", true},
                       {"notes", "n"},
                       {"tags", "t"},
                       {"username", "acme_user"},
                       {"email", "me@acme.test"},
                       {"last_processed", "2026-01-01 10:00:00"},
                       {"last_result", "Verified links on x"}};
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_sites(Json::array({site("first", "Queued"), source}), 1));
    App a(dir);
    // The selected site is the source at index 1. Its copy goes to the end of the list, at index
    // 2.
    a.click("Duplicate");
    ASSERT_EQ(a.m().state().sites.size(), 3u);
    // Everything matches the source except the name suffix, the status reset to Queued, the
    // cleared flag and the cleared last run.
    BacklinkSite expected = BacklinkSite::from_dict(source);
    expected.name = "Hub Copy";
    expected.status = "Queued";
    expected.backlink_verified = false;
    expected.last_processed.clear();
    expected.last_result.clear();
    EXPECT_EQ(*a.m().state().sites[2], expected);
    EXPECT_EQ(a.selected_rows(), std::vector<int>{1});  // not moved to the copy
    EXPECT_EQ(a.row_texts(2)[0], "Hub Copy");
    // Queued counts the first site and the copy, Verified the source's flag, and Next: 1 points at
    // the first site.
    EXPECT_EQ(a.summary(), "Total: 3 | Queued: 2 | Verified: 1 | Follow-Up: 0 | Next: 1");
    const Json saved = dir.read_json("data/config.json");
    EXPECT_EQ(BacklinkSite::from_dict(saved["sites"][2]), expected);
    // sites.json is rewritten as well as config.json.
    EXPECT_EQ(dir.read_json("data/sites.json").size(), 3u);
}

TEST(BacklinksActions, DeleteRemovesAtOnceWithoutAsking) {
    TempBase dir;
    dir.write_json(
        "data/config.json",
        state_with_sites(
            Json::array({site("a", "Queued"), site("b", "Queued"), site("c", "Failed")}), 1));
    App a(dir);
    // Selected index 1 removes b, so c moves up to index 1.
    a.click("Delete Site");
    EXPECT_TRUE(a.dialogs->shown.empty());
    ASSERT_EQ(a.m().state().sites.size(), 2u);
    EXPECT_EQ(a.m().state().sites[1]->name, "c");
    // Left with a (Queued) and c (Failed), the first pending site in list order is a, hence Next:
    // 1.
    EXPECT_EQ(a.summary(), "Total: 2 | Queued: 1 | Verified: 0 | Follow-Up: 0 | Next: 1");
    const Json saved = dir.read_json("data/config.json");
    EXPECT_EQ(saved["sites"].size(), 2u);
    EXPECT_EQ(saved["sites"][1]["name"], "c");
    EXPECT_EQ(dir.read_json("data/sites.json").size(), 2u);

    // Deleting the last row leaves nothing selected and the placeholder shown.
    a.click_row(1);
    a.click("Delete Site");
    EXPECT_TRUE(a.selected_rows().empty());
    EXPECT_EQ(a.details(), BacklinksTab::DETAILS_PLACEHOLDER);
    EXPECT_EQ(dir.read_json("data/config.json")["sites"].size(), 1u);
}

TEST(BacklinksActions, MarkVerifiedAndSkipKeepTheFlagApart) {
    TempBase dir;
    Json skipped = site("a", "Skipped");
    skipped["last_processed"] = "2026-01-01 08:00:00";
    dir.write_json("data/config.json",
                   state_with_sites(Json::array({skipped, site("b", "Queued")})));
    App a(dir);
    ASSERT_EQ(a.selected_rows(), std::vector<int>{0});

    a.click("Mark Verified");
    const BacklinkSite& s = *a.m().state().sites[0];
    EXPECT_EQ(s.status, "Verified");
    EXPECT_TRUE(s.backlink_verified);
    EXPECT_EQ(s.last_result, "Marked as verified manually.");
    // Marking changes status, flag and result but not the last-processed time.
    EXPECT_EQ(s.last_processed, "2026-01-01 08:00:00");
    EXPECT_EQ(a.row_texts(0)[1], "Verified");
    EXPECT_TRUE(a.details().contains("\nVerified: Yes\n"));

    a.click("Skip Selected");
    EXPECT_EQ(s.status, "Skipped");
    // Skipping leaves the flag set, so the summary still counts this skipped site as verified.
    EXPECT_TRUE(s.backlink_verified);
    EXPECT_EQ(s.last_result, "Skipped manually.");
    // Queued and Next both refer to b, at index 1.
    EXPECT_EQ(a.summary(), "Total: 2 | Queued: 1 | Verified: 1 | Follow-Up: 0 | Next: 2");
    EXPECT_TRUE(a.details().contains("\nStatus: Skipped\n"));
    EXPECT_TRUE(a.details().contains("\nLast Result: Skipped manually.\n"));

    const Json saved = dir.read_json("data/config.json")["sites"][0];
    EXPECT_EQ(saved["status"], "Skipped");
    EXPECT_EQ(saved["backlink_verified"], true);
    EXPECT_EQ(saved["last_result"], "Skipped manually.");
    EXPECT_EQ(dir.read_json("data/sites.json")[0]["status"], "Skipped");
    // Neither action asks or reports anything.
    EXPECT_TRUE(a.dialogs->shown.empty());
}

TEST(BacklinksActions, SaveSitesWritesBothFilesAndSaysSo) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array({site("a", "Queued")})));
    App a(dir);
    // The file is removed first, so finding it afterwards proves Save Sites wrote it.
    QFile::remove(dir.data() + "/sites.json");
    a.click("Save Sites");
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Sites Saved");
    EXPECT_EQ(a.dialogs->shown[0].message, "Backlink site data saved.");
    EXPECT_EQ(dir.read_json("data/sites.json")[0]["name"], "a");

    // A disk that refuses the write is reported, not swallowed.
    QFile::remove(dir.data() + "/sites.json");
    // A folder at the file's path makes the write fail.
    QDir().mkpath(dir.data() + "/sites.json");
    a.dialogs->shown.clear();
    a.click("Save Sites");
    ASSERT_FALSE(a.dialogs->shown.empty());
    EXPECT_EQ(a.dialogs->shown[0].what, "notify:error");
    EXPECT_EQ(a.dialogs->shown[0].title, "Save Failed");
}

TEST(BacklinksStarterDirectories, SecondLoadAddsNothing) {
    TempBase dir;
    Json c = state_with_sites(Json::array());
    c["profile"]["site_url"] = "https://acme.test";  // configured: no template at start
    c["profile"]["default_anchor_text"] = "Acme Tools";
    c["profile"]["extra_link_2_url"] = "https://acme.test/blog";
    dir.write_json("data/config.json", c);
    App a(dir);
    a.click("Load Starter Directories");
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].title, "Directories Loaded");
    // The starter list adds twenty sites here, since the list starts empty.
    EXPECT_EQ(a.dialogs->shown[0].message, "Added 20 starter directories.");
    ASSERT_EQ(a.m().state().sites.size(), 20u);
    EXPECT_EQ(a.summary(), "Total: 20 | Queued: 20 | Verified: 0 | Follow-Up: 0 | Next: 1");
    EXPECT_EQ(a.m().state().sites[0]->name, TOP_CRYPTO_FINTECH_DIRECTORIES[0]["name"]);
    // Added directories take the brand's anchor text and extra link URL.
    EXPECT_EQ(a.m().state().sites[3]->anchor_text, "Acme Tools");
    EXPECT_EQ(a.m().state().sites[3]->extra_link_2_url, "https://acme.test/blog");
    EXPECT_EQ(a.selected_rows(), std::vector<int>{0});  // the remembered selection
    EXPECT_EQ(dir.read_json("data/config.json")["sites"].size(), 20u);

    a.click("Load Starter Directories");
    // Every starter directory is already present by signup URL, so none is added twice.
    EXPECT_EQ(a.dialogs->last()->message, "Added 0 starter directories.");
    EXPECT_EQ(a.m().state().sites.size(), 20u);
}

TEST(BacklinksStarterDirectories, TrailingSlashIsTheSameSiteLetterCaseIsNot) {
    const QString first = qs(TOP_CRYPTO_FINTECH_DIRECTORIES[0]["signup_url"]);
    const QString second = qs(TOP_CRYPTO_FINTECH_DIRECTORIES[1]["signup_url"]);
    // Trailing slashes are stripped, then two are appended, so the stored URL differs from the
    // starter one only in slashes.
    QString slashless = first;
    while (slashless.endsWith('/')) slashless.chop(1);
    TempBase dir;
    dir.write_json(
        "data/config.json",
        state_with_sites(
            Json::array({Json{{"name", "Mine"}, {"signup_url", ss(slashless + "//")}},
                         Json{{"name", "Upper"}, {"signup_url", ss(second.toUpper())}},
                         Json{{"name", "Profile only"}, {"profile_url", "https://p.test"}}}),
            7));
    App a(dir);
    // Three sites, so the stored 7 clamps to the last index, 2.
    ASSERT_EQ(a.m().state().selected_site_index, 2);  // clamped at start
    a.click("Load Starter Directories");
    // Mine matches the first starter directory and blocks it. Upper matches nothing, because
    // letter case counts, and the profile-only site has no signup URL to compare. So nineteen are
    // added, giving twenty-two sites.
    EXPECT_EQ(a.dialogs->last()->message, "Added 19 starter directories.");
    ASSERT_EQ(a.m().state().sites.size(), 22u);
    // The first site added is the second starter directory, since the first was already present.
    EXPECT_EQ(a.m().state().sites[3]->signup_url, ss(second));
    // Appended sites leave the selection where it was.
    EXPECT_EQ(a.selected_rows(), std::vector<int>{2});
}

// The laid-out tab: nothing the user needs is pushed outside the fixed-width
// window. Set QUORVIK_SCREENSHOT to a file name to keep a picture of it.
TEST(BacklinksLook, StarterDirectoriesTabFitsTheWindow) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array()));
    App a(dir);
    // Layout is checked only after the start-up theme pass, which can change sizes.
    wait_for_start_up_theme();
    a.click("Load Starter Directories");
    a.click_row(2);
    a.tab()._append_profile_log("Opened site in browser: Crunchbase");
    QTest::qWait(50);

    QWidget* root = a.m().window();
    // Each button must lie horizontally inside the window and must not be narrower than its
    // minimum size hint, so its label is not cut.
    for (QPushButton* b : a.page(0)->findChildren<QPushButton*>()) {
        const QRect r(b->mapTo(root, QPoint(0, 0)), b->size());
        EXPECT_GE(r.left(), 0) << b->text().toStdString();
        EXPECT_LE(r.right(), root->width()) << b->text().toStdString();
        EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
    }
    // The summary line gets at least the width its text asks for.
    EXPECT_GE(a.stats_label()->width(), a.stats_label()->sizeHint().width());
    const QRect table(a.tree()->mapTo(root, QPoint(0, 0)), a.tree()->size());
    EXPECT_LE(table.right(), root->width());

    const QImage log = a.profile_log()->viewport()->grab().toImage();
    // A pixel near the bottom-right corner of the log's viewport, away from its text, must have
    // this background colour.
    EXPECT_EQ(log.pixelColor(log.width() - 5, log.height() - 5).name(), "#1e1e1e");

    // The site dialog shows every row and its button inside its 760 x 760.
    a.click("Edit Site");
    ASSERT_TRUE(wait_until([&] { return a.site_dialog() && a.site_dialog()->isVisible(); }));
    SiteDialog* d = a.site_dialog();
    EXPECT_EQ(d->size(), QSize(760, 760));
    QList<QWidget*> inputs;
    for (QLineEdit* e : d->findChildren<QLineEdit*>()) inputs << e;
    inputs << find<QComboBox>(d, "platform_type") << find<QComboBox>(d, "status")
           << find<QCheckBox>(d, "backlink_verified") << find<QPlainTextEdit>(d, "notes")
           << find_button(d, "Save Site");
    for (QWidget* w : inputs) {
        const QRect r(w->mapTo(d, QPoint(0, 0)), w->size());
        EXPECT_TRUE(d->rect().contains(r)) << w->objectName().toStdString();
    }
    EXPECT_GE(find<QPlainTextEdit>(d, "notes")->height(), 160);

    if (const QByteArray path = qgetenv("QUORVIK_SCREENSHOT"); !path.isEmpty()) {
        // Only a path containing ".png" gets the "-dialog" and "-whole" files under separate
        // names; otherwise every save goes to the same path.
        d->grab().save(QString::fromLocal8Bit(path).replace(".png", "-dialog.png"));
        root->grab().save(QString::fromLocal8Bit(path));
        // The whole tab, also the part below the fold.
        QWidget* content = root->findChild<QWidget*>("profile_tab_content");
        content->grab().save(QString::fromLocal8Bit(path).replace(".png", "-whole.png"));
    }
}
