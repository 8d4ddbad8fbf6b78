/*
 * Wraps one SQLite connection in a move-only owner and throws SqliteError with SQLite's message
 * whenever a call fails. Each open sets the same defensive options, a five-second busy wait and
 * trusted_schema off. A Statement is prepared from a connection, bound by index, stepped until
 * step returns false and read by column, and is finalized when it goes out of scope.
 * SqliteTransaction takes the write lock when built and rolls back in its destructor unless commit
 * ran. read_only chooses between an immutable URI open and a plain read-only one by whether a
 * write-ahead log file exists.
 */
#include "core/sqlite_db.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QUrl>
#include <utility>

namespace quorvik {

namespace {

// Labels the message with the caller's text and SQLite's latest error on db; a null db means no
// handle was ever allocated, so it is reported as out of memory. Being noreturn lets step end
// after calling it without a return.
[[noreturn]] void fail(sqlite3* db, const QString& what) {
    throw SqliteError(
        QString("%1: %2").arg(what, db ? sqlite3_errmsg(db) : "out of memory").toStdString());
}

}  // namespace

// With create false, SQLITE_OPEN_CREATE is left out, so a missing file makes the open throw
// instead of making an empty database.
SqliteDb::SqliteDb(const QString& path, bool create)
    : SqliteDb(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)) {}

// The path becomes a file: URL, fully encoded so that a '?' or '#' in a folder name is not read as
// the start of the query. SQLITE_OPEN_URI is what makes the immutable=1 parameter count.
SqliteDb SqliteDb::read_only(const QString& path) {
    // With no write-ahead log beside it no connection has the file open, and
    // a plain read-only open would leave new side files behind: read the
    // file alone. Otherwise read through the writer's log and its index.
    if (!QFileInfo::exists(path + "-wal") && QFileInfo::exists(path))
        return SqliteDb(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + "?immutable=1",
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    // A missing file also lands here, and since read-only has no create flag, the open throws
    // rather than making the file.
    return SqliteDb(path, SQLITE_OPEN_READONLY);
}

// On a failed open SQLite can still hand back a handle that holds the error, so the message is
// copied from it before the handle is closed and cleared. The destructor never runs for a
// constructor that throws.
SqliteDb::SqliteDb(const QString& path, int mode) {
    const int flags = mode | SQLITE_OPEN_NOMUTEX;  // one thread per connection
    const QByteArray name = path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const QString error = QString("Could not open %1: %2")
                                  .arg(path, m_db ? sqlite3_errmsg(m_db) : "out of memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteError(error.toStdString());
    }
    // The options are set per connection, so every SqliteDb repeats them, read-only ones included.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Another connection's lock is waited on for up to 5000 ms before a call gives SQLITE_BUSY,
    // which the callers here turn into a throw.
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA trusted_schema=OFF");
}

SqliteDb::~SqliteDb() {
    if (m_db) sqlite3_close_v2(m_db);
}

// The moved-from object is left with a null handle, so its destructor closes nothing.
SqliteDb::SqliteDb(SqliteDb&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    // Without the self-check, a self-move would close the handle and then keep the closed pointer.
    if (this != &other) {
        if (m_db) sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

// Runs every statement in sql and discards any rows. The error text SQLite allocates is freed
// before the throw, so it is copied into a QString first.
void SqliteDb::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = error ? QString::fromUtf8(error) : QString("unknown error");
        sqlite3_free(error);
        throw SqliteError(text.toStdString());
    }
}

int SqliteDb::user_version() {
    Statement s = prepare("PRAGMA user_version");
    return s.step() ? int(s.integer(0)) : 0;
}

// quick_check(1) stops at the first problem, so at most one line comes back.
QString SqliteDb::quick_check() {
    Statement s = prepare("PRAGMA quick_check(1)");
    return s.step() ? s.text(0) : QString("no answer");
}

// The target is opened with create on, so a missing file is made. A step of -1 copies every page
// in one pass. finish runs before rc is checked so the backup object is freed on failure too, and
// the error is read from the target handle.
void SqliteDb::backup_to(const QString& path) {
    SqliteDb target(path);
    sqlite3_backup* b = sqlite3_backup_init(target.m_db, "main", m_db, "main");
    if (!b) fail(target.m_db, "Could not start the backup");
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) fail(target.m_db, "Could not copy the history");
    // A single file: the copy carries no side files.
    target.exec("PRAGMA journal_mode=DELETE");
}

// Only the first statement of sql is prepared and any tail is ignored. A failed prepare uses the
// SQL text itself as the label of the error.
SqliteDb::Statement::Statement(sqlite3* db, const char* sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) fail(db, sql);
}

SqliteDb::Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is freed when bind
// returns. Parameter indexes start at 1.
SqliteDb::Statement& SqliteDb::Statement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

SqliteDb::Statement& SqliteDb::Statement::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) fail(m_db, "bind");
    return *this;
}

// Any code other than ROW or DONE throws, for example SQLITE_BUSY once the busy wait runs out or a
// constraint failure.
bool SqliteDb::Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(m_db, "step");
}

// Rewinds the statement so it can run again, and sets every parameter back to NULL so that a value
// bound for the last run is not reused.
void SqliteDb::Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

// column_text is called before column_bytes so the byte count is that of the UTF-8 form. SQL NULL
// gives a null pointer and so a null QString.
QString SqliteDb::Statement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
}

bool SqliteDb::Statement::is_null(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// SQL NULL reads as 0 here; is_null tells the two apart.
int64_t SqliteDb::Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

// IMMEDIATE takes the write lock at once, so a busy database fails here and not at the first write
// halfway through.
SqliteTransaction::SqliteTransaction(SqliteDb& db) : m_db(db) {
    m_db.exec("BEGIN IMMEDIATE");
}

// Errors are swallowed because this can run while another exception is unwinding the stack.
SqliteTransaction::~SqliteTransaction() {
    if (m_open) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const SqliteError&) {
        }
    }
}

// If COMMIT throws, m_open stays true and the destructor rolls back.
void SqliteTransaction::commit() {
    m_db.exec("COMMIT");
    m_open = false;
}

}  // namespace quorvik
