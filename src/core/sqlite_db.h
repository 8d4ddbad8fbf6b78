#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvik {

// An SQLite failure, with SQLite's own words.
class SqliteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One connection, closed with its owner. Every file is opened as untrusted
// input: defensive mode on, no functions run from the schema.
class SqliteDb {
  public:
    explicit SqliteDb(const QString& path, bool create = true);
    // For a reader beside the writer of another process: nothing is written,
    // no file is added, no lock is held beyond a read.
    static SqliteDb read_only(const QString& path);
    ~SqliteDb();
    SqliteDb(SqliteDb&&) noexcept;
    SqliteDb& operator=(SqliteDb&&) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    class Statement {
      public:
        Statement(sqlite3* db, const char* sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& bind(int index, const QString& text);
        Statement& bind(int index, int64_t value);
        // True while a row is there to read.
        bool step();
        void reset();
        QString text(int column) const;
        int64_t integer(int column) const;
        bool is_null(int column) const;

      private:
        sqlite3* m_db;
        sqlite3_stmt* m_stmt = nullptr;
    };

    void exec(const char* sql);
    Statement prepare(const char* sql) { return Statement(m_db, sql); }
    int user_version();
    // "ok", or what PRAGMA quick_check found first.
    QString quick_check();
    // A consistent copy of the open database, by the online backup API.
    void backup_to(const QString& path);
    sqlite3* handle() const { return m_db; }

  private:
    SqliteDb(const QString& path, int flags);
    sqlite3* m_db = nullptr;
};

// A transaction that rolls back unless committed.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    void commit();

  private:
    SqliteDb& m_db;
    bool m_open = true;
};

}  // namespace quorvik
