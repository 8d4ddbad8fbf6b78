#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/app_context.h"
#include "automation/browser_check.h"
#include "monitor/link_check.h"
#include "monitor/link_monitor.h"

namespace quorvik {

class SiteQueueView;
class LinkHealthLog;

// The first tab's runs: processing a site in the browser, and the link
// checks (one site, all of them, after a run), which the link monitor runs;
// and the handling of their messages.
class SiteProcessing : public QObject {
    Q_OBJECT
  public:
    SiteProcessing(TabContext ctx, SiteQueueView& view, QObject* parent);
    ~SiteProcessing() override;

    void process_selected_site();
    void process_next_site();
    void _start_processing(int position);
    void verify_selected_site();
    void verify_all_sites();
    // A check of the submitted links (check_wants) as a Verify All of those
    // sites, with its progress row and Stop: the command line's hand-off and
    // the schedule's catch-up. `done` gets its outcome on the main thread;
    // while a pass runs, it gets that pass's outcome instead. `announce`:
    // a desktop notification of losses and changes at its end.
    void start_link_check(PassOrigin origin, bool announce,
                          std::function<void(const CheckOutcome&)> done);
    // Ends the running "Verify All" pass: fetches in flight are cancelled
    // and the sites not yet done keep their records.
    void stop_verify_all();
    // A link check runs (Verify Selected or Verify All).
    bool link_check_running() const { return verifying_all || verifying_selected; }
    // Stops every link check and waits until each has ended; main thread.
    void stop_link_checks_and_wait();

    // A site worker runs.
    bool processing = false;
    // "Verify Selected" runs.
    bool verifying_selected = false;
    // A "Verify All" pass runs.
    bool verifying_all = false;

  private:
    TabContext m_ctx;
    SiteQueueView& m_view;

  public:
    // Runs the passes and writes the check history; shared with the workers.
    std::shared_ptr<LinkMonitor> monitor;
    // Reads the check history for the details and the export.
    std::unique_ptr<LinkHealthLog> history;

  signals:
    // A "Verify All" pass has done `done` of its `total` sites; main thread.
    void verify_progress(int done, int total);
    // A Verify All pass or a check has ended (stopped or not); main thread.
    void verify_all_ended();

  private:
    void _register_handlers();
    // What a pass over `sites` reads, taken on the main thread.
    PassInput _pass_input(std::vector<std::shared_ptr<BacklinkSite>> sites, PassScope scope,
                          std::shared_ptr<std::atomic_bool> stop = {}) const;
    // A pass over `sites` on a worker, ending in VerifyAllDone or -Stopped.
    void _start_pass(std::vector<std::shared_ptr<BacklinkSite>> sites, PassOrigin origin);
    // The pass's end in the log, saved and redrawn; its waiters told.
    void _end_verify_all(const QStringList& failures, int lost,
                         const std::shared_ptr<const CheckOutcome>& outcome);
    // The browser's second look as the tab is set now, or none when it is
    // off; main thread. The run adds its stop token.
    std::optional<BrowserCheckOptions> _second_look() const;
    std::shared_ptr<std::atomic_bool> m_verify_stop;
    // Kills the pass's browser at Stop.
    std::shared_ptr<browser::StopToken> m_verify_browser_stop;
    // Raised to stop "Verify Selected" and a run's check.
    std::shared_ptr<std::atomic_bool> m_check_stop = std::make_shared<std::atomic_bool>(false);
    // Told of the running pass's outcome: hand-offs of the command line.
    std::vector<std::function<void(const CheckOutcome&)>> m_check_waiters;
    bool m_announce = false;
};

}  // namespace quorvik
