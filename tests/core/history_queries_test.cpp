// The overview's reads of the history: per-day counts by each site's latest
// check, the period, the changes, and a site that was renamed.
#include "core/history_queries.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include "core/link_history.h"
#include "support/qt_printers.h"

using namespace quorvik;

namespace {

// Every check stores TARGET as its expected URL; the two blog pages belong to one site, and OTHER
// belongs to no site in the list built in SetUp.
const QString TARGET = "https://brand.test/";
const QString FORUM = "https://forum.test/u/brand";
const QString BLOG_POST = "https://blog.test/p/1";
const QString BLOG_USER = "https://blog.test/u/brand";
const QString WIKI = "https://wiki.test/brand";
const QString OTHER = "https://other.test/x";

// Milliseconds since the epoch at the given hour of a local day of the test month; the hour
// defaults to noon, and passing it lets two checks on one day be put in order, as the forum's
// 10:00 and 14:00 checks are.
qint64 at(int day, int hour = 12) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0)).toMSecsSinceEpoch();
}

// Builds a stored row for one page against the single TARGET URL: HTTP status 0 for an error and
// 200 otherwise, Verified only for Counts, and one anchor slot and one href slot, filled only when
// the health had links or is Hidden and left empty otherwise.
HistoryRow check(const QString& page, qint64 when, Health health, const QString& anchor = "Brand",
                 const QString& rels = {}) {
    HistoryRow r;
    r.page_key = page_key(page);
    r.page_url = page;
    r.final_url = page;
    r.expected = TARGET;
    r.checked_at_ms = when;
    r.health = health;
    r.http_status = health == Health::error ? 0 : 200;
    r.status = health == Health::counts ? "Verified" : "Needs Follow-Up";
    r.summary = health_text(health);
    r.weak_rels = rels;
    const bool linked = health_had_links(health) || health == Health::hidden;
    r.anchor_texts = {linked ? anchor : QString()};
    r.hrefs = {linked ? TARGET : QString()};
    return r;
}

// Value-initialises every part to zero and sets only the listed ones, so any part not named
// compares as 0.
PartCounts parts(std::initializer_list<std::pair<HealthPart, int>> values) {
    PartCounts p{};
    for (const auto& [part, n] : values) p[size_t(part)] = n;
    return p;
}

// Three passes over four sites: a forum profile that loses its link and
// gets it back, a blog with two pages, a wiki site renamed since (its name
// is no part of its history), and a site never checked.
class HistoryQueriesTest : public ::testing::Test {
  protected:
    // Each pass is appended first as its checks and then as a PassRow spanning them.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        history = std::make_unique<LinkHistory>(dir.filePath("h.sqlite"));
        // Day 1: forum, blog post and OTHER count, and the wiki is weak through nofollow with
        // anchor Brand.
        QList<HistoryRow> pass1 = {check(FORUM, at(1), Health::counts),
                                   check(BLOG_POST, at(1), Health::counts),
                                   check(WIKI, at(1), Health::weak, "Brand", "nofollow"),
                                   check(OTHER, at(1), Health::counts)};
        // Day 3: the forum loses its link, the blog's second page is first checked at 12:00 after
        // the first page at 11:00, the wiki's anchor changes, and OTHER loses its link.
        QList<HistoryRow> pass2 = {check(FORUM, at(3), Health::missing),
                                   check(BLOG_POST, at(3, 11), Health::counts),
                                   check(BLOG_USER, at(3, 12), Health::hidden),
                                   check(WIKI, at(3), Health::weak, "Brand Co", "nofollow"),
                                   check(OTHER, at(3), Health::missing)};
        // Day 6: the forum's Error comes first and its Counts check later that day; the blog's
        // second page and OTHER are not checked again.
        QList<HistoryRow> pass3 = {check(FORUM, at(6, 10), Health::error),
                                   check(FORUM, at(6, 14), Health::counts),
                                   check(BLOG_POST, at(6), Health::counts),
                                   check(WIKI, at(6), Health::counts, "Brand Co")};
        for (QList<HistoryRow>* pass : {&pass1, &pass2, &pass3}) {
            history->append(*pass);
            PassRow p;
            // The pass is taken to start one second before its first check, so pass_times for the
            // third pass gives at(6, 10) - 1000.
            p.started_at_ms = pass->first().checked_at_ms - 1000;
            p.ended_at_ms = pass->last().checked_at_ms;
            p.scope = "all";
            history->append_pass(p);
        }
        // The renamed wiki still matches its rows, so the name is not what ties a site to its
        // history; the last site's page has no rows at all.
        sites = {{"Forum", {FORUM}, TARGET},
                 {"Blog", {BLOG_POST, BLOG_USER}, TARGET},
                 {"Wiki (renamed)", {WIKI}, TARGET},
                 {"Never checked", {"https://new.test/"}, TARGET}};
    }

    QTemporaryDir dir;
    std::unique_ptr<LinkHistory> history;
    QList<HistorySite> sites;
};

