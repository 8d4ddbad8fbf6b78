// Bulk add, import and export of the site queue, driven through the real
// dialog and buttons; the table, the state file and the written files.
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>

#include "app/backlinks/bulk_add_dialog.h"
#include "app_harness.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Clicks the button and waits for the tab's bulk_add_dialog pointer to be set and visible; returns
// null on timeout.
BulkAddDialog* open_bulk_dialog(App& a) {
    a.click("Bulk Add (50+)");
    if (!wait_until([&] {
            return a.tab().site_files().bulk_add_dialog &&
                   a.tab().site_files().bulk_add_dialog->isVisible();
        })) {
        return nullptr;
    }
    return a.tab().site_files().bulk_add_dialog;
}

// The box of pasted rows.
QPlainTextEdit* rows_box(BulkAddDialog* d) {
    return find<QPlainTextEdit>(d, "bulk_text");
}

void press(BulkAddDialog* d, const char* label) {
    QTest::mouseClick(find_button(d, QString::fromUtf8(label)), Qt::LeftButton);
}

// Reads the names from config.json as written to disk, using "" for a site without a name.
QStringList stored_names(const TempBase& dir) {
    QStringList names;
    const Json state = dir.read_json("data/config.json");
    for (const auto& s : state["sites"]) {
        names << QString::fromStdString(s.value("name", ""));
    }
    return names;
}

// Takes column 0 of each top-level row, in table order.
QStringList table_names(App& a) {
    QStringList names;
    for (int i = 0; i < a.tree()->topLevelItemCount(); ++i) names << a.row_texts(i)[0];
    return names;
}

}  // namespace

