// The check history: page keys, lost reasons, pruning, the writer thread,
// and damaged files.
#include "core/link_history.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/qt_printers.h"

using namespace quorvik;

namespace {

// A check of one forum page against one expected URL; checked_at_ms, anchors and the other fields
// keep their defaults, and the status is Verified only for Counts.
HistoryRow check(const QString& health, int http = 200) {
    HistoryRow r;
    r.page_key = page_key("https://forum.test/u/brand");
    r.page_url = "https://forum.test/u/brand";
    r.final_url = r.page_url;
    r.expected = "https://brand.test/";
    r.health = health_from_text(health);
    r.http_status = http;
    r.status = health == "Counts" ? "Verified" : "Needs Follow-Up";
    return r;
}

// Copies the row, lets the lambda change the copy and returns it, so a table entry can differ from
// check() in one field.
template <typename F>
HistoryRow with(HistoryRow r, F change) {
    change(r);
    return r;
}

}  // namespace

TEST(LinkHistory, PageKeyIgnoresCaseOfHostDefaultPortAndFragment) {
    const QString key = page_key("https://forum.test/u/brand?tab=about");
    // The key is 64 characters long, here as for any URL.
    EXPECT_EQ(key.size(), 64);
    // Scheme and host case, an explicit default port 443 and a fragment do not change the key.
    for (const char* same :
         {"HTTPS://Forum.TEST/u/brand?tab=about", "https://forum.test:443/u/brand?tab=about",
          "https://forum.test/u/brand?tab=about#links"})
        EXPECT_EQ(page_key(same), key) << same;
    // Query, path case, scheme and a non-default port each give another key.
    for (const char* other :
         {"https://forum.test/u/brand?tab=posts", "https://forum.test/u/Brand?tab=about",
          "http://forum.test/u/brand?tab=about", "https://forum.test:8443/u/brand?tab=about"})
        EXPECT_NE(page_key(other), key) << other;
}

TEST(LinkHistory, LostReasons) {
    const HistoryRow counts = check("Counts");
    const HistoryRow weak = with(check("Weak"), [](HistoryRow& r) { r.weak_rels = "ugc"; });
    // Each case gives the previous check or none, the current check and the reason expected: Page
    // gone with the status for 404 and 410, Redirected away when the final URL differs from the
    // page, Link removed for Missing or Text only, Became with the newly added rel for Weak, and
    // the Hidden causes; Blocked and Error give none whatever their status.
    const struct {
        const char* name;
        std::optional<HistoryRow> previous;
        HistoryRow current;
        QString reason;
    } cases[] = {
        {"first check", std::nullopt, check("Missing"), ""},
        {"never had the links", check("Missing"), check("Missing", 404), ""},
        {"still counts", counts, check("Counts"), ""},
        {"gone", counts, check("Missing", 404), "Page gone (404)"},
        {"gone for good", weak, check("Missing", 410), "Page gone (410)"},
        {"to another host", counts,
         with(check("Missing"), [](HistoryRow& r) { r.final_url = "https://spam.test/x"; }),
         "Redirected away to https://spam.test/x"},
        {"to the home page", counts,
         with(check("Missing"), [](HistoryRow& r) { r.final_url = "https://forum.test/"; }),
         "Redirected away to https://forum.test/"},
        {"removed", counts, check("Missing"), "Link removed"},
        {"only text left", counts, check("Text only"), "Link removed"},
        {"nofollow", counts, with(check("Weak"), [](HistoryRow& r) { r.weak_rels = "nofollow"; }),
         "Became nofollow"},
        {"sponsored added", weak,
         with(check("Weak"), [](HistoryRow& r) { r.weak_rels = "ugc sponsored"; }),
         "Became sponsored"},
        {"same weakness", weak, weak, ""},
        {"noindex", counts, with(check("Hidden"), [](HistoryRow& r) { r.noindex = true; }),
         "Became noindex"},
        {"canonical", counts,
         with(check("Hidden"), [](HistoryRow& r) { r.canonical = "https://forum.test/other"; }),
         "Canonical now https://forum.test/other"},
        {"robots", counts, with(check("Hidden"), [](HistoryRow& r) { r.robots_disallowed = true; }),
         "Blocked by robots.txt"},
        // We could not look: no loss, whatever the status.
        {"blocked", counts, check("Blocked", 403), ""},
        {"error", counts, check("Error", 500), ""},
        {"blocked 404 page", counts, check("Blocked", 404), ""},
    };
    // Only the reason text is compared; nothing is stored in this test.
    for (const auto& c : cases) EXPECT_EQ(lost_reason(c.previous, c.current), c.reason) << c.name;
}

