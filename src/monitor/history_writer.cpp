/*
 * Writes history rows and pass records to a LinkHistory file on one background thread. append and
 * append_pass queue items under m_mutex from any thread and wake that thread. It swaps out the
 * whole queue, writes the rows in one call and then each pass, and reports every outcome through
 * the item's callback on its own thread. wait_idle waits on m_idle until the queue is empty and
 * m_busy is clear; the destructor sets m_stopping and joins once the queue is drained.
 */
#include "monitor/history_writer.h"

#include <memory>

namespace quorvik {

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

void HistoryWriter::append(HistoryRow row, RowWritten done) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(RowItem{std::move(row), std::move(done)});
    }
    m_wake.notify_one();
}

void HistoryWriter::append_pass(PassRow pass, PassWritten done) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(PassItem{std::move(pass), std::move(done)});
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
        std::deque<Item> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) return;  // stopping, all written
            batch.swap(m_queue);
            // Set under the same lock that empties the queue, so wait_idle cannot see an empty
            // queue while this batch is still unwritten.
            m_busy = true;
        }
        // The rows queued together go in one transaction; a pass after them.
        QList<HistoryRow> rows;
        std::vector<RowWritten> row_done;
        std::vector<PassItem> passes;
        for (Item& item : batch) {
            if (auto* r = std::get_if<RowItem>(&item)) {
                rows.append(std::move(r->row));
                row_done.push_back(std::move(r->done));
            } else {
                passes.push_back(std::move(std::get<PassItem>(item)));
            }
        }
        QString error;
        try {
            if (!history) history = std::make_unique<LinkHistory>(m_path);
            if (!rows.isEmpty()) history->append(rows);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            history.reset();  // opened afresh for the next rows
        }
        // All rows of the batch go through one append call, so each row's callback gets the same
        // error, or an empty one.
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (row_done[size_t(i)]) row_done[size_t(i)](rows[i], error);
        for (PassItem& p : passes) {
            QString pass_error;
            try {
                if (!history) history = std::make_unique<LinkHistory>(m_path);
                history->append_pass(p.pass);
            } catch (const std::exception& e) {
                pass_error = QString::fromUtf8(e.what());
                history.reset();
            }
            if (p.done) p.done(pass_error);
            if (!pass_error.isEmpty()) error = pass_error;
        }
        {
            std::lock_guard lock(m_mutex);
            m_error = error;
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

}  // namespace quorvik
