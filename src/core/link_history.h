#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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
// before it (none, or a Blocked or Error one, gives no reason).
QString lost_reason(const std::optional<HistoryRow>& previous, const HistoryRow& current);

// The history file, opened on one thread and used only there.
class LinkHistory {
  public:
    static constexpr int SCHEMA_VERSION = 2;
    static constexpr int KEEP_PER_PAGE = 200;

    explicit LinkHistory(const QString& path);

    // Sets the lost reason and stores the rows, in one transaction; rows
    // beyond KEEP_PER_PAGE of a page go, oldest first. Returns how many
    // rows carry a lost reason.
    int append(QList<HistoryRow>& rows);

    // Newest first.
    QList<HistoryRow> rows(const QString& page_key, const QString& expected, int limit = -1);
    // When the links were first and last seen on the page (Counts or Weak).
    std::pair<std::optional<qint64>, std::optional<qint64>> seen(const QString& page_key,
                                                                 const QString& expected);
    SqliteDb& db() { return m_db; }

  private:
    std::optional<HistoryRow> _last_confirmed(const QString& page_key, const QString& expected);
    SqliteDb m_db;
};

// The one writer: rows are queued from any thread and written on its own.
class HistoryWriter {
  public:
    explicit HistoryWriter(QString path);
    ~HistoryWriter();  // writes what is queued, then ends
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // `lost`, when given, grows by the rows that come out lost.
    void append(HistoryRow row, std::shared_ptr<std::atomic_int> lost = {});
    // Returns when every row queued so far is written (or failed).
    void wait_idle();
    // The last failure, for a notice; empty when all went well.
    QString last_error() const;

  private:
    void _run();

    const QString m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<HistoryRow, std::shared_ptr<std::atomic_int>>> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    QString m_error;
    std::thread m_thread;
};

// Opens the history at start-up: a file that cannot be opened or fails the
// quick check is renamed "{path}.damaged-{stamp}" with its side files, and a
// fresh one takes its place. Returns the notice for the user, or empty.
QString set_aside_damaged_history(const QString& path, const QString& stamp);

// The database file and its side files.
QStringList history_files(const QString& path);

}  // namespace quorvik