// Two expected URLs, each with the anchor the page had for it ("" where none).
HistoryRow two(const QString& health, QStringList texts, QStringList hrefs,
               QStringList moved = {}) {
    HistoryRow r = check(health);
    r.expected = "https://brand.test/\nhttps://brand.test/docs";
    r.anchor_texts = std::move(texts);
    r.hrefs = std::move(hrefs);
    r.moved_to = std::move(moved);
    return r;
}

// Each case appends the Counts check before and then the current one to a new file, so the reasons
// come from append comparing the two. Reasons for several URLs are joined with a semicolon in the
// order of the expected URLs, white space around an anchor is no change, and a lost link leaves no
// change reason.
TEST(LinkHistory, LostAndChangeReasonsPerExpectedUrl) {
    const HistoryRow before = two("Counts", {"Brand", "Docs"}, {"https://brand.test/", "/docs"});
    const struct {
        const char* name;
        HistoryRow current;
        QString lost;
        QString change;
    } cases[] = {
        {"unchanged", before, "", ""},
        {"white space only", two("Counts", {"  Brand ", "Docs"}, {"https://brand.test/", "/docs"}),
         "", ""},
        {"anchor changed",
         two("Counts", {"Cheap plumbing", "Docs"}, {"https://brand.test/", "/docs"}), "",
         "Anchor changed from \"Brand\" to \"Cheap plumbing\""},
        {"both changed", two("Counts", {"A", "B"}, {"https://brand.test/", "/docs"}), "",
         "Anchor changed from \"Brand\" to \"A\"; Anchor changed from \"Docs\" to \"B\""},
        {"moved on the same host",
         two("Missing", {"Brand", ""}, {"https://brand.test/", ""},
             {"", "https://www.brand.test/other"}),
         "Now links to https://www.brand.test/other", ""},
        {"removed", two("Missing", {"Brand", ""}, {"https://brand.test/", ""}, {"", ""}),
         "Link removed", ""},
        // The page names where it links instead only for a URL of the same
        // host that is no other expected URL; the analysis leaves it empty.
        {"moved to the other expected URL", two("Missing", {"", "Docs"}, {"", "/docs"}, {"", ""}),
         "Link removed", ""},
        {"one moved, one removed",
         two("Missing", {"", ""}, {"", ""}, {"", "https://brand.test/new"}),
         "Link removed; Now links to https://brand.test/new", ""},
        {"a loss wins over a changed anchor",
         two("Missing", {"Other", ""}, {"https://brand.test/", ""}, {"", ""}), "Link removed", ""},
    };
    for (const auto& c : cases) {
        // A new file per case, so no case's rows become the previous check of another case.
        QTemporaryDir dir;
        LinkHistory history(dir.path() + "/h.sqlite");
        QList<HistoryRow> rows = {before, c.current};
        // The earlier row keeps its default time and this one is later, so it is judged against
        // the first.
        rows[1].checked_at_ms = 1;
        // append returns how many rows it gave a lost reason, here one exactly when a loss is
        // expected.
        EXPECT_EQ(history.append(rows), c.lost.isEmpty() ? 0 : 1) << c.name;
        EXPECT_EQ(rows[1].lost_reason, c.lost) << c.name;
        EXPECT_EQ(rows[1].change_reason, c.change) << c.name;
        // Stored as they were judged, with the anchors of the check.
        const HistoryRow back = history.rows(rows[1].page_key, rows[1].expected, 1).first();
        EXPECT_EQ(back.change_reason, c.change) << c.name;
        EXPECT_EQ(back.anchor_texts, c.current.anchor_texts) << c.name;
        EXPECT_EQ(back.hrefs, c.current.hrefs) << c.name;
    }
}