TEST(BulkAdd, RowsDuplicatesAndFailuresThroughTheDialog) {
    // Each case pastes text into a fresh app that starts with one stored site, then checks the
    // final message, the names in the table and on disk, and whether the dialog closed.
    struct Case {
        const char* what;
        Json existing;
        const char* pasted;
        QStringList added;  // names appended to the list
        const char* title;
        const char* message;
        bool closes;
    };
    const Json one_site =
        Json::array({Json{{"name", "Old"}, {"signup_url", "https://old.test/join"}}});
    const Json blank_signup =
        Json::array({Json{{"name", "Blank"}, {"profile_url", "https://b.test/u"}}});
    // Bars and tabs both split fields, while comments and blank lines are neither added nor
    // counted as failures. "Broken" has only two fields, so it is the one failed line, and "Three"
    // has an empty type but is still added. Duplicates are matched by signup URL with the trailing
    // slash ignored, against stored sites and against earlier rows of the same paste. An empty
    // signup URL counts as a key too, so E2 repeats E1, and a stored site without one blocks E1.
    // Skipped duplicates are not mentioned in the message.
    const Case cases[] = {
        {"bars, tabs, comments, a short row and an empty type",
         one_site,
         "# pasted from a sheet\n\n"
         "One | https://one.test/join | https://one.test/u/acme | Forum\n"
         "Two\thttps://two.test/join\thttps://two.test/u/acme\n"
         "Broken | https://broken.test\n"
         "Three | https://three.test/join | https://three.test/u/acme |\n",
         {"One", "Two", "Three"},
         "Bulk Add Complete",
         "✓ Added 3 sites\n⚠️ Failed to parse 1 lines",
         true},
        {"a trailing slash and a repeat in one paste are skipped silently",
         one_site,
         "Again | https://old.test/join/ | https://old.test/u\n"
         "New | https://new.test/join | https://new.test/u\n"
         "New Twice | https://new.test/join/ | https://new.test/u2\n",
         {"New"},
         "Bulk Add Complete",
         "✓ Added 1 sites",
         true},
        {"of several empty signup URLs only the first is added",
         one_site,
         "E1 |  | https://e1.test/u\nE2 | | https://e2.test/u\n",
         {"E1"},
         "Bulk Add Complete",
         "✓ Added 1 sites",
         true},
        {"none when a stored site has no signup URL",
         blank_signup,
         "E1 |  | https://e1.test/u\n",
         {},
         "No Sites Added",
         "No valid sites were added. Check format.",
         false},
        {"only comments and blank lines",
         one_site,
         "# one\n\n   \n# two\n",
         {},
         "No Sites Added",
         "No valid sites were added. Check format.",
         false},
        {"white space only", one_site, "  \n\t\n", {}, "Empty", "Please paste site data", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempBase dir;
        dir.write_json("data/config.json", state_with_sites(c.existing));
        App a(dir);
        BulkAddDialog* d = open_bulk_dialog(a);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Bulk Add Sites (50+)");
        // setPlainText is used because the pasted text holds tabs and several lines.
        rows_box(d)->setPlainText(QString::fromUtf8(c.pasted));
        press(d, "✓ Add All Sites");

        ASSERT_NE(a.dialogs->last(), nullptr);
        EXPECT_EQ(a.dialogs->last()->title, c.title);
        EXPECT_EQ(a.dialogs->last()->message, QString::fromUtf8(c.message));
        // Each case has exactly one stored site, so the expected names are that site followed by
        // the ones added.
        QStringList expected = {QString::fromStdString(c.existing[0]["name"])};
        expected << c.added;
        EXPECT_EQ(table_names(a), expected);
        EXPECT_EQ(stored_names(dir), expected);
        // A successful add closes the dialog; "No Sites Added" and "Empty" leave it open with the
        // pasted text still in it.
        if (c.closes) {
            EXPECT_TRUE(wait_until([&] { return a.tab().site_files().bulk_add_dialog.isNull(); }));
        } else {
            // The short wait lets any queued close run before the test checks that the dialog is
            // still there.
            QTest::qWait(20);
            ASSERT_FALSE(a.tab().site_files().bulk_add_dialog.isNull());
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(rows_box(d)->toPlainText(), QString::fromUtf8(c.pasted));  // kept to fix
        }
    }
}

TEST(BulkAdd, NewSitesAreQueuedWithTheRowsTypeAndNoBrandValues) {
    TempBase dir;
    Json c = state_with_sites(Json::array());
    c["profile"]["default_anchor_text"] = "Acme Tools";
    dir.write_json("data/config.json", c);
    App a(dir);
    BulkAddDialog* d = open_bulk_dialog(a);
    ASSERT_NE(d, nullptr);
    // The example has four rows, one for each type checked below.
    press(d, "📝 Paste Example");
    EXPECT_EQ(rows_box(d)->toPlainText().split('\n').size(), 4);
    press(d, "✓ Add All Sites");
    EXPECT_EQ(a.dialogs->last()->message, QString::fromUtf8("✓ Added 4 sites"));

    const Json stored = dir.read_json("data/config.json")["sites"];
    ASSERT_EQ(stored.size(), 4u);
    const char* types[] = {"Directory", "Startup Listing", "Forum", "Community"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(stored[i]["platform_type"], types[i]);
        EXPECT_EQ(stored[i]["status"], "Queued");
        // The stored anchor text stays empty even though the brand has a default anchor text.
        EXPECT_EQ(stored[i]["anchor_text"], "");  // the brand's value applies at use
    }
    EXPECT_EQ(dir.read_json("data/sites.json").size(), 4u);
    EXPECT_EQ(a.row_texts(0)[2], "Directory");

    // Cancel closes a second dialog without adding anything.
    d = open_bulk_dialog(a);
    ASSERT_NE(d, nullptr);
    rows_box(d)->setPlainText("X | https://x.test | https://x.test/u");
    press(d, "✕ Cancel");
    EXPECT_TRUE(wait_until([&] { return a.tab().site_files().bulk_add_dialog.isNull(); }));
    EXPECT_EQ(a.m().state().sites.size(), 4u);
}

TEST(SiteFiles, ExportThenImportGivesEqualSites) {
    // The first site's name has a comma and its notes have a comma, a newline and double quotes,
    // all of which CSV must quote; the second site has a non-ASCII anchor and a false flag.
    const Json sites = Json::array({Json{{"name", "Verified, Inc."},
                                         {"signup_url", "https://v.test/join"},
                                         {"profile_url", "https://v.test/u/acme"},
                                         {"status", "Verified"},
                                         {"backlink_verified", true},
                                         {"notes", "line one, with comma\nline \"two\""},
                                         {"last_processed", "2026-01-02 03:04:05"}},
                                    Json{{"name", "Plain"},
                                         {"signup_url", "https://p.test/join"},
                                         {"status", "Failed"},
                                         {"backlink_verified", false},
                                         {"anchor_text", "Ünïcode Anchor"}}});
    struct Case {
        const char* button;
        const char* title;
        const char* suffix;
    };
    for (const Case& c : {Case{"Export CSV", "CSV Exported", ".csv"},
                          Case{"Export JSON", "JSON Exported", ".json"}}) {
        SCOPED_TRACE(c.button);
        TempBase dir;
        dir.write_json("data/config.json", state_with_sites(sites));
        App a(dir);
        a.click(c.button);
        ASSERT_NE(a.dialogs->last(), nullptr);
        EXPECT_EQ(a.dialogs->last()->title, c.title);
        // The export lands under the data folder in exports/sites, and its file name carries a
        // time stamp.
        const QString path =
            QDir(dir.data())
                .absoluteFilePath(QString("exports/sites/sites_20261216_091500") + c.suffix);
        EXPECT_EQ(a.dialogs->last()->message, "Saved site export to:\n" + path);
        ASSERT_TRUE(QFileInfo::exists(path));

        // Queues the path that the harness's file chooser will return for the next open.
        a.dialogs->file_names.push_back(path);
        a.click("Import Sites");
        // The entry before the last one is the file chooser; the last one is the result message.
        EXPECT_EQ(a.dialogs->shown[a.dialogs->shown.size() - 2].what, "open");
        EXPECT_EQ(a.dialogs->last()->title, "Import Complete");
        EXPECT_EQ(a.dialogs->last()->message, "Imported 2 sites.");
        const Json stored = dir.read_json("data/config.json")["sites"];
        ASSERT_EQ(stored.size(), 4u);
        // Each imported copy equals its original field by field, so the round trip keeps every
        // value, including the booleans.
        EXPECT_EQ(stored[2], stored[0]);
        EXPECT_EQ(stored[3], stored[1]);
        EXPECT_EQ(stored[2]["backlink_verified"], true);
        EXPECT_EQ(stored[3]["backlink_verified"], false);
        EXPECT_EQ(a.tree()->topLevelItemCount(), 4);
    }
}

TEST(SiteFiles, CsvByteOrderMarkCapitalExtensionAndAliasHeader) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array()));
    // The header uses site_name, url and primary_anchor, which are read as name, signup_url and
    // anchor_text; "False" and "TRUE" are both read as booleans; the quoted "Beta, Two" keeps its
    // comma; lines end in CRLF.
    const QByteArray body =
        "site_name,url,primary_anchor,backlink_verified\r\n"
        "Alpha,https://alpha.test/join,Alpha Anchor,False\r\n"
        "\"Beta, Two\",https://beta.test/join,,TRUE\r\n";
    dir.write("in/plain.csv", body);
    // The same body with a UTF-8 byte order mark in front and an upper-case extension must import
    // the same two sites.
    dir.write("in/MARKED.CSV", "\xEF\xBB\xBF" + body);
    App a(dir);
    for (const char* file : {"in/plain.csv", "in/MARKED.CSV"}) {
        a.dialogs->file_names.push_back(dir.base() + "/" + file);
        a.click("Import Sites");
        EXPECT_EQ(a.dialogs->last()->message, "Imported 2 sites.") << file;
    }
    const Json stored = dir.read_json("data/config.json")["sites"];
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0]["name"], "Alpha");
    EXPECT_EQ(stored[0]["signup_url"], "https://alpha.test/join");
    EXPECT_EQ(stored[0]["anchor_text"], "Alpha Anchor");
    EXPECT_EQ(stored[0]["backlink_verified"], false);
    EXPECT_EQ(stored[1]["name"], "Beta, Two");
    EXPECT_EQ(stored[1]["backlink_verified"], true);
    EXPECT_EQ(stored[2], stored[0]);
    EXPECT_EQ(stored[3], stored[1]);
}

