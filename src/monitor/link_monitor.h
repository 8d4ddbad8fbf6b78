#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "monitor/verification_pass.h"

namespace quorvik {

class HistoryWriter;

// The link check of one data folder: runs passes and owns the history's
// one writer. Shared by whoever starts a pass; a pass holds the writer it
// began with, so a reopen never ends a writer under a running pass.
class LinkMonitor {
  public:
    static constexpr const char* FILE_NAME = "link_history.sqlite";

    // Sets a damaged history aside first (see startup_notice).
    LinkMonitor(const QString& data_dir, std::function<QDateTime()> clock);
    ~LinkMonitor();
    LinkMonitor(const LinkMonitor&) = delete;
    LinkMonitor& operator=(const LinkMonitor&) = delete;

    QString path() const { return m_path; }
    // What to tell the user about a damaged history set aside, or empty.
    QString startup_notice() const { return m_notice; }

    // Runs one pass on the calling thread; any thread.
    PassReport run(const PassInput& input, const PassCallbacks& callbacks = {});
    // Returns when every row queued so far is on disk.
    void flush();
    // Writes what is queued and lets go of the file (before a restore or a
    // reset replaces it); the next pass opens it afresh.
    void reopen();

  private:
    std::shared_ptr<HistoryWriter> _writer();

    QString m_path;
    std::function<QDateTime()> m_clock;
    QString m_notice;
    mutable std::mutex m_mutex;
    std::shared_ptr<HistoryWriter> m_writer;
};

}  // namespace quorvik
