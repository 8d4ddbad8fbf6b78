#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "core/health.h"
#include "core/models.h"
#include "core/sqlite_db.h"

namespace quorvik {

// How the overview groups the health codes: Blocked and Error are one
// "Unconfirmed", and a site with no check yet is "Not checked". In the order
// they are stacked and listed.
enum class HealthPart { counts, weak, hidden, text_only, missing, unconfirmed, not_checked };
inline constexpr int HEALTH_PART_COUNT = 7;
inline constexpr std::array<HealthPart, HEALTH_PART_COUNT> HEALTH_PARTS = {
    HealthPart::counts,  HealthPart::weak,        HealthPart::hidden,     HealthPart::text_only,
    HealthPart::missing, HealthPart::unconfirmed, HealthPart::not_checked};
using PartCounts = std::array<int, HEALTH_PART_COUNT>;

QString health_part_name(HealthPart part);
HealthPart health_part(Health health);

// A site as the overview reads it: a queue entry with its current pages and
// expected URLs, so a renamed site keeps its history.
struct HistorySite {
    QString name;
    QStringList page_urls;
    QString expected;  // one URL a line, as the history stores it
};

// The pages a site's history is kept for: profile, backlink and signup URL.
QStringList history_pages(const BacklinkSite& site);
// The expected URLs as the history stores them: one a line, blanks left out.
QString history_expected(const QStringList& urls);
// The queue's sites, in order, with the brand's URLs where a site has none.
QList<HistorySite> history_sites(const std::vector<BacklinkSite>& sites, const Json& brand);

// A site's latest check, or none.
struct SiteHealth {
    bool checked = false;
    Health health = Health::none;
    QString status;
    QString summary;
    qint64 checked_at_ms = 0;
};

// The counts at the end of one day (local time).
struct DayCounts {
    QDate day;
    PartCounts parts{};
};

// A lost or changed link.
struct ChangeRow {
    qint64 checked_at_ms = 0;
    int site = 0;  // index into the sites given
    QString page_url;
    std::optional<Health> before;  // the page's check before it, if any
    Health after = Health::none;
    QString reason;
};

// One expected URL on one checked page of a site, as last seen.
struct LinkRow {
    int site = 0;
    QString page_url;
    QString target_url;
    QString anchor_text;
    QString rel;  // "follow", or the weak tokens ("nofollow ugc")
    Health health = Health::none;
    std::optional<qint64> first_seen_ms;
    std::optional<qint64> last_seen_ms;
};

// Reads the history for a list of sites, aggregated by SQLite; the sites
// are loaded once into a temporary table. Works on a read-only connection
// and on files of every schema (older ones only lack the indexes).
class HistoryQueries {
  public:
    HistoryQueries(SqliteDb& db, const QList<HistorySite>& sites);
    ~HistoryQueries();
    HistoryQueries(const HistoryQueries&) = delete;
    HistoryQueries& operator=(const HistoryQueries&) = delete;

    int site_count() const { return int(m_sites.size()); }
    const QList<HistorySite>& sites() const { return m_sites; }

    // Per site, in the order given: its latest check across its pages.
    std::vector<SiteHealth> latest();
    static PartCounts now_counts(const std::vector<SiteHealth>& latest);

    // The day of the sites' first check, if any.
    std::optional<QDate> first_day();
    // From `first` to `last` inclusive, one entry a day: each site counted by
    // its latest check on or before that day.
    std::vector<DayCounts> daily_counts(const QDate& first, const QDate& last);
    // Lost and change reasons checked from `first` to `last`, newest first.
    QList<ChangeRow> changes(const QDate& first, const QDate& last);
    // When passes started in the period, oldest first.
    QList<qint64> pass_times(const QDate& first, const QDate& last);
    // Every expected URL of every checked page, site by site.
    QList<LinkRow> links();

  private:
    SqliteDb& m_db;
    QList<HistorySite> m_sites;
};

// Local midnight that starts `day`, in ms since the epoch.
qint64 day_start_ms(const QDate& day);

// The periods of the overview and the report.
enum class ReportPeriod { days30, days90, months12, all };
// "30d", "90d", "12m", "all"; nothing for another text.
std::optional<ReportPeriod> report_period_from_text(const QString& text);
QString report_period_label(ReportPeriod period);  // "Last 90 days", ...
// The first day of the period ending `today`; for "all", `first_check`
// (today when there is none).
QDate period_first_day(ReportPeriod period, const QDate& today,
                       const std::optional<QDate>& first_check);

// What the overview and the report show for one period.
struct HistorySummary {
    ReportPeriod period = ReportPeriod::days90;
    QDate first;
    QDate last;
    std::vector<SiteHealth> latest;  // per site
    PartCounts now{};
    // Empty when the sites have no check at all.
    std::vector<DayCounts> days;
    QList<ChangeRow> changes;
    QList<qint64> passes;
};
HistorySummary summarize(HistoryQueries& queries, ReportPeriod period, const QDate& today);

}  // namespace quorvik
