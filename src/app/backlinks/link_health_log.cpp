/*
 * Reads the link-check history for the window. A LinkHistory reader over the monitor's file is
 * opened on first use by _reader() and dropped on any SqliteError, so the next call opens a fresh
 * one. site_rows() merges the rows of a site's pages; detail_lines(), latest_health() and
 * export_rows() build the details panel, the per-site marks and the export from them. The free
 * functions turn one check's stored summary into the text shown for it. close() drops the reader
 * and reopens the monitor.
 */
#include "app/backlinks/link_health_log.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "automation/link_health.h"
#include "core/json_text.h"
#include "monitor/link_monitor.h"

namespace quorvik {

namespace {

// At most this many of the newest rows are listed under "Last Checks:".
constexpr int SHOWN_CHECKS = 5;

QString joined_expected(const QStringList& expected) {
    return history_expected(expected);
}

QString local_time(qint64 ms, const char* format) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(format);
}

}  // namespace

QString health_line(const QString& summary, const QString& status) {
    // An empty summary falls back to the status, e.g. summary "" and status "Error" give "Link
    // Health: Error".
    return "Link Health: " + (summary.isEmpty() ? status : summary);
}

QString health_why(Health code, const QString& summary, const QStringList& expected) {
    if (code == Health::counts || code == Health::none) return {};
    static const QString unconfirmed = "Unconfirmed: ";
    // An unconfirmed check's reason is the rest of its summary after the prefix.
    if (summary.startsWith(unconfirmed)) return summary.mid(unconfirmed.size());
    // The summary is read as "{code}, {n}/{m} links; part; …; statuses". The last part is kept as
    // the status chain and the first is dropped, leaving the parts that may explain the code.
    QStringList parts = summary.split("; ");
    if (parts.isEmpty()) return {};
    const QString chain = parts.takeLast();     // the statuses, last in every summary
    if (!parts.isEmpty()) parts.removeFirst();  // "{code}, {n}/{m} links"
    // Each code accepts only its own kinds of part. For weak these are any "rel=" part or "page
    // nofollow"; for hidden, any "canonical …" part except "canonical self".
    auto says_why = [code](const QString& p) {
        switch (code) {
            case Health::missing:
                return p.endsWith(" missing") || p.endsWith(" on another host");
            case Health::text_only:
                return p.endsWith(" text only") || p.endsWith(" not a link");
            case Health::hidden:
                return p == "noindex" || p == "robots.txt disallows" ||
                       (p.startsWith("canonical ") && p != "canonical self");
            case Health::weak:
                return p.contains("rel=") || p == "page nofollow";
            default:
                return false;
        }
    };
    QStringList why;
    for (const QString& p : parts)
        if (says_why(p)) why.append(p);
    // A page that is gone, or answers other than 200, says why by its status.
    if (why.isEmpty() && (code == Health::missing || code == Health::hidden)) why.append(chain);
    QStringList links;
    for (const QString& url : expected)
        if (!url.trimmed().isEmpty()) links.append(url);
    // With exactly one non-blank expected link, that link's label is stripped from each reason.
    // For example, if link_label gives "pricing", then "pricing missing" becomes "missing".
    if (links.size() == 1) {
        const QString name = link_label(links.front()) + ' ';
        for (QString& p : why)
            if (p.startsWith(name)) p = p.mid(name.size());
    }
    return why.join("; ");
}

QString health_note(Health code, const QString& summary, const QStringList& expected) {
    if (code == Health::counts || code == Health::none) return {};
    const QString why = health_why(code, summary, expected);
    return "Link health: " + health_text(code) + (why.isEmpty() ? QString() : " (" + why + ")");
}

LinkHealthLog::LinkHealthLog(std::shared_ptr<LinkMonitor> monitor, std::function<QDateTime()> clock)
    : m_monitor(std::move(monitor)), m_clock(std::move(clock)) {}

LinkHealthLog::~LinkHealthLog() = default;

QString LinkHealthLog::path() const {
    return m_monitor->path();
}

void LinkHealthLog::flush() {
    m_monitor->flush();
}

LinkHistory* LinkHealthLog::_reader() {
    // A failure to open returns null and leaves m_reader empty, so the next call tries to open it
    // again.
    if (!m_reader) {
        try {
            m_reader = std::make_unique<LinkHistory>(m_monitor->path());
        } catch (const SqliteError&) {
            return nullptr;  // shown as no history; the writer reports its own failures
        }
    }
    return m_reader.get();
}

