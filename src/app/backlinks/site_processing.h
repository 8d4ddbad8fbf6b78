#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/app_context.h"
#include "automation/browser_check.h"
#include "automation/fetch_trace.h"

namespace quorvik {

class SiteQueueView;
class LinkHealthLog;

// The first tab's runs: processing a site in the browser, verifying one
// site or all of them, and the handling of their messages.
class SiteProcessing : public QObject {
    Q_OBJECT
  public:
    SiteProcessing(TabContext ctx, SiteQueueView& view, QObject* parent);
    ~SiteProcessing() override;

    void process_selected_site();
    void process_next_site();
    void _start_processing(int position);
    // On the site worker: the browser run, then verification; posts the result.
    void _run_processing_worker(int position, std::shared_ptr<BacklinkSite> site,
                                std::optional<BrowserCheckOptions> second_look = {});
    // Verifies one site and records the outcome; any thread. With a
    // checker, a page a plain fetch cannot judge is looked at in the browser.
    VerificationResult _verify_site(BacklinkSite& site, const Json& brand,
                                    BrowserChecker* browser = nullptr);
    void verify_selected_site();
    void verify_all_sites();
    // Ends the running "Verify All" pass: fetches in flight are cancelled
    // and the sites not yet done keep their records.
    void stop_verify_all();
    void _verify_all_worker(std::vector<std::shared_ptr<BacklinkSite>> pass,
                            std::shared_ptr<std::atomic_bool> stop,
                            std::optional<BrowserCheckOptions> second_look = {});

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
    // The check history: every verification appends a row.
    std::unique_ptr<LinkHealthLog> history;

  signals:
    // A "Verify All" pass has done `done` of its `total` sites; main thread.
    void verify_progress(int done, int total);

  private:
    void _register_handlers();
    // The page a site is checked on, and what it must link to.
    struct SiteCheck {
        QString page_url;
        QStringList expected;
        QString name;
    };
    SiteCheck _site_check(const BacklinkSite& site, const Json& brand);
    // `_verify_site`'s rules applied to the record, under the records lock.
    void _record_verdict(BacklinkSite& site, const VerificationResult& r, qsizetype expected);
    // The pass's end in the log, saved and redrawn.
    void _end_verify_all(const QStringList& failures, int lost);
    // Fetches the page once, and looks again in the browser when the
    // checker says so: the verdict, and what the history is judged on.
    PageCheck _check_page(const QString& page_url, const QStringList& expected,
                          const FetchOptions& fetch, BrowserChecker* browser);
    // Appends the check to the history, with robots.txt asked when needed.
    void _log_health(const BacklinkSite& site, const QString& page_url, const QStringList& expected,
                     const PageCheck& check, const FetchOptions& fetch,
                     const std::shared_ptr<std::atomic_int>& lost = {});
    // The browser's second look as the tab is set now, or none when it is
    // off; main thread. The run adds its stop token.
    std::optional<BrowserCheckOptions> _second_look() const;
    std::shared_ptr<std::atomic_bool> m_verify_stop;
    // Kills the pass's browser at Stop.
    std::shared_ptr<browser::StopToken> m_verify_browser_stop;
};

}  // namespace quorvik
