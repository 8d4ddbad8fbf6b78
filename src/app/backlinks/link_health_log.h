#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/exports.h"
#include "core/health.h"
#include "core/history_queries.h"
#include "core/link_history.h"
#include "core/models.h"

namespace quorvik {

class LinkMonitor;

// The window's reader of the check history, for the details and the
// export; the link monitor writes it. Main thread.
class LinkHealthLog {
  public:
    LinkHealthLog(std::shared_ptr<LinkMonitor> monitor, std::function<QDateTime()> clock);
    ~LinkHealthLog();

    QString path() const;
    // Returns when every row recorded so far is on disk.
    void flush();

    // The details panel's lines for a site.
    QStringList detail_lines(const BacklinkSite& site, const QStringList& expected);
    // Every row of the site's pages, oldest first.
    QList<HistoryRow> site_rows(const BacklinkSite& site, const QStringList& expected);

    // Each site's latest check, read with one query; none where the history
    // cannot be read.
    std::vector<SiteHealth> latest_health(const QList<HistorySite>& sites);

    // Every check of the sites' pages for the export, site by site, oldest
    // first; waits for the rows queued so far.
    std::vector<HistoryExportRow> export_rows(const std::vector<BacklinkSite>& sites,
                                              const Json& brand);

    // The newest pass over every site that was not stopped, if any.
    std::optional<PassRow> last_complete_pass();

    // Before a restore or a reset, with no check running: the file is
    // written, let go of, and opened again on the next use.
    void close();

  private:
    LinkHistory* _reader();

    std::shared_ptr<LinkMonitor> m_monitor;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<LinkHistory> m_reader;
};

// The details' health line of a check: "Link Health: " and its summary (the
// status when it has none).
QString health_line(const QString& summary, const QString& status);
// The parts of a check's summary that say why its link does not count
// ("rel=nofollow", "noindex", "pricing missing"), joined by "; "; empty for
// Counts. A note on the one expected link goes without the link's name.
QString health_why(Health code, const QString& summary, const QStringList& expected);
// "Link health: Weak (rel=nofollow)" for a link that does not count; empty
// for Counts and for a check without health.
QString health_note(Health code, const QString& summary, const QStringList& expected);

}  // namespace quorvik
