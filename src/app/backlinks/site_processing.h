#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "app/shell/app_context.h"

namespace quorvik {

class SiteQueueView;

// The first tab's runs: processing a site in the browser, verifying one
// site or all of them, and the handling of their messages.
class SiteProcessing : public QObject {
    Q_OBJECT
  public:
    SiteProcessing(TabContext ctx, SiteQueueView& view, QObject* parent);

    void process_selected_site();
    void process_next_site();
    void _start_processing(int position);
    // On the site worker: the browser run, then verification; posts the result.
    void _run_processing_worker(int position, std::shared_ptr<BacklinkSite> site);
    // Verifies one site and records the outcome; any thread.
    VerificationResult _verify_site(BacklinkSite& site, const Json& brand);
    void verify_selected_site();
    void verify_all_sites();
    void _verify_all_worker(std::vector<std::shared_ptr<BacklinkSite>> pass);

    // A site worker runs.
    bool processing = false;
    // "Verify Selected" runs.
    bool verifying_selected = false;

  private:
    void _register_handlers();

    TabContext m_ctx;
    SiteQueueView& m_view;
};

}  // namespace quorvik