std::optional<PassRow> LinkHealthLog::last_complete_pass() {
    LinkHistory* history = _reader();
    if (!history) return std::nullopt;
    try {
        return history->last_complete_pass();
    } catch (const SqliteError&) {
        // The reader is dropped on a query error so that the next call opens a new connection.
        m_reader.reset();
        return std::nullopt;
    }
}

QList<HistoryRow> LinkHealthLog::site_rows(const BacklinkSite& site, const QStringList& expected) {
    QList<HistoryRow> rows;
    LinkHistory* history = _reader();
    if (!history) return rows;
    const QString wanted = joined_expected(expected);
    try {
        // Rows of every page the site is checked on are gathered for the same joined expected
        // links. Any error throws away what was gathered and returns no rows.
        for (const QString& page : history_pages(site))
            rows += history->rows(page_key(page), wanted);
    } catch (const SqliteError&) {
        m_reader.reset();
        return {};
    }
    // Pages are read one after another, so the merged list is sorted by check time. The row id
    // breaks ties within the same millisecond.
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
    lines.append(health_line(last.summary, last.status));
    // Kept apart from the rows: pruning old rows never moves "first seen".
    std::optional<qint64> first_seen;
    std::optional<qint64> last_seen;
    // Asked per page, keeping the earliest first time and the latest last time. A failure here
    // only drops the reader; the lines built so far are still returned, without the seen line.
    if (LinkHistory* history = _reader()) {
        try {
            for (const QString& page : history_pages(site)) {
                const auto [first, last] = history->seen(page_key(page), joined_expected(expected));
                if (first && (!first_seen || *first < *first_seen)) first_seen = first;
                if (last && (!last_seen || *last > *last_seen)) last_seen = last;
            }
        } catch (const SqliteError&) {
            m_reader.reset();
        }
    }
    lines.append("");
    lines.append("Last Checks:");
    // Walks back from the newest row, e.g. 8 rows list indexes 7 down to 3.
    for (qsizetype i = rows.size() - 1; i >= 0 && i >= rows.size() - SHOWN_CHECKS; --i) {
        const HistoryRow& r = rows[i];
        QStringList parts = {local_time(r.checked_at_ms, "yyyy-MM-dd HH:mm"),
                             r.health == Health::none ? r.status : health_text(r.health)};
        if (r.http_status) parts.append(QString::number(r.http_status));
        // One reason per line, taken in this order: lost, then change, then an unconfirmed
        // summary.
        if (!r.lost_reason.isEmpty())
            parts.append(r.lost_reason);
        else if (!r.change_reason.isEmpty())
            parts.append(r.change_reason);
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

std::vector<SiteHealth> LinkHealthLog::latest_health(const QList<HistorySite>& sites) {
    // Marks never create the file: a reset or a restore may just have removed it.
    LinkHistory* history = QFileInfo::exists(path()) ? _reader() : nullptr;
    if (history) {
        try {
            HistoryQueries queries(history->db(), sites);
            return queries.latest();
        } catch (const SqliteError&) {
            m_reader.reset();
        }
    }
    // With no file or an unreadable one, each site gets a default-constructed SiteHealth, so the
    // result stays aligned with `sites`.
    return std::vector<SiteHealth>(size_t(sites.size()));
}

std::vector<HistoryExportRow> LinkHealthLog::export_rows(const std::vector<BacklinkSite>& sites,
                                                         const Json& brand) {
    // Flushed first, so rows still queued by a running check are part of the export.
    flush();
    std::vector<HistoryExportRow> out;
    for (const BacklinkSite& site : sites) {
        QStringList expected;
        // Every target URL of the site, with the brand applied, forms the expected list that
        // selects its rows.
        for (const std::string& url : site.all_target_urls(brand)) expected.append(qs(url));
        for (HistoryRow& row : site_rows(site, expected)) out.push_back({qs(site.name), row});
    }
    return out;
}

void LinkHealthLog::close() {
    // The reader is dropped before the monitor reopens, so this class keeps no connection to the
    // file; _reader() opens a new one on next use.
    m_reader.reset();
    m_monitor->reopen();
}

}  // namespace quorvik
