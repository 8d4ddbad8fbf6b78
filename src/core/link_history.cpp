/*
 * Keeps the per-page check history in SQLite. append stores each new check with a lost or change
 * reason, judged against the page's last confirmed check. It then prunes the page to KEEP_PER_PAGE
 * rows, first folding the link dates of the pruned rows into the `seen` table. The constructor
 * brings an older file up to SCHEMA_VERSION one step at a time and refuses a newer one. Passes are
 * logged in their own table, and set_aside_damaged_history renames an unreadable file and its side
 * files so that a new history can start.
 */
#include "core/link_history.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>

namespace quorvik {

namespace {

// The order in which newly added weak rel tokens are reported; the first new one wins.
const QStringList WEAK_ORDER = {"nofollow", "ugc", "sponsored"};

// The column order is what read_row's indexes assume; PASS_COLUMNS matches read_pass the same way.
constexpr const char* COLUMNS =
    "id, page_key, checked_at, page_url, expected, status, health, http_status, final_url, "
    "summary, lost_reason, weak_rels, noindex, canonical, robots_disallowed, source, "
    "change_reason, anchor_texts, hrefs";
constexpr const char* PASS_COLUMNS =
    "id, started_at, ended_at, started_by, scope, sites, pages, lost, stopped";

// One entry a URL, kept aligned with `expected`; rows of older files have none.
QStringList per_url(const QString& stored, int urls) {
    // Example: an older row stored an empty string. For two URLs it splits into one entry and so
    // yields an empty list. For one URL it yields one empty entry, which change_reason treats as
    // no anchor.
    const QStringList parts = stored.split('\n');
    return parts.size() == urls ? parts : QStringList();
}
QString joined(const QStringList& parts) {
    return parts.join('\n');
}
int url_count(const HistoryRow& r) {
    // Counts only non-empty lines, matching how history_expected builds the text.
    return int(r.expected.split('\n', Qt::SkipEmptyParts).size());
}

PassRow read_pass(const SqliteDb::Statement& s) {
    PassRow p;
    p.id = s.integer(0);
    p.started_at_ms = s.integer(1);
    p.ended_at_ms = s.integer(2);
    p.started_by = s.text(3);
    p.scope = s.text(4);
    p.sites = int(s.integer(5));
    p.pages = int(s.integer(6));
    p.lost = int(s.integer(7));
    p.stopped = s.integer(8) != 0;
    return p;
}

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
    r.change_reason = s.text(16);
    // Anchors and hrefs are kept only when they line up with the expected URLs.
    const int urls = url_count(r);
    r.anchor_texts = per_url(s.text(17), urls);
    r.hrefs = per_url(s.text(18), urls);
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

// Only a check that follows one where the page had the links can be a loss, and an unconfirmed
// check gives no verdict. The tests run in order and the first that applies names the loss: gone,
// redirected away, link removed, newly weak, noindex, canonical, robots.
QString lost_reason(const std::optional<HistoryRow>& previous, const HistoryRow& current) {
    if (!previous || !health_had_links(previous->health)) return {};
    if (health_unconfirmed(current.health)) return {};
    if (current.http_status == 404 || current.http_status == 410)
        return QString("Page gone (%1)").arg(current.http_status);
    const QUrl asked(current.page_url);
    const QUrl landed(current.final_url);
    if (!current.final_url.isEmpty() && landed.isValid()) {
        const bool other_host = landed.host().compare(asked.host(), Qt::CaseInsensitive) != 0;
        // A jump to the site root counts only when the page asked for was not the root itself.
        const bool to_root = (landed.path().isEmpty() || landed.path() == "/") &&
                             !(asked.path().isEmpty() || asked.path() == "/");
        if (other_host || to_root) return "Redirected away to " + current.final_url;
    }
    if (current.http_status == 200 &&
        (current.health == Health::missing || current.health == Health::text_only)) {
        // Per URL that is no anchor now: where the page links instead, if it does.
        const int urls = url_count(current);
        // Without per-URL hrefs, no detail can be given.
        if (current.hrefs.size() != urls) return "Link removed";
        QStringList reasons;
        for (int i = 0; i < urls; ++i) {
            if (!current.hrefs[i].isEmpty()) continue;
            const QString moved = i < current.moved_to.size() ? current.moved_to[i] : QString();
            const QString reason = moved.isEmpty() ? "Link removed" : "Now links to " + moved;
            // Repeated reasons are dropped: two URLs that were both removed give a single Link
            // removed.
            if (!reasons.contains(reason)) reasons.append(reason);
        }
        return reasons.isEmpty() ? QString("Link removed") : reasons.join("; ");
    }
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

// Anchors are compared only when both rows carry aligned anchors and hrefs for the same number of
// URLs, and only for URLs linked in both. Runs of whitespace are collapsed first, so a changed
// line break is not a change.
QString change_reason(const std::optional<HistoryRow>& previous, const HistoryRow& current) {
    if (!previous || health_unconfirmed(current.health)) return {};
    const int urls = url_count(current);
    if (url_count(*previous) != urls || previous->hrefs.size() != urls ||
        current.hrefs.size() != urls || previous->anchor_texts.size() != urls ||
        current.anchor_texts.size() != urls)
        return {};
    QStringList reasons;
    for (int i = 0; i < urls; ++i) {
        if (previous->hrefs[i].isEmpty() || current.hrefs[i].isEmpty()) continue;
        const QString before = previous->anchor_texts[i].simplified();
        const QString now = current.anchor_texts[i].simplified();
        if (before != now)
            reasons.append(QString("Anchor changed from \"%1\" to \"%2\"").arg(before, now));
    }
    return reasons.join("; ");
}

// WAL mode lets readers work beside a writer. `version` is read once, so each later step runs for
// any file below it: a file at version 2 gets steps 3 and 4, and a new file gets all four. Each
// step commits with its own user_version, so an interrupted upgrade resumes at the next step.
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
    if (version < 3) {
        // Older rows keep empty anchors: no change is read from them.
        SqliteTransaction t(m_db);
        // Step 3 fills `seen` from the rows already kept, so later pruning loses no first-seen
        // date.
        m_db.exec(
            "ALTER TABLE checks ADD COLUMN change_reason TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE checks ADD COLUMN anchor_texts TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE checks ADD COLUMN hrefs TEXT NOT NULL DEFAULT '';"
            "CREATE TABLE IF NOT EXISTS passes ("
            " id INTEGER PRIMARY KEY, started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL,"
            " started_by TEXT NOT NULL, scope TEXT NOT NULL, sites INTEGER NOT NULL,"
            " pages INTEGER NOT NULL, lost INTEGER NOT NULL, stopped INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS seen ("
            " page_key TEXT NOT NULL, expected TEXT NOT NULL, first_seen INTEGER NOT NULL,"
            " last_seen INTEGER NOT NULL, PRIMARY KEY (page_key, expected)) WITHOUT ROWID;"
            "INSERT OR IGNORE INTO seen SELECT page_key, expected, MIN(checked_at),"
            " MAX(checked_at) FROM checks WHERE health IN ('Counts', 'Weak')"
            " GROUP BY page_key, expected;"
            "PRAGMA user_version=3;");
        t.commit();
    }
    if (version < 4) {
        // The overview reads every site's checks in time order with their
        // health, and the changes by time, without visiting the table.
        SqliteTransaction t(m_db);
        m_db.exec(
            "CREATE INDEX IF NOT EXISTS checks_by_time ON checks(page_key, expected, checked_at,"
            " health);"
            "CREATE INDEX IF NOT EXISTS checks_changed ON checks(checked_at)"
            " WHERE lost_reason<>'' OR change_reason<>'';"
            "PRAGMA user_version=4;");
        t.commit();
    }
}

// Blocked and Error rows are skipped, so a run of failed fetches does not hide a loss: Counts,
// then Error, then Missing compares Missing with Counts.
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

// Rows are handled in order within one transaction. Each is judged against the rows before it,
// including rows inserted earlier in the same call, and its reasons are written back into the
// caller's list. Returns how many rows got a lost reason.
int LinkHistory::append(QList<HistoryRow>& rows) {
    int lost = 0;
    SqliteTransaction t(m_db);
    SqliteDb::Statement insert = m_db.prepare(
        "INSERT INTO checks (page_key, checked_at, page_url, expected, status, health, "
        "http_status, final_url, summary, lost_reason, weak_rels, noindex, canonical, "
        "robots_disallowed, source, change_reason, anchor_texts, hrefs) VALUES (?1, ?2, ?3, ?4, "
        "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)");
    // The rows stand for when the links were seen; only what pruning takes
    // away goes to `seen` first.
    SqliteDb::Statement cutoff =
        m_db.prepare("SELECT id FROM checks WHERE page_key=?1 ORDER BY id DESC LIMIT 1 OFFSET ?2");
    SqliteDb::Statement keep_seen = m_db.prepare(
        "INSERT INTO seen (page_key, expected, first_seen, last_seen) "
        "SELECT page_key, expected, MIN(checked_at), MAX(checked_at) FROM checks "
        "WHERE page_key=?1 AND id <= ?2 AND health IN ('Counts', 'Weak') "
        "GROUP BY page_key, expected "
        "ON CONFLICT (page_key, expected) DO UPDATE SET "
        "first_seen = MIN(first_seen, excluded.first_seen), "
        "last_seen = MAX(last_seen, excluded.last_seen)");
    SqliteDb::Statement prune = m_db.prepare("DELETE FROM checks WHERE page_key=?1 AND id <= ?2");
    for (HistoryRow& row : rows) {
        const std::optional<HistoryRow> previous = _last_confirmed(row.page_key, row.expected);
        row.lost_reason = lost_reason(previous, row);
        // A loss takes the place of any change reason.
        row.change_reason = row.lost_reason.isEmpty() ? change_reason(previous, row) : QString();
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
            .bind(15, row.source)
            .bind(16, row.change_reason)
            .bind(17, joined(row.anchor_texts))
            .bind(18, joined(row.hrefs));
        insert.step();
        insert.reset();
        // The cutoff counts the page key's rows across every expected text. If the page now holds
        // KEEP_PER_PAGE plus one rows, offset KEEP_PER_PAGE finds the oldest, and only that row
        // goes; with no row at that offset, nothing is pruned.
        cutoff.bind(1, row.page_key).bind(2, int64_t(KEEP_PER_PAGE));
        const bool full = cutoff.step();
        const int64_t last_gone = full ? cutoff.integer(0) : 0;
        cutoff.reset();
        if (full) {
            // The dates go into seen before the delete, or the link dates of the pruned rows would
            // be lost.
            keep_seen.bind(1, row.page_key).bind(2, last_gone);
            keep_seen.step();
            keep_seen.reset();
            prune.bind(1, row.page_key).bind(2, last_gone);
            prune.step();
            prune.reset();
        }
    }
    t.commit();
    return lost;
}

// Newest first; in SQLite a negative limit means no limit.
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

// The single-argument MIN and MAX skip NULLs, so a page whose rows never had the links still takes
// its dates from seen. A SUM(n) of zero means neither source knows the link, and two empty values
// are returned.
std::pair<std::optional<qint64>, std::optional<qint64>> LinkHistory::seen(const QString& key,
                                                                          const QString& expected) {
    // What the rows say, widened by what pruned rows said.
    SqliteDb::Statement s = m_db.prepare(
        "SELECT MIN(first), MAX(last), SUM(n) FROM ("
        " SELECT MIN(checked_at) AS first, MAX(checked_at) AS last, COUNT(*) AS n FROM checks"
        " WHERE page_key=?1 AND expected=?2 AND health IN ('Counts', 'Weak')"
        " UNION ALL SELECT first_seen, last_seen, 1 FROM seen WHERE page_key=?1 AND expected=?2)");
    s.bind(1, key).bind(2, expected);
    if (!s.step() || s.integer(2) == 0) return {};
    return {s.integer(0), s.integer(1)};
}

void LinkHistory::append_pass(const PassRow& pass) {
    SqliteDb::Statement s = m_db.prepare(
        "INSERT INTO passes (started_at, ended_at, started_by, scope, sites, pages, lost, "
        "stopped) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    s.bind(1, pass.started_at_ms)
        .bind(2, pass.ended_at_ms)
        .bind(3, pass.started_by)
        .bind(4, pass.scope)
        .bind(5, int64_t(pass.sites))
        .bind(6, int64_t(pass.pages))
        .bind(7, int64_t(pass.lost))
        .bind(8, int64_t(pass.stopped));
    s.step();
}

// Only full passes over every site that ran to the end count; the newest by id is returned.
std::optional<PassRow> LinkHistory::last_complete_pass() {
    SqliteDb::Statement s = m_db.prepare(
        (QString("SELECT %1 FROM passes WHERE scope='all' AND stopped=0 ORDER BY id DESC LIMIT 1")
             .arg(PASS_COLUMNS))
            .toUtf8());
    if (!s.step()) return std::nullopt;
    return read_pass(s);
}

QList<PassRow> LinkHistory::passes(int limit) {
    SqliteDb::Statement s = m_db.prepare(
        (QString("SELECT %1 FROM passes ORDER BY id DESC LIMIT ?1").arg(PASS_COLUMNS)).toUtf8());
    s.bind(1, int64_t(limit));
    QList<PassRow> out;
    while (s.step()) out.append(read_pass(s));
    return out;
}

QStringList history_files(const QString& path) {
    // The database plus the WAL and shared-memory files that SQLite keeps beside it in WAL mode.
    return {path, path + "-wal", path + "-shm"};
}

// Returns a message for the user when the files were set aside or could not be. Returns an empty
// string when the file is missing, readable, or from a newer version.
QString set_aside_damaged_history(const QString& path, const QString& stamp) {
    if (!QFile::exists(path)) return {};
    QString problem;
    // Opening a file that is no database could drop its side files; look first.
    QFile head(path);
    // The first 16 bytes must be SQLite's file header; an empty file is left to SQLite.
    if (head.open(QIODevice::ReadOnly) && head.size() > 0 &&
        head.read(16) != QByteArray("SQLite format 3\0", 16))
        problem = "not a database";
    head.close();
    try {
        // A header mismatch is thrown so that it takes the same path as an open failure.
        if (!problem.isEmpty()) throw SqliteError(problem.toStdString());
        SqliteDb db(path, false);
        const QString check = db.quick_check();
        // A file written by a newer version is not treated as damaged here; LinkHistory's
        // constructor refuses it instead.
        if (check != "ok")
            problem = check;
        else if (db.user_version() > LinkHistory::SCHEMA_VERSION)
            return {};
    } catch (const SqliteError& e) {
        problem = QString::fromStdString(e.what());
    }
    if (problem.isEmpty()) return {};
    // Each existing file keeps its suffix: the database becomes path.damaged-stamp and its WAL
    // file becomes path.damaged-stamp-wal.
    const QString target = path + ".damaged-" + stamp;
    QStringList stuck;
    for (const QString& file : history_files(path))
        if (QFile::exists(file) && !QFile::rename(file, target + file.mid(path.size())))
            stuck.append(file);
    if (!stuck.isEmpty())
        return QString(
                   "The link history could not be read (%1), and it could not be set aside "
                   "(%2 could not be renamed). Checks are not recorded until it is moved or "
                   "removed.")
            .arg(problem, stuck.join(", "));
    return QString(
               "The link history could not be read (%1). It was set aside as %2 and a new "
               "one was started.")
        .arg(problem, target);
}

}  // namespace quorvik
