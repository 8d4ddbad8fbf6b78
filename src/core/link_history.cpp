#include "core/link_history.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>

namespace quorvik {

namespace {

const QStringList WEAK_ORDER = {"nofollow", "ugc", "sponsored"};

constexpr const char* COLUMNS =
    "id, page_key, checked_at, page_url, expected, status, health, http_status, final_url, "
    "summary, lost_reason, weak_rels, noindex, canonical, robots_disallowed, source";

HistoryRow read_row(const SqliteDb::Statement& s) {
    HistoryRow r;
    r.id = s.integer(0);
    r.page_key = s.text(1);
    r.checked_at_ms = s.integer(2);
    r.page_url = s.text(3);
    r.expected = s.text(4);
    r.status = s.text(5);
    r.health = health_from_text(s.text(6));
    r.http_status = int(s.integer(7));
    r.final_url = s.text(8);
    r.summary = s.text(9);
    r.lost_reason = s.text(10);
    r.weak_rels = s.text(11);
    r.noindex = s.integer(12) != 0;
    r.canonical = s.text(13);
    r.robots_disallowed = s.integer(14) != 0;
    r.source = s.text(15);
    return r;
}

}  // namespace

QString page_key(const QString& url) {
    QUrl u(url.trimmed());
    u.setScheme(u.scheme().toLower());
    u.setHost(u.host().toLower());
    if ((u.scheme() == "http" && u.port() == 80) || (u.scheme() == "https" && u.port() == 443))
        u.setPort(-1);
    u.setFragment(QString(), QUrl::DecodedMode);
    u = u.adjusted(QUrl::RemoveFragment);
    return QString::fromLatin1(QCryptographicHash::hash(u.toString(QUrl::FullyEncoded).toUtf8(),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

QString lost_reason(const std::optional<HistoryRow>& previous, const HistoryRow& current) {
    if (!previous || !health_had_links(previous->health)) return {};
    if (health_unconfirmed(current.health)) return {};
    if (current.http_status == 404 || current.http_status == 410)
        return QString("Page gone (%1)").arg(current.http_status);
    const QUrl asked(current.page_url);
    const QUrl landed(current.final_url);
    if (!current.final_url.isEmpty() && landed.isValid()) {
        const bool other_host = landed.host().compare(asked.host(), Qt::CaseInsensitive) != 0;
        const bool to_root = (landed.path().isEmpty() || landed.path() == "/") &&
                             !(asked.path().isEmpty() || asked.path() == "/");
        if (other_host || to_root) return "Redirected away to " + current.final_url;
    }
    if (current.http_status == 200 &&
        (current.health == Health::missing || current.health == Health::text_only))
        return "Link removed";
    const QStringList before = previous->weak_rels.split(' ', Qt::SkipEmptyParts);
    const QStringList now = current.weak_rels.split(' ', Qt::SkipEmptyParts);
    for (const QString& rel : WEAK_ORDER)
        if (now.contains(rel) && !before.contains(rel)) return "Became " + rel;
    if (current.noindex && !previous->noindex) return "Became noindex";
    if (!current.canonical.isEmpty() && current.canonical != previous->canonical)
        return "Canonical now " + current.canonical;
    if (current.robots_disallowed && !previous->robots_disallowed) return "Blocked by robots.txt";
    return {};
}

LinkHistory::LinkHistory(const QString& path) : m_db(path) {
    m_db.exec("PRAGMA journal_mode=WAL");
    m_db.exec("PRAGMA synchronous=NORMAL");
    const int version = m_db.user_version();
    if (version > SCHEMA_VERSION)
        throw SqliteError(
            QString("%1 was written by a newer version of the program.").arg(path).toStdString());
    if (version < 1) {
        SqliteTransaction t(m_db);
        m_db.exec(
            "CREATE TABLE IF NOT EXISTS checks ("
            " id INTEGER PRIMARY KEY, page_key TEXT NOT NULL, checked_at INTEGER NOT NULL,"
            " page_url TEXT NOT NULL, expected TEXT NOT NULL, status TEXT NOT NULL,"
            " health TEXT NOT NULL, http_status INTEGER NOT NULL, final_url TEXT NOT NULL,"
            " summary TEXT NOT NULL, lost_reason TEXT NOT NULL, weak_rels TEXT NOT NULL,"
            " noindex INTEGER NOT NULL, canonical TEXT NOT NULL,"
            " robots_disallowed INTEGER NOT NULL);"
            "CREATE INDEX IF NOT EXISTS checks_by_page ON checks(page_key, expected, id);"
            "PRAGMA user_version=1;");
        t.commit();
    }
    if (version < 2) {
        // Rows of version 1 all came from a plain fetch.
        SqliteTransaction t(m_db);
        m_db.exec(
            "ALTER TABLE checks ADD COLUMN source TEXT NOT NULL DEFAULT 'http';"
            "PRAGMA user_version=2;");
        t.commit();
    }
}

std::optional<HistoryRow> LinkHistory::_last_confirmed(const QString& key,
                                                       const QString& expected) {
    SqliteDb::Statement s = m_db.prepare(
        (QString("SELECT %1 FROM checks WHERE page_key=?1 AND expected=?2 AND health NOT IN "
                 "('Blocked', 'Error') ORDER BY id DESC LIMIT 1")
             .arg(COLUMNS))
            .toUtf8());
    s.bind(1, key).bind(2, expected);
    if (!s.step()) return std::nullopt;
    return read_row(s);
}

int LinkHistory::append(QList<HistoryRow>& rows) {
    int lost = 0;
    SqliteTransaction t(m_db);
    SqliteDb::Statement insert = m_db.prepare(
        "INSERT INTO checks (page_key, checked_at, page_url, expected, status, health, "
        "http_status, final_url, summary, lost_reason, weak_rels, noindex, canonical, "
        "robots_disallowed, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
        "?13, "
        "?14, ?15)");
    SqliteDb::Statement prune = m_db.prepare(
        "DELETE FROM checks WHERE page_key=?1 AND id <= (SELECT id FROM checks WHERE "
        "page_key=?1 ORDER BY id DESC LIMIT 1 OFFSET ?2)");
    for (HistoryRow& row : rows) {
        row.lost_reason = lost_reason(_last_confirmed(row.page_key, row.expected), row);
        lost += !row.lost_reason.isEmpty();
        insert.bind(1, row.page_key)
            .bind(2, row.checked_at_ms)
            .bind(3, row.page_url)
            .bind(4, row.expected)
            .bind(5, row.status)
            .bind(6, health_text(row.health))
            .bind(7, int64_t(row.http_status))
            .bind(8, row.final_url)
            .bind(9, row.summary)
            .bind(10, row.lost_reason)
            .bind(11, row.weak_rels)
            .bind(12, int64_t(row.noindex))
            .bind(13, row.canonical)
            .bind(14, int64_t(row.robots_disallowed))
            .bind(15, row.source);
        insert.step();
        insert.reset();
        prune.bind(1, row.page_key).bind(2, int64_t(KEEP_PER_PAGE));
        prune.step();
        prune.reset();
    }
    t.commit();
    return lost;
}

QList<HistoryRow> LinkHistory::rows(const QString& key, const QString& expected, int limit) {
    SqliteDb::Statement s = m_db.prepare(
        (QString("SELECT %1 FROM checks WHERE page_key=?1 AND expected=?2 ORDER BY id DESC "
                 "LIMIT ?3")
             .arg(COLUMNS))
            .toUtf8());
    s.bind(1, key).bind(2, expected).bind(3, int64_t(limit));
    QList<HistoryRow> out;
    while (s.step()) out.append(read_row(s));
    return out;
}

std::pair<std::optional<qint64>, std::optional<qint64>> LinkHistory::seen(const QString& key,
                                                                          const QString& expected) {
    SqliteDb::Statement s = m_db.prepare(
        "SELECT MIN(checked_at), MAX(checked_at), COUNT(*) FROM checks WHERE page_key=?1 AND "
        "expected=?2 AND health IN ('Counts', 'Weak')");
    s.bind(1, key).bind(2, expected);
    if (!s.step() || s.integer(2) == 0) return {};
    return {s.integer(0), s.integer(1)};
}

HistoryWriter::HistoryWriter(QString path)
    : m_path(std::move(path)), m_thread([this] { _run(); }) {}

HistoryWriter::~HistoryWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HistoryWriter::append(HistoryRow row, std::shared_ptr<std::atomic_int> lost) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(std::move(row), std::move(lost));
    }
    m_wake.notify_one();
}

void HistoryWriter::wait_idle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

QString HistoryWriter::last_error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

void HistoryWriter::_run() {
    std::unique_ptr<LinkHistory> history;
    for (;;) {
        std::deque<std::pair<HistoryRow, std::shared_ptr<std::atomic_int>>> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) return;  // stopping, all written
            batch.swap(m_queue);
            m_busy = true;
        }
        // Whatever is queued goes in one transaction.
        QList<HistoryRow> rows;
        for (auto& [row, lost] : batch) rows.append(std::move(row));
        QString error;
        try {
            if (!history) history = std::make_unique<LinkHistory>(m_path);
            history->append(rows);
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (batch[size_t(i)].second && !rows[i].lost_reason.isEmpty())
                    batch[size_t(i)].second->fetch_add(1);
        } catch (const SqliteError& e) {
            error = QString::fromStdString(e.what());
            history.reset();  // opened afresh for the next rows
        }
        {
            std::lock_guard lock(m_mutex);
            if (!error.isEmpty()) m_error = error;
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

QStringList history_files(const QString& path) {
    return {path, path + "-wal", path + "-shm"};
}

QString set_aside_damaged_history(const QString& path, const QString& stamp) {
    if (!QFile::exists(path)) return {};
    QString problem;
    // Opening a file that is no database could drop its side files; look first.
    QFile head(path);
    if (head.open(QIODevice::ReadOnly) && head.size() > 0 &&
        head.read(16) != QByteArray("SQLite format 3\0", 16))
        problem = "not a database";
    head.close();
    try {
        if (!problem.isEmpty()) throw SqliteError(problem.toStdString());
        SqliteDb db(path, false);
        const QString check = db.quick_check();
        if (check != "ok")
            problem = check;
        else if (db.user_version() > LinkHistory::SCHEMA_VERSION)
            return {};
    } catch (const SqliteError& e) {
        problem = QString::fromStdString(e.what());
    }
    if (problem.isEmpty()) return {};
    const QString target = path + ".damaged-" + stamp;
    for (const QString& file : history_files(path))
        if (QFile::exists(file)) QFile::rename(file, target + file.mid(path.size()));
    return QString(
               "The link history could not be read (%1). It was set aside as %2 and a new "
               "one was started.")
        .arg(problem, target);
}

}  // namespace quorvik