// Blocked and Error checks confirm nothing, so the next Missing is compared with the Counts before
// them.
TEST(LinkHistory, UnconfirmedChecksLeaveThePreviousStateStanding) {
    QTemporaryDir dir;
    LinkHistory history(dir.path() + "/h.sqlite");
    QList<HistoryRow> rows = {
        check("Counts"),  check("Blocked", 403), check("Error", 0),
        check("Missing"),  // compared with the Counts before the unconfirmed ones
        check("Missing"),  // lost once, not again
        check("Counts"),
    };
    // Times 1000 to 6000 in list order.
    for (qsizetype i = 0; i < rows.size(); ++i) rows[i].checked_at_ms = 1000 * (i + 1);
    // Only the first Missing is a loss: the second follows a Missing, and the final Counts is no
    // loss.
    EXPECT_EQ(history.append(rows), 1);
    const QList<HistoryRow> stored = history.rows(rows[0].page_key, rows[0].expected);
    ASSERT_EQ(stored.size(), 6);
    QStringList reasons;
    // rows gives newest first; prepending puts the reasons back in check order.
    for (const HistoryRow& r : stored) reasons.prepend(r.lost_reason);
    EXPECT_EQ(reasons, QStringList({"", "", "", "Link removed", "", ""}));
    EXPECT_EQ(stored[0].health, Health::counts);  // newest first
    // seen gives the first and last times the links were seen, here the two Counts checks.
    const auto [first, last] = history.seen(rows[0].page_key, rows[0].expected);
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(last, 6000);
    // Another set of expected URLs on the same page is another history.
    EXPECT_TRUE(history.rows(rows[0].page_key, "https://other.test/").isEmpty());
    EXPECT_EQ(history.seen(rows[0].page_key, "https://other.test/").first, std::nullopt);
}

// 430 checks of one page, Counts for the first 100 at times 1000 to 1099 and Missing after, plus
// one check of another page.
TEST(LinkHistory, KeepsTheNewest400RowsOfAPageAndWhenTheLinksWereFirstSeen) {
    QTemporaryDir dir;
    LinkHistory history(dir.path() + "/h.sqlite");
    QList<HistoryRow> rows;
    for (int i = 0; i < 430; ++i)
        rows.append(with(check(i < 100 ? "Counts" : "Missing"),
                         [i](HistoryRow& r) { r.checked_at_ms = 1000 + i; }));
    rows.append(with(check("Counts"), [](HistoryRow& r) {
        r.page_key = page_key("https://other.test/");
        r.checked_at_ms = 0;
    }));
    history.append(rows);
    const QList<HistoryRow> kept = history.rows(rows[0].page_key, rows[0].expected);
    // Only the newest 400 remain, so the oldest 30, times 1000 to 1029, are pruned.
    ASSERT_EQ(kept.size(), 400);
    EXPECT_EQ(kept.first().checked_at_ms, 1429);
    EXPECT_EQ(kept.last().checked_at_ms, 1030);
    // The limit is per page, so the other page's single row stays though it is older than all of
    // them.
    EXPECT_EQ(history.rows(page_key("https://other.test/"), rows[0].expected).size(), 1);
    // The first check went with the pruning; when the links were seen did not.
    const auto [first, last] = history.seen(rows[0].page_key, rows[0].expected);
    EXPECT_EQ(first, 1000);
    // First seen is kept apart from the rows, so it stays at 1000 though that row is gone; last
    // seen is the last Counts check.
    EXPECT_EQ(last, 1099);
}

TEST(LinkHistory, DamagedFileIsSetAsideWithItsSideFiles) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/link_history.sqlite";
    // Returns empty text when nothing is set aside; the second argument becomes part of the new
    // name.
    EXPECT_EQ(set_aside_damaged_history(path, "x"), "");  // none yet: nothing to do
    {
        LinkHistory history(path);
        QList<HistoryRow> rows = {check("Counts")};
        history.append(rows);
    }
    // A file that opens as a history is left where it is.
    EXPECT_EQ(set_aside_damaged_history(path, "x"), "");  // sound: kept
    EXPECT_TRUE(QFile::exists(path));

    // Garbage over the pages, as a crashed disk would leave it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Overwrites the whole file with one repeated byte and adds a side file beside it, so the file
    // no longer reads as a database.
    const qint64 size = file.size();
    file.seek(0);
    file.write(QByteArray(size, '\x5A'));
    file.close();
    QFile wal(path + "-wal");
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    wal.write("side");
    wal.close();
    // The file and its side file are renamed with .damaged- and the stamp placed before any
    // side-file suffix, and the notice names the new path.
    const QString notice = set_aside_damaged_history(path, "20260101-120000");
    EXPECT_TRUE(notice.contains(path + ".damaged-20260101-120000")) << notice.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(path + ".damaged-20260101-120000"));
    EXPECT_TRUE(QFile::exists(path + ".damaged-20260101-120000-wal"));
    // A fresh one opens in its place.
    LinkHistory fresh(path);
    EXPECT_TRUE(fresh.rows(check("Counts").page_key, check("Counts").expected).isEmpty());
}

