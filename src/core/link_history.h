#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/health.h"
#include "core/sqlite_db.h"

namespace quorvik {

// One check of one page for one set of expected URLs.
struct HistoryRow {
    qint64 id = 0;
    QString page_key;
    qint64 checked_at_ms = 0;  // since the epoch, UTC
    QString page_url;          // as fetched
    QString expected;          // the expected URLs, one a line
    QString status;            // the site's status after the check
    Health health = Health::none;
    int http_status = 0;
    QString final_url;
    QString summary;
    QString lost_reason;
    // What the next check compares against.
    QString weak_rels;  // "nofollow ugc": tokens of the anchors when none is followed
    bool noindex = false;
    QString canonical;  // empty when self or absent
    bool robots_disallowed = false;
    QString source = "http";  // "browser" when the verdict came from a rendered page
    // An anchor whose visible text changed, when no lost reason applies;
    // not a loss.
    QString change_reason;
    // Per expected URL, in the order of `expected`: the visible text of its
    // first anchor and that anchor's href as the page wrote it (empty where
    // the page has no anchor to it).
    QStringList anchor_texts;
    QStringList hrefs;
    // Not stored. Per expected URL that is no anchor on the page: an anchor
    // to another URL on its host (no case, no leading "www."), absolute,
    // that is no other expected URL of the site; else empty.
    QStringList moved_to;
};

// SHA-256 of the URL with scheme and host in lower case, the default port
// and the fragment removed, the query kept: the same page whatever the site
// that points at it is called.
QString page_key(const QString& url);

// Why a page that had the links lost them, from the last confirmed check
// before it (none, or a Blocked or Error one, gives no reason). With several
// expected URLs, one reason a URL, the same reason once, joined by "; ".
QString lost_reason(const std::optional<HistoryRow>& previous, const HistoryRow& current);

// The anchors whose visible text changed since the last confirmed check
// (white space trimmed and collapsed): "Anchor changed from "a" to "b"", one
// a URL, joined by "; ". Not a loss; given only where no lost reason is.
QString change_reason(const std::optional<HistoryRow>& previous, const HistoryRow& current);

// One verification pass: how it was started and how far it got.
struct PassRow {
    qint64 id = 0;
    qint64 started_at_ms = 0;
    qint64 ended_at_ms = 0;
    QString started_by;  // "window", "command line" or "schedule"
    QString scope;       // "selected", "after run" or "all"
    int sites = 0;
    int pages = 0;
    int lost = 0;
    bool stopped = false;

    // Every site was checked: what a schedule counts from.
    bool complete() const { return scope == "all" && !stopped; }
};

// The history file, opened on one thread and used only there.
class LinkHistory {
  public:
    static constexpr int SCHEMA_VERSION = 4;
    // More than a year of daily checks; first and last seen outlive the rows.
    static constexpr int KEEP_PER_PAGE = 400;

    explicit LinkHistory(const QString& path);

    // Sets the lost and change reasons and stores the rows, in one
    // transaction; rows beyond KEEP_PER_PAGE of a page go, oldest first.
    // Returns how many rows carry a lost reason.
    int append(QList<HistoryRow>& rows);
    void append_pass(const PassRow& pass);
    // The newest pass over every site that was not stopped.
    std::optional<PassRow> last_complete_pass();
    // Newest first.
    QList<PassRow> passes(int limit = -1);

    // Newest first.
    QList<HistoryRow> rows(const QString& page_key, const QString& expected, int limit = -1);
    // When the links were first and last seen on the page (Counts or Weak),
    // kept apart from the rows so that pruning never loses them.
    std::pair<std::optional<qint64>, std::optional<qint64>> seen(const QString& page_key,
                                                                 const QString& expected);
    SqliteDb& db() { return m_db; }

  private:
    std::optional<HistoryRow> _last_confirmed(const QString& page_key, const QString& expected);
    SqliteDb m_db;
};

// Opens the history at start-up: a file that cannot be opened or fails the
// quick check is renamed "{path}.damaged-{stamp}" with its side files, and a
// fresh one takes its place. Returns the notice for the user, or empty; a
// rename that fails is said as it is.
QString set_aside_damaged_history(const QString& path, const QString& stamp);

// The database file and its side files.
QStringList history_files(const QString& path);

}  // namespace quorvik
