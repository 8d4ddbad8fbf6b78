/*
 * Builds the overview and report from the link history. The constructor writes the sites once into
 * temporary tables, and each query joins those tables with `checks` on page key and exact expected
 * text. Every query reads temp.overview_pages, so a HistoryQueries must exist before any query
 * runs, and it drops its tables when destroyed. summarize calls first_day, latest, daily_counts,
 * changes and pass_times in turn, and skips the per-day parts when no site has a check. Site
 * numbers in every result are indexes into the list given to the constructor.
 */
#include "core/history_queries.h"

#include <QDateTime>
#include <algorithm>

#include "core/link_history.h"

namespace quorvik {

namespace {

// The local day of a check as a Julian day number (QDate's own count).
constexpr const char* DAY_OF_CHECK =
    "CAST(julianday(c.checked_at / 1000.0, 'unixepoch', 'localtime') + 0.5 AS INTEGER)";

// A row in the schema catalogue means the table exists. Files older than the passes table lack it,
// and the connection may be read-only, so the table is looked for rather than created.
bool has_table(SqliteDb& db, const char* name) {
    SqliteDb::Statement s =
        db.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
    s.bind(1, QString::fromLatin1(name));
    return s.step();
}

}  // namespace

// Unconfirmed and Not checked are overview labels only: no stored health text reads back as
// either.
QString health_part_name(HealthPart part) {
    switch (part) {
        case HealthPart::counts:
            return QStringLiteral("Counts");
        case HealthPart::weak:
            return QStringLiteral("Weak");
        case HealthPart::hidden:
            return QStringLiteral("Hidden");
        case HealthPart::text_only:
            return QStringLiteral("Text only");
        case HealthPart::missing:
            return QStringLiteral("Missing");
        case HealthPart::unconfirmed:
            return QStringLiteral("Unconfirmed");
        case HealthPart::not_checked:
            return QStringLiteral("Not checked");
    }
    return {};
}

// Blocked and Error both become unconfirmed. None counts as not checked, and so does a stored text
// that health_from_text could not read.
HealthPart health_part(Health health) {
    switch (health) {
        case Health::counts:
            return HealthPart::counts;
        case Health::weak:
            return HealthPart::weak;
        case Health::hidden:
            return HealthPart::hidden;
        case Health::text_only:
            return HealthPart::text_only;
        case Health::missing:
            return HealthPart::missing;
        case Health::blocked:
        case Health::error:
            return HealthPart::unconfirmed;
        case Health::none:
            break;
    }
    return HealthPart::not_checked;
}

// Empty URLs and exact repeats are left out, so a backlink URL equal to the profile URL gives one
// page. URLs are compared as given, not by page_key.
QStringList history_pages(const BacklinkSite& site) {
    QStringList pages;
    for (const std::string& url : {site.profile_url, site.backlink_url, site.signup_url})
        if (!url.empty() && !pages.contains(qs(url))) pages.append(qs(url));
    return pages;
}

// Blank lines are dropped, but the lines kept are not trimmed. The queries compare this text with
// the stored `expected` column exactly, so any difference in order or spacing finds no history.
QString history_expected(const QStringList& urls) {
    QStringList out;
    for (const QString& url : urls)
        if (!url.trimmed().isEmpty()) out.append(url);
    return out.join('\n');
}

// Position i in the result is the site number that every query reports.
QList<HistorySite> history_sites(const std::vector<BacklinkSite>& sites, const Json& brand) {
    QList<HistorySite> out;
    out.reserve(qsizetype(sites.size()));
    for (const BacklinkSite& site : sites) {
        QStringList expected;
        for (const std::string& url : site.all_target_urls(brand)) expected.append(qs(url));
        out.append({qs(site.name), history_pages(site), history_expected(expected)});
    }
    return out;
}

// startOfDay gives the first valid local moment of the day, even where a clock change skips
// midnight.
qint64 day_start_ms(const QDate& day) {
    return day.startOfDay().toMSecsSinceEpoch();
}

std::optional<ReportPeriod> report_period_from_text(const QString& text) {
    if (text == "30d") return ReportPeriod::days30;
    if (text == "90d") return ReportPeriod::days90;
    if (text == "12m") return ReportPeriod::months12;
    if (text == "all") return ReportPeriod::all;
    return std::nullopt;
}

QString report_period_label(ReportPeriod period) {
    switch (period) {
        case ReportPeriod::days30:
            return QStringLiteral("Last 30 days");
        case ReportPeriod::days90:
            return QStringLiteral("Last 90 days");
        case ReportPeriod::months12:
            return QStringLiteral("Last 12 months");
        case ReportPeriod::all:
            return QStringLiteral("All time");
    }
    return {};
}

// Periods include today: 30 days is today and the 29 before it. For all time, a first check dated
// after today, as after a clock change, is clamped to today.
QDate period_first_day(ReportPeriod period, const QDate& today,
                       const std::optional<QDate>& first_check) {
    switch (period) {
        case ReportPeriod::days30:
            return today.addDays(-29);
        case ReportPeriod::days90:
            return today.addDays(-89);
        case ReportPeriod::months12:
            return today.addMonths(-12).addDays(1);
        case ReportPeriod::all:
            break;
    }
    return first_check && *first_check < today ? *first_check : today;
}

// Tables left by an earlier instance on this connection are dropped first. Then each site page
// gets one row, holding the site's index and its shared expected text.
HistoryQueries::HistoryQueries(SqliteDb& db, const QList<HistorySite>& sites)
    : m_db(db), m_sites(sites) {
    // The temporary schema is the connection's own, writable on a read-only
    // file; the windows over every check sort and buffer in memory.
    m_db.exec(
        "PRAGMA temp_store=MEMORY;"
        "PRAGMA cache_size=-32768;"
        "DROP TABLE IF EXISTS temp.overview_pages;"
        "DROP TABLE IF EXISTS temp.overview_single;"
        "CREATE TEMP TABLE overview_pages (site INTEGER NOT NULL, page_key TEXT NOT NULL,"
        " expected TEXT NOT NULL, page_url TEXT NOT NULL);");
    SqliteTransaction t(m_db);
    SqliteDb::Statement insert = m_db.prepare(
        "INSERT INTO temp.overview_pages (site, page_key, expected, page_url) "
        "VALUES (?1, ?2, ?3, ?4)");
    // A site with no pages writes no row, so every query skips it and it stays Not checked.
    for (qsizetype i = 0; i < m_sites.size(); ++i) {
        for (const QString& url : m_sites[i].page_urls) {
            insert.bind(1, int64_t(i))
                .bind(2, page_key(url))
                .bind(3, m_sites[i].expected)
                .bind(4, url);
            insert.step();
            insert.reset();
        }
    }
    // The index is built after the inserts and serves every lookup by page key and expected text.
    // In the grouped insert, MIN only picks the values of each site's single row.
    m_db.exec(
        "CREATE INDEX temp.overview_pages_by_key ON overview_pages(page_key, expected);"
        // Sites of one page, by site: their checks come out of the index in
        // the order the per-day counts read them.
        "CREATE TEMP TABLE overview_single (site INTEGER PRIMARY KEY, page_key TEXT NOT NULL,"
        " expected TEXT NOT NULL);"
        "INSERT INTO temp.overview_single SELECT site, MIN(page_key), MIN(expected)"
        " FROM temp.overview_pages GROUP BY site HAVING COUNT(*) = 1;");
    t.commit();
}

// SqliteError is caught because a destructor must not throw.
HistoryQueries::~HistoryQueries() {
    try {
        m_db.exec(
            "DROP TABLE IF EXISTS temp.overview_pages; DROP TABLE IF EXISTS temp.overview_single");
    } catch (const SqliteError&) {
        // the connection goes with its temporary tables anyway
    }
}

// Each page's newest row by id comes from one indexed lookup. Across a site's pages, the latest
// checked_at wins.
std::vector<SiteHealth> HistoryQueries::latest() {
    std::vector<SiteHealth> out(size_t(m_sites.size()));
    std::vector<int64_t> ids(out.size(), 0);
    // One seek a page for its newest row; the newest of a site's pages wins.
    SqliteDb::Statement s = m_db.prepare(
        "SELECT p.site, c.health, c.status, c.summary, c.checked_at, c.id "
        "FROM temp.overview_pages p JOIN checks c ON c.id = (SELECT x.id FROM checks x "
        "WHERE x.page_key=p.page_key AND x.expected=p.expected ORDER BY x.id DESC LIMIT 1)");
    while (s.step()) {
        const auto site = size_t(s.integer(0));
        const int64_t at = s.integer(4);
        const int64_t id = s.integer(5);
        SiteHealth& h = out[site];
        // On equal times the higher id wins: two pages checked at 100 with ids 7 and 9 keep id 9,
        // whichever arrives first.
        if (h.checked && (at < h.checked_at_ms || (at == h.checked_at_ms && id < ids[site])))
            continue;
        h.checked = true;
        h.health = health_from_text(s.text(1));
        h.status = s.text(2);
        h.summary = s.text(3);
        h.checked_at_ms = at;
        ids[site] = id;
    }
    return out;
}

PartCounts HistoryQueries::now_counts(const std::vector<SiteHealth>& latest) {
    // Each site adds exactly one, so the parts always sum to the site count.
    PartCounts counts{};
    for (const SiteHealth& h : latest)
        ++counts[size_t(h.checked ? health_part(h.health) : HealthPart::not_checked)];
    return counts;
}

std::optional<QDate> HistoryQueries::first_day() {
    // The inner MIN is each page's first check and the outer MIN the earliest of them. The result
    // is NULL when no page has a row.
    SqliteDb::Statement s = m_db.prepare(
        "SELECT MIN((SELECT MIN(c.checked_at) FROM checks c WHERE c.page_key=p.page_key AND "
        "c.expected=p.expected)) FROM temp.overview_pages p");
    if (!s.step() || s.is_null(0)) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(s.integer(0)).toLocalTime().date();
}

std::vector<DayCounts> HistoryQueries::daily_counts(const QDate& first, const QDate& last) {
    std::vector<DayCounts> out;
    if (!first.isValid() || !last.isValid() || last < first) return out;
    // Only the checks where a site's health moved leave the database, with
    // their day: the counts at a day's end are the sum of the moves up to
    // it, since moves within a day cancel out. A site of one page is read in
    // the order of the index, with nothing to sort; a site of several pages
    // sorts its pages' checks into one line.
    struct Move {
        int64_t day;
        QString health;
        std::optional<QString> before;
        int n;
    };
    std::vector<Move> moves;
    // Single-page sites are read first, then multi-page sites minus the singles, so no site is
    // read twice. The second string ends in WHERE or AND so that the time bound can follow either
    // one.
    const std::pair<const char*, const char*> site_kinds[] = {
        {"temp.overview_single p", "WHERE"},
        {"temp.overview_pages p",
         "WHERE p.site NOT IN (SELECT site FROM temp.overview_single) AND"}};
    for (const auto& [sites, where] : site_kinds) {
        // LAG gives the site's previous health across all its pages, and only first checks and
        // real changes are kept. There is no lower bound, so moves before `first` build the counts
        // that the first day starts from.
        SqliteDb::Statement s = m_db.prepare(
            (QString("WITH moves AS (SELECT c.checked_at AS at, c.health AS health,"
                     " LAG(c.health) OVER (PARTITION BY p.site ORDER BY c.checked_at) AS before"
                     " FROM %1 JOIN checks c ON c.page_key=p.page_key AND c.expected=p.expected"
                     " %2 c.checked_at < ?1)"
                     " SELECT %3 AS day, health, before, COUNT(*) FROM moves"
                     " WHERE before IS NULL OR before <> health GROUP BY day, health, before")
                 .arg(sites, where, QString(DAY_OF_CHECK).replace("c.checked_at", "at")))
                .toUtf8());
        s.bind(1, day_start_ms(last.addDays(1)));
        while (s.step())
            moves.push_back({s.integer(0), s.text(1),
                             s.is_null(2) ? std::nullopt : std::optional(s.text(2)),
                             int(s.integer(3))});
    }
    // Only day order matters, because the moves within a day add up in any order: Counts to
    // Missing and back again in one day nets zero.
    std::sort(moves.begin(), moves.end(),
              [](const Move& a, const Move& b) { return a.day < b.day; });
    PartCounts counts{};
    counts[size_t(HealthPart::not_checked)] = int(m_sites.size());
    out.reserve(size_t(first.daysTo(last) + 1));
    QDate day = first;
    // A day is pushed only after all its moves are applied. Moves before `first` push nothing,
    // because `day` already starts past them.
    auto emit_until = [&](qint64 julian) {  // days before `julian` are complete
        for (; day <= last && day.toJulianDay() < julian; day = day.addDays(1))
            out.push_back({day, counts});
    };
    for (const Move& m : moves) {
        emit_until(m.day);
        counts[size_t(health_part(health_from_text(m.health)))] += m.n;
        // A site's first check takes it out of Not checked.
        counts[size_t(m.before ? health_part(health_from_text(*m.before))
                               : HealthPart::not_checked)] -= m.n;
    }
    // Flushes the remaining days through `last`, giving one entry a day: 30 entries for a 30-day
    // period.
    emit_until(last.toJulianDay() + 1);
    return out;
}

// Rows run from the start of `first` to the start of the day after `last`. `before` is the page's
// previous row by id, of any health, including Blocked and Error. The lost reason is shown in
// preference to the change reason.
QList<ChangeRow> HistoryQueries::changes(const QDate& first, const QDate& last) {
    // The condition repeats the partial index's own, so that it is used.
    SqliteDb::Statement s = m_db.prepare(
        "SELECT c.checked_at, p.site, c.page_url, c.health, c.lost_reason, c.change_reason,"
        " (SELECT b.health FROM checks b WHERE b.page_key=c.page_key AND b.expected=c.expected"
        "  AND b.id < c.id ORDER BY b.id DESC LIMIT 1) "
        "FROM checks c JOIN temp.overview_pages p"
        " ON p.page_key=c.page_key AND p.expected=c.expected "
        "WHERE (c.lost_reason<>'' OR c.change_reason<>'') AND c.checked_at >= ?1"
        " AND c.checked_at < ?2 ORDER BY c.checked_at DESC, c.id DESC");
    s.bind(1, day_start_ms(first)).bind(2, day_start_ms(last.addDays(1)));
    QList<ChangeRow> out;
    while (s.step()) {
        ChangeRow r;
        r.checked_at_ms = s.integer(0);
        r.site = int(s.integer(1));
        r.page_url = s.text(2);
        r.after = health_from_text(s.text(3));
        r.reason = s.text(4).isEmpty() ? s.text(5) : s.text(4);
        if (!s.is_null(6)) r.before = health_from_text(s.text(6));
        out.append(r);
    }
    return out;
}

QList<qint64> HistoryQueries::pass_times(const QDate& first, const QDate& last) {
    QList<qint64> out;
    // A file with no passes table gives no pass times.
    if (!has_table(m_db, "passes")) return out;
    SqliteDb::Statement s = m_db.prepare(
        "SELECT started_at FROM passes WHERE started_at >= ?1 AND started_at < ?2 "
        "ORDER BY started_at");
    s.bind(1, day_start_ms(first)).bind(2, day_start_ms(last.addDays(1)));
    while (s.step()) out.append(s.integer(0));
    return out;
}

QList<LinkRow> HistoryQueries::links() {
    // Files older than the anchors and first seen read as having none.
    const bool anchors = m_db.user_version() >= 3;
    const QString first =
        "(SELECT MIN(checked_at) FROM checks WHERE page_key=p.page_key AND "
        "expected=p.expected AND health IN ('Counts', 'Weak'))";
    // The second subquery is the first with MAX. In `seen` below, SQLite's MIN and MAX with
    // several arguments return NULL if any argument is NULL, hence the COALESCE pairs: rows first
    // seen at 500 and a seen row at 200 give 200.
    const QString last = QString(first).replace("MIN(", "MAX(");
    // What the rows say, widened by what pruned rows said.
    const QString seen = anchors
                             ? QString(
                                   "MIN(COALESCE(%1, s.first_seen), COALESCE(s.first_seen, %1)), "
                                   "MAX(COALESCE(%2, s.last_seen), COALESCE(s.last_seen, %2))")
                                   .arg(first, last)
                             : first + ", " + last;
    // Columns 6 and 7 come from `seen`. Ordering by rowid keeps a site's pages in the order they
    // were inserted.
    SqliteDb::Statement s = m_db.prepare(
        (QString("SELECT p.site, c.page_url, c.expected, %1, c.weak_rels, c.health, %2 "
                 "FROM temp.overview_pages p JOIN checks c ON c.id = (SELECT x.id FROM checks x "
                 "WHERE x.page_key=p.page_key AND x.expected=p.expected ORDER BY x.id DESC "
                 "LIMIT 1) %3 ORDER BY p.site, p.rowid")
             .arg(QString(anchors ? "c.anchor_texts" : "''"), seen,
                  QString(anchors ? "LEFT JOIN seen s ON s.page_key=p.page_key AND "
                                    "s.expected=p.expected"
                                  : ""))
             .toUtf8()));
    QList<LinkRow> out;
    while (s.step()) {
        // Anchors keep their empty entries so they stay aligned with the targets; if the two
        // counts differ, no anchors are shown.
        const QStringList targets = s.text(2).split('\n', Qt::SkipEmptyParts);
        QStringList anchors_of = s.text(3).split('\n');
        if (anchors_of.size() != targets.size()) anchors_of.clear();
        const Health health = health_from_text(s.text(5));
        LinkRow base;
        base.site = int(s.integer(0));
        base.page_url = s.text(1);
        base.health = health;
        base.rel = s.text(4);
        // A page that had the links but carries no weak tokens reads as follow.
        if (base.rel.isEmpty() && health_had_links(health)) base.rel = "follow";
        if (!s.is_null(6)) base.first_seen_ms = s.integer(6);
        if (!s.is_null(7)) base.last_seen_ms = s.integer(7);
        // A page with no expected URLs still yields one row, with an empty target.
        if (targets.isEmpty()) out.append(base);
        for (qsizetype i = 0; i < targets.size(); ++i) {
            LinkRow r = base;
            r.target_url = targets[i];
            if (!anchors_of.isEmpty()) r.anchor_text = anchors_of[i].simplified();
            out.append(r);
        }
    }
    return out;
}

// first_day must run first because the all-time period starts from it. With no check at all, days,
// changes and passes stay empty.
HistorySummary summarize(HistoryQueries& queries, ReportPeriod period, const QDate& today) {
    HistorySummary out;
    out.period = period;
    out.last = today;
    const std::optional<QDate> first_check = queries.first_day();
    out.first = period_first_day(period, today, first_check);
    out.latest = queries.latest();
    out.now = HistoryQueries::now_counts(out.latest);
    if (!first_check) return out;
    out.days = queries.daily_counts(out.first, out.last);
    out.changes = queries.changes(out.first, out.last);
    out.passes = queries.pass_times(out.first, out.last);
    return out;
}

}  // namespace quorvik