// A file of the first version, as it was written before rows carried their
// source: it opens, keeps its rows (read as plain fetches) and takes new ones.
TEST(LinkHistory, AVersionOneFileOpensAndKeepsItsRows) {
    // Builds the first version's table by hand, with no source, change reason or anchor columns,
    // and one Counts row at time 5.
    QTemporaryDir dir;
    const QString path = dir.path() + "/link_history.sqlite";
    const HistoryRow old = check("Counts");
    {
        SqliteDb db(path);
        db.exec(
            "CREATE TABLE checks ("
            " id INTEGER PRIMARY KEY, page_key TEXT NOT NULL, checked_at INTEGER NOT NULL,"
            " page_url TEXT NOT NULL, expected TEXT NOT NULL, status TEXT NOT NULL,"
            " health TEXT NOT NULL, http_status INTEGER NOT NULL, final_url TEXT NOT NULL,"
            " summary TEXT NOT NULL, lost_reason TEXT NOT NULL, weak_rels TEXT NOT NULL,"
            " noindex INTEGER NOT NULL, canonical TEXT NOT NULL,"
            " robots_disallowed INTEGER NOT NULL);"
            "CREATE INDEX checks_by_page ON checks(page_key, expected, id);"
            "PRAGMA user_version=1;");
        db.prepare(
              "INSERT INTO checks (page_key, checked_at, page_url, expected, status, health, "
              "http_status, final_url, summary, lost_reason, weak_rels, noindex, canonical, "
              "robots_disallowed) VALUES (?1, 5, ?2, ?3, 'Verified', 'Counts', 200, ?2, "
              "'Counts, 1/1 links', '', '', 0, '', 0)")
            .bind(1, old.page_key)
            .bind(2, old.page_url)
            .bind(3, old.expected)
            .step();
    }
    // An older user_version is upgraded, not set aside.
    EXPECT_EQ(set_aside_damaged_history(path, "x"), "");  // an older version is no damage

    LinkHistory history(path);
    // Opening moves the file up to the current schema version.
    EXPECT_EQ(history.db().user_version(), LinkHistory::SCHEMA_VERSION);
    QList<HistoryRow> rows = {with(check("Missing"), [](HistoryRow& r) {
        r.checked_at_ms = 6;
        r.source = "browser";
    })};
    // The new row at time 6 gets its lost reason from the old row at time 5.
    history.append(rows);
    const QList<HistoryRow> back = history.rows(old.page_key, old.expected);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1].summary, "Counts, 1/1 links");
    // Rows from before the source column read as http.
    EXPECT_EQ(back[1].source, "http");
    EXPECT_EQ(back[0].source, "browser");
    EXPECT_EQ(back[0].lost_reason, "Link removed");                // compared with the old row
    // The first-seen time is taken from the old rows, as the file held no seen times of its own.
    EXPECT_EQ(history.seen(old.page_key, old.expected).first, 5);  // taken over from the rows
}

