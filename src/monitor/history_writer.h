#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

#include "core/link_history.h"

namespace quorvik {

// The one writer of the check history: rows and passes are queued from any
// thread and written on its own. A row that cannot be written is reported
// to its callback with SQLite's reason, never dropped in silence; the file
// is opened afresh for the next rows, so writing resumes once it can.
class HistoryWriter {
  public:
    // On the writer's thread, once the row is stored (error empty, the row
    // with its reasons) or could not be (error set).
    using RowWritten = std::function<void(const HistoryRow& row, const QString& error)>;
    using PassWritten = std::function<void(const QString& error)>;

    explicit HistoryWriter(QString path);
    ~HistoryWriter();  // writes what is queued, then ends
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    void append(HistoryRow row, RowWritten done = {});
    void append_pass(PassRow pass, PassWritten done = {});
    // Returns when everything queued so far is written (or failed).
    void wait_idle();
    // The last failure; empty when the last write went well.
    QString last_error() const;
    const QString& path() const { return m_path; }

  private:
    struct RowItem {
        HistoryRow row;
        RowWritten done;
    };
    struct PassItem {
        PassRow pass;
        PassWritten done;
    };
    using Item = std::variant<RowItem, PassItem>;
    void _run();

    const QString m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Item> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    QString m_error;
    std::thread m_thread;
};

}  // namespace quorvik
