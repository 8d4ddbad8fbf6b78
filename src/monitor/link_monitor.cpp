/*
 * Owns the history path and the current HistoryWriter of one data folder; _writer hands that
 * writer out under m_mutex, so reopen can swap in a new one while running passes keep the old.
 */
#include "monitor/link_monitor.h"

#include <QDir>

#include "core/link_history.h"
#include "monitor/history_writer.h"

namespace quorvik {

LinkMonitor::LinkMonitor(const QString& data_dir, std::function<QDateTime()> clock)
    : m_path(QDir(data_dir).filePath(FILE_NAME)), m_clock(std::move(clock)) {
    QDir().mkpath(data_dir);
    // The damaged file is set aside before the writer is made, and the clock's time goes into the
    // set-aside name.
    m_notice = set_aside_damaged_history(m_path, m_clock().toString("yyyyMMdd-HHmmss"));
    m_writer = std::make_shared<HistoryWriter>(m_path);
}

LinkMonitor::~LinkMonitor() = default;

std::shared_ptr<HistoryWriter> LinkMonitor::_writer() {
    std::lock_guard lock(m_mutex);
    return m_writer;
}

PassReport LinkMonitor::run(const PassInput& input, const PassCallbacks& callbacks) {
    PassInput in = input;
    if (!in.clock) in.clock = m_clock;
    return run_verification_pass(in, _writer(), callbacks);
}

void LinkMonitor::flush() {
    _writer()->wait_idle();
}

void LinkMonitor::reopen() {
    std::shared_ptr<HistoryWriter> old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_writer, std::make_shared<HistoryWriter>(m_path));
    }
    // A pass that still holds it keeps it alive; it closes with the last holder.
    old->wait_idle();
}

}  // namespace quorvik