TEST_F(HistoryQueriesTest, DailyCountsTakeEachSitesLatestCheckOnOrBeforeTheDay) {
    HistoryQueries q(history->db(), sites);
    const PartCounts none = parts({{HealthPart::not_checked, 4}});
    const PartCounts first =
        parts({{HealthPart::counts, 2}, {HealthPart::weak, 1}, {HealthPart::not_checked, 1}});
    // The blog's newest check that day is its second page's.
    const PartCounts second = parts({{HealthPart::missing, 1},
                                     {HealthPart::hidden, 1},
                                     {HealthPart::weak, 1},
                                     {HealthPart::not_checked, 1}});
    // The forum's Error at 10:00 is followed by Counts at 14:00.
    const PartCounts third = parts({{HealthPart::counts, 3}, {HealthPart::not_checked, 1}});
    // Eight days from the day before the first check: on that day all four sites are not checked;
    // days 1 and 2 give forum and blog Counts and the wiki Weak; days 3 to 5 use the day-3 checks;
    // days 6 and 7 use the day-6 ones.
    const std::vector<DayCounts> days = q.daily_counts(QDate(2026, 2, 28), QDate(2026, 3, 7));
    ASSERT_EQ(days.size(), 8u);
    const PartCounts expected[] = {none, first, first, second, second, second, third, third};
    for (size_t i = 0; i < days.size(); ++i) {
        EXPECT_EQ(days[i].day, QDate(2026, 2, 28).addDays(qint64(i)));
        EXPECT_EQ(days[i].parts, expected[i]) << "day " << i;
    }

    // A period that starts after the first checks carries their state in.
    const std::vector<DayCounts> later = q.daily_counts(QDate(2026, 3, 4), QDate(2026, 3, 5));
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].parts, second);
    EXPECT_EQ(later[1].parts, second);
    // Checks after the period's end do not leak into it.
    const std::vector<DayCounts> early = q.daily_counts(QDate(2026, 3, 1), QDate(2026, 3, 1));
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].parts, first);
    // first_day is the day of the earliest check of the listed sites.
    EXPECT_EQ(q.first_day(), QDate(2026, 3, 1));
}

TEST_F(HistoryQueriesTest, LatestIsTheNewestCheckOfAnyOfTheSitesPages) {
    HistoryQueries q(history->db(), sites);
    // One entry per site, in the order of sites.
    const std::vector<SiteHealth> latest = q.latest();
    ASSERT_EQ(latest.size(), 4u);
    EXPECT_EQ(latest[0].health, Health::counts);
    // The forum's latest check is the 14:00 Counts, not the 10:00 Error.
    EXPECT_EQ(latest[0].checked_at_ms, at(6, 14));
    EXPECT_EQ(latest[1].health, Health::counts);
    EXPECT_EQ(latest[2].health, Health::counts);
    EXPECT_FALSE(latest[3].checked);
    EXPECT_EQ(HistoryQueries::now_counts(latest),
              parts({{HealthPart::counts, 3}, {HealthPart::not_checked, 1}}));

    // A site whose expected URLs changed starts a history of its own.
    HistoryQueries moved(history->db(), {{"Forum", {FORUM}, "https://brand.test/new"}});
    EXPECT_FALSE(moved.latest()[0].checked);
    EXPECT_EQ(moved.first_day(), std::nullopt);
}

