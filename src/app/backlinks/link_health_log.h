#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "automation/browser_check.h"
#include "automation/link_health.h"
#include "core/exports.h"
#include "core/link_history.h"
#include "core/models.h"

namespace quorvik {

// The check history of the site queue: rows written by one writer thread
// from any worker, read on the main thread for the details and the export.
class LinkHealthLog {
  public:
    static constexpr const char* FILE_NAME = "link_history.sqlite";

    // Sets a damaged file aside first; `notice` receives what to tell the user.
    LinkHealthLog(QString data_dir, std::function<QDateTime()> clock);
    ~LinkHealthLog();

    QString path() const { return m_path; }
    // The notice of a damaged file set aside at start, or empty.
    QString startup_notice() const { return m_notice; }

    // Appends one check; any thread. A cancelled fetch writes nothing.
    void record(const QString& page_url, const QStringList& expected, const QString& status,
                const PageCheck& check, RobotsAnswer robots,
                const std::shared_ptr<std::atomic_int>& lost = {});
    // Returns when every row recorded so far is on disk.
    void flush();

    // The details panel's lines for a site; main thread.
    QStringList detail_lines(const BacklinkSite& site, const QStringList& expected);
    // Every row of the site's pages, oldest first; main thread.
    QList<HistoryRow> site_rows(const BacklinkSite& site, const QStringList& expected);

    // Every check of the sites' pages for the export, site by site, oldest
    // first; waits for the rows queued so far. Main thread.
    std::vector<HistoryExportRow> export_rows(const std::vector<BacklinkSite>& sites,
                                              const Json& brand);

    // Closes the file (before a backup's copy, a restore or a reset) and
    // opens it again on the next use.
    void close();

  private:
    LinkHistory* _reader();

    QString m_path;
    std::function<QDateTime()> m_clock;
    QString m_notice;
    std::unique_ptr<HistoryWriter> m_writer;
    std::unique_ptr<LinkHistory> m_reader;
};

// The pages a site's history is kept for: profile, backlink and signup URL.
QStringList history_pages(const BacklinkSite& site);

}  // namespace quorvik