// A file of the second version, with rows of several pages: every row stays,
// when the links were seen is taken over, and passes start empty.
TEST(LinkHistory, AVersionTwoFileKeepsEveryRowAndItsFirstSeen) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/link_history.sqlite";
    {
        LinkHistory history(path);  // built as version 3, then taken back to 2
        QList<HistoryRow> rows;
        // Twelve checks at times 100 to 111: even i on the forum page and odd i on another page,
        // Missing where i is a multiple of 3 and Counts otherwise.
        for (int i = 0; i < 12; ++i)
            rows.append(with(check(i % 3 ? "Counts" : "Missing"), [i](HistoryRow& r) {
                r.checked_at_ms = 100 + i;
                if (i % 2) r.page_key = page_key("https://b.test/");
            }));
        history.append(rows);
        SqliteDb& db = history.db();
        // Drops what the later version added, so the file looks like version 2.
        db.exec(
            "DROP INDEX checks_by_time; DROP INDEX checks_changed;"
            "DROP TABLE passes; DROP TABLE seen; ALTER TABLE checks DROP COLUMN change_reason;"
            "ALTER TABLE checks DROP COLUMN anchor_texts; ALTER TABLE checks DROP COLUMN hrefs;"
            "PRAGMA user_version=2;");
    }
    LinkHistory history(path);
    EXPECT_EQ(history.db().user_version(), LinkHistory::SCHEMA_VERSION);
    // Reopening creates both indexes again.
    SqliteDb::Statement indexes = history.db().prepare(
        "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('checks_by_time', 'checks_changed')");
    ASSERT_TRUE(indexes.step());
    EXPECT_EQ(indexes.integer(0), 2);
    const HistoryRow a = check("Counts");
    // Every row is kept, six per page.
    EXPECT_EQ(history.rows(a.page_key, a.expected).size(), 6);
    EXPECT_EQ(history.rows(page_key("https://b.test/"), a.expected).size(), 6);
    // Page a: checks 100, 102, ... 110; Counts where i % 3 != 0: 102, 104, 108, 110.
    EXPECT_EQ(history.seen(a.page_key, a.expected),
              std::make_pair(std::optional<qint64>(102), std::optional<qint64>(110)));
    // Page b's checks are 101, 103 and on to 111; 101 is Counts because 1 is no multiple of 3.
    EXPECT_EQ(history.seen(page_key("https://b.test/"), a.expected).first, 101);
    // Version 2 had no passes, so the passes table starts empty after the upgrade.
    EXPECT_TRUE(history.passes().isEmpty());
    EXPECT_EQ(history.last_complete_pass(), std::nullopt);
    // Old rows have no anchors: a new check reads no anchor change from them.
    QList<HistoryRow> more = {with(check("Counts"), [](HistoryRow& r) {
        r.anchor_texts = {"Brand"};
        r.hrefs = {"https://brand.test/"};
    })};
    history.append(more);
    // The newest old row has no anchors, so a check with anchors gives no change reason.
    EXPECT_EQ(more[0].change_reason, "");
}

TEST(LinkHistory, PassesAndTheLastCompleteOne) {
    QTemporaryDir dir;
    LinkHistory history(dir.path() + "/h.sqlite");
    // Each pass lasts 10 ms and reports 3 sites and 2 pages.
    auto pass = [](qint64 at, QString scope, bool stopped) {
        PassRow p;
        p.started_at_ms = at;
        p.ended_at_ms = at + 10;
        p.started_by = "window";
        p.scope = std::move(scope);
        p.sites = 3;
        p.pages = 2;
        p.stopped = stopped;
        return p;
    };
    history.append_pass(pass(1, "all", false));
    history.append_pass(pass(2, "all", true));        // stopped: not complete
    history.append_pass(pass(3, "selected", false));  // one site: not complete
    history.append_pass(pass(4, "after run", false));
    // The last complete pass is the newest with scope all that was not stopped; here that is the
    // first, ending at 11.
    const auto last = history.last_complete_pass();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->started_at_ms, 1);
    EXPECT_EQ(last->ended_at_ms, 11);
    EXPECT_EQ(last->pages, 2);
    const QList<PassRow> all = history.passes();
    ASSERT_EQ(all.size(), 4);
    // passes lists newest first, so all[2] is the stopped pass started at 2.
    EXPECT_EQ(all.first().scope, "after run");  // newest first
    EXPECT_TRUE(all[2].stopped);
}

// A file of a newer version is neither read nor written over.
TEST(LinkHistory, ANewerFileIsRefusedAndKept) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/link_history.sqlite";
    {
        SqliteDb db(path);
        // A table with a user_version above the current schema version.
        db.exec("CREATE TABLE checks (id INTEGER PRIMARY KEY); PRAGMA user_version=99;");
    }
    // A newer version is not treated as damage, so the file is not renamed.
    EXPECT_EQ(set_aside_damaged_history(path, "x"), "");
    // Opening it as a history throws instead of reading or upgrading it.
    EXPECT_THROW(LinkHistory{path}, SqliteError);
    SqliteDb db(path, false);
    // The file is still there with its version unchanged.
    EXPECT_EQ(db.user_version(), 99);
}