TEST(SiteFiles, RefusedImportsChangeNothing) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_sites(Json::array({Json{{"name", "Keep"}, {"signup_url", "k"}}})));
    dir.write("in/sites.txt", "Alpha | https://a.test | https://a.test/u\n");
    // An object is refused even though it has the fields of a single site.
    dir.write("in/map.json", R"({"name": "Not a list", "signup_url": "https://m.test"})");
    // Truncated JSON; the parser's wording is not fixed, so only the title and the kind of message
    // are checked.
    dir.write("in/broken.json", R"([{"name": "x"},)");
    App a(dir);
    const QByteArray before = dir.read("data/config.json");
    struct Case {
        QString file;
        QString message;  // empty: only the start of the text is known
    };
    const Case cases[] = {
        {dir.base() + "/in/sites.txt", "Only JSON and CSV site imports are supported."},
        {dir.base() + "/in/missing.csv", "File not found: " + dir.base() + "/in/missing.csv"},
        {dir.base() + "/in/map.json", "The JSON file must hold a list of sites."},
        {dir.base() + "/in/broken.json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        a.dialogs->file_names.push_back(c.file);
        a.click("Import Sites");
        ASSERT_NE(a.dialogs->last(), nullptr);
        EXPECT_EQ(a.dialogs->last()->title, "Import Failed");
        EXPECT_EQ(a.dialogs->last()->what, "notify:error");
        if (!c.message.isEmpty()) {
            EXPECT_EQ(a.dialogs->last()->message, c.message);
        }
        EXPECT_EQ(a.m().state().sites.size(), 1u);
        EXPECT_EQ(a.tree()->topLevelItemCount(), 1);
    }
    // The state file is byte for byte unchanged, so no refused import wrote to it.
    EXPECT_EQ(dir.read("data/config.json"), before);

    // Cancelling the chooser shows nothing more than the chooser.
    a.dialogs->shown.clear();
    a.click("Import Sites");
    // Only the chooser's own entry is recorded, with no import message after it.
    ASSERT_EQ(a.dialogs->shown.size(), 1u);
    EXPECT_EQ(a.dialogs->shown[0].what, "open");
    EXPECT_EQ(a.dialogs->shown[0].title, "Import Sites");
    EXPECT_EQ(a.m().state().sites.size(), 1u);
}

// Import does not skip repeats, unlike bulk add: importing the same file twice stores "A" twice.
TEST(SiteFiles, ImportingTwiceDoublesTheSites) {
    TempBase dir;
    dir.write_json("data/config.json", state_with_sites(Json::array()));
    dir.write_json("in/list.json",
                   Json::array({Json{{"name", "A"}, {"signup_url", "https://a.test"}}}));
    App a(dir);
    for (int i = 0; i < 2; ++i) {
        a.dialogs->file_names.push_back(dir.base() + "/in/list.json");
        a.click("Import Sites");
    }
    EXPECT_EQ(stored_names(dir), (QStringList{"A", "A"}));
}

TEST(SiteFiles, ExportWriteFailuresAreReportedAsErrors) {
    TempBase dir;
    dir.write_json("data/config.json",
                   state_with_sites(Json::array({Json{{"name", "S"}, {"signup_url", "s"}}})));
    App a(dir);
    // A file where each export folder should be: every write fails.
    for (const char* folder : {"data/exports/sites", "data/exports/profiles", "data/templates"}) {
        QDir(dir.base() + "/" + folder).removeRecursively();
        dir.write(folder, "in the way");
    }
    // Each export button must report "Export Failed" as an error, and the site list must stay as
    // it was.
    for (const char* label : {"Export CSV", "Export History", "Export JSON", "Export Setup CSV",
                              "Export Template Snapshot"}) {
        SCOPED_TRACE(label);
        a.click(label);
        ASSERT_NE(a.dialogs->last(), nullptr);
        EXPECT_EQ(a.dialogs->last()->what, "notify:error");
        EXPECT_EQ(a.dialogs->last()->title, "Export Failed");
    }
    EXPECT_EQ(a.m().state().sites.size(), 1u);
}