TEST_F(HistoryQueriesTest, ChangesListLostAndChangedLinksOfTheListedSitesInThePeriod) {
    HistoryQueries q(history->db(), sites);
    // OTHER's day-3 loss belongs to no listed site, the blog's second page had no earlier check to
    // lose from, and the forum's Error was no loss, so only the forum's loss and the wiki's anchor
    // change remain.
    const QList<ChangeRow> all = q.changes(QDate(2026, 3, 1), QDate(2026, 3, 31));
    // The other site's loss is no site of the queue's.
    ASSERT_EQ(all.size(), 2);
    // Finds the change of the site with that index in sites; each of the two sites has one change
    // here.
    const auto by_site = [&](int site) {
        return std::find_if(all.begin(), all.end(),
                            [site](const ChangeRow& r) { return r.site == site; });
    };
    const auto lost = by_site(0);
    ASSERT_NE(lost, all.end());
    EXPECT_EQ(lost->reason, "Link removed");
    EXPECT_EQ(lost->before, Health::counts);
    EXPECT_EQ(lost->after, Health::missing);
    EXPECT_EQ(lost->page_url, FORUM);
    const auto anchor = by_site(2);
    ASSERT_NE(anchor, all.end());
    EXPECT_EQ(anchor->reason, "Anchor changed from \"Brand\" to \"Brand Co\"");
    EXPECT_EQ(anchor->before, Health::weak);

    // Both changes happened on day 3, so a period must include day 3 to list them.
    EXPECT_TRUE(q.changes(QDate(2026, 3, 4), QDate(2026, 3, 31)).isEmpty());
    EXPECT_TRUE(q.changes(QDate(2026, 3, 1), QDate(2026, 3, 2)).isEmpty());
    EXPECT_EQ(q.changes(QDate(2026, 3, 3), QDate(2026, 3, 3)).size(), 2);

    // pass_times gives each pass's start time in the period; from day 4 on only the third pass
    // starts, one second before the forum's 10:00 check.
    EXPECT_EQ(q.pass_times(QDate(2026, 3, 1), QDate(2026, 3, 7)).size(), 3);
    EXPECT_EQ(q.pass_times(QDate(2026, 3, 4), QDate(2026, 3, 7)), QList<qint64>{at(6, 10) - 1000});
}

TEST_F(HistoryQueriesTest, LinksGiveEachCheckedPagesAnchorRelAndSeenDates) {
    HistoryQueries q(history->db(), sites);
    const QList<LinkRow> links = q.links();
    ASSERT_EQ(links.size(), 4);  // forum, two blog pages, wiki; the new site has none
    EXPECT_EQ(links[0].page_url, FORUM);
    EXPECT_EQ(links[0].anchor_text, "Brand");
    // With no weak rels stored, the rel reads as follow.
    EXPECT_EQ(links[0].rel, "follow");
    EXPECT_EQ(links[0].first_seen_ms, at(1));
    // Last seen is the forum's newest check with the link, after its day-3 loss.
    EXPECT_EQ(links[0].last_seen_ms, at(6, 14));
    EXPECT_EQ(links[2].site, 1);
    EXPECT_EQ(links[2].health, Health::hidden);
    // The blog's second page was only ever Hidden, which gives it no first-seen time.
    EXPECT_EQ(links[2].first_seen_ms, std::nullopt);
    EXPECT_EQ(links[3].site, 2);
    // Anchor and target come from the wiki's newest check.
    EXPECT_EQ(links[3].anchor_text, "Brand Co");
    EXPECT_EQ(links[3].target_url, TARGET);
}

TEST_F(HistoryQueriesTest, ReadsThroughAReadOnlyConnectionWhileTheWriterIsOpen) {
    // A second connection on the same file that can only read, while the writer from SetUp stays
    // open.
    SqliteDb reader = SqliteDb::read_only(dir.filePath("h.sqlite"));
    HistoryQueries q(reader, sites);
    EXPECT_EQ(HistoryQueries::now_counts(q.latest())[size_t(HealthPart::counts)], 3);
    // The writer goes on writing beside it.
    QList<HistoryRow> more = {check(FORUM, at(8), Health::missing)};
    history->append(more);
    // The reader sees the writer's new row on its next query.
    EXPECT_EQ(q.latest()[0].health, Health::missing);
    // Writing through the read-only connection throws SqliteError.
    EXPECT_THROW(reader.exec("DELETE FROM checks"), SqliteError);
}

TEST(ReportPeriod, TextsAndFirstDays) {
    // Periods of N days end on today and include it: 30d starts 29 days earlier and 90d 89 days
    // earlier; all starts at the given first day.
    const QDate today(2026, 3, 31);
    struct Case {
        const char* text;
        ReportPeriod period;
        QDate first;
    } cases[] = {{"30d", ReportPeriod::days30, QDate(2026, 3, 2)},
                 {"90d", ReportPeriod::days90, QDate(2026, 1, 1)},
                 {"12m", ReportPeriod::months12, QDate(2025, 4, 1)},
                 {"all", ReportPeriod::all, QDate(2024, 5, 6)}};
    for (const Case& c : cases) {
        EXPECT_EQ(report_period_from_text(c.text), c.period) << c.text;
        EXPECT_EQ(period_first_day(c.period, today, QDate(2024, 5, 6)), c.first) << c.text;
    }
    // With no first day given, the all period starts today.
    EXPECT_EQ(period_first_day(ReportPeriod::all, today, std::nullopt), today);
    // Texts other than the four listed are not periods.
    EXPECT_EQ(report_period_from_text("7d"), std::nullopt);
}

}  // namespace
