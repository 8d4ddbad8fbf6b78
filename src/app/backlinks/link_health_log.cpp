#include "app/backlinks/link_health_log.h"

#include <QDir>
#include <algorithm>

#include "core/json_text.h"

namespace quorvik {

namespace {

constexpr int SHOWN_CHECKS = 5;

QString joined_expected(const QStringList& expected) {
    QStringList out;
    for (const QString& url : expected)
        if (!url.trimmed().isEmpty()) out.append(url);
    return out.join('\n');
}

QString local_time(qint64 ms, const char* format) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(format);
}

}  // namespace

QStringList history_pages(const BacklinkSite& site) {
    QStringList pages;
    for (const std::string& url : {site.profile_url, site.backlink_url, site.signup_url})
        if (!url.empty() && !pages.contains(qs(url))) pages.append(qs(url));
    return pages;
}

LinkHealthLog::LinkHealthLog(QString data_dir, std::function<QDateTime()> clock)
    : m_path(QDir(data_dir).filePath(FILE_NAME)), m_clock(std::move(clock)) {
    QDir().mkpath(data_dir);
    m_notice = set_aside_damaged_history(m_path, m_clock().toString("yyyyMMdd-HHmmss"));
    m_writer = std::make_unique<HistoryWriter>(m_path);
}

LinkHealthLog::~LinkHealthLog() = default;

void LinkHealthLog::record(const QString& page_url, const QStringList& expected,
                           const QString& status, const PageCheck& check, RobotsAnswer robots,
                           const std::shared_ptr<std::atomic_int>& lost) {
    if (check.trace.cancelled || page_url.isEmpty()) return;
    m_writer->append(
        page_check_row(check, page_url, expected, status, robots, m_clock().toMSecsSinceEpoch()),
        lost);
}

void LinkHealthLog::flush() {
    m_writer->wait_idle();
}

LinkHistory* LinkHealthLog::_reader() {
    if (!m_reader) {
        try {
            m_reader = std::make_unique<LinkHistory>(m_path);
        } catch (const SqliteError&) {
            return nullptr;  // shown as no history; the writer reports its own failures
        }
    }
    return m_reader.get();
}

QList<HistoryRow> LinkHealthLog::site_rows(const BacklinkSite& site, const QStringList& expected) {
    QList<HistoryRow> rows;
    LinkHistory* history = _reader();
    if (!history) return rows;
    const QString wanted = joined_expected(expected);
    try {
        for (const QString& page : history_pages(site))
            rows += history->rows(page_key(page), wanted);
    } catch (const SqliteError&) {
        m_reader.reset();
        return {};
    }
    std::sort(rows.begin(), rows.end(), [](const HistoryRow& a, const HistoryRow& b) {
        return a.checked_at_ms != b.checked_at_ms ? a.checked_at_ms < b.checked_at_ms : a.id < b.id;
    });
    return rows;
}

QStringList LinkHealthLog::detail_lines(const BacklinkSite& site, const QStringList& expected) {
    const QList<HistoryRow> rows = site_rows(site, expected);
    if (rows.isEmpty()) return {};
    QStringList lines;
    const HistoryRow& last = rows.last();
    lines.append("Link Health: " + (last.summary.isEmpty() ? last.status : last.summary));
    std::optional<qint64> first_seen;
    std::optional<qint64> last_seen;
    for (const HistoryRow& r : rows) {
        if (!health_had_links(r.health)) continue;
        if (!first_seen) first_seen = r.checked_at_ms;
        last_seen = r.checked_at_ms;
    }
    lines.append("");
    lines.append("Last Checks:");
    for (qsizetype i = rows.size() - 1; i >= 0 && i >= rows.size() - SHOWN_CHECKS; --i) {
        const HistoryRow& r = rows[i];
        QStringList parts = {local_time(r.checked_at_ms, "yyyy-MM-dd HH:mm"),
                             r.health == Health::none ? r.status : health_text(r.health)};
        if (r.http_status) parts.append(QString::number(r.http_status));
        if (!r.lost_reason.isEmpty())
            parts.append(r.lost_reason);
        else if (r.summary.startsWith("Unconfirmed: "))
            parts.append(r.summary);
        lines.append("  " + parts.join("  "));
    }
    if (first_seen)
        lines.append(
            QString::fromUtf8("First seen %1 · last seen %2")
                .arg(local_time(*first_seen, "yyyy-MM-dd"), local_time(*last_seen, "yyyy-MM-dd")));
    return lines;
}

std::vector<HistoryExportRow> LinkHealthLog::export_rows(const std::vector<BacklinkSite>& sites,
                                                         const Json& brand) {
    flush();
    std::vector<HistoryExportRow> out;
    for (const BacklinkSite& site : sites) {
        QStringList expected;
        for (const std::string& url : site.all_target_urls(brand)) expected.append(qs(url));
        for (HistoryRow& row : site_rows(site, expected)) out.push_back({qs(site.name), row});
    }
    return out;
}

void LinkHealthLog::close() {
    m_writer->wait_idle();
    m_reader.reset();
    // A new writer opens the file on its first row.
    m_writer = std::make_unique<HistoryWriter>(m_path);
}

}  // namespace quorvik
