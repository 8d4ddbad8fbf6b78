// The site worker and the verification workers. Workers never touch
// widgets or files: they post messages, handled here on the main thread.
#include "app/backlinks/site_processing.h"

#include <QHash>

#include "app/backlinks/browser_verify_setting.h"
#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_queue_view.h"
#include "app/shell/messages.h"
#include "app/shell/workers.h"
#include "automation/polite_fetch.h"
#include "automation/robots_cache.h"
#include "automation/site_submission.h"
#include "automation/verification.h"
#include "core/storage.h"

namespace quorvik {

namespace {

bool is_pending(const std::string& status) {
    return status == "Queued" || status == "Needs Follow-Up" || status == "Failed";
}

// How many links a pass found lost since their previous check.
QString lost_text(int lost) {
    return lost == 1 ? QString("1 link was lost since the previous check.")
                     : QString("%1 links were lost since the previous check.").arg(lost);
}

// A run cut short from outside; it leaves its record alone.
struct Interrupted {};

QStringList to_qlist(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& s : items) out.append(qs(s));
    return out;
}

// The pass's checker, stopped by `stop`; none when the second look is off.
std::unique_ptr<BrowserChecker> make_checker(std::optional<BrowserCheckOptions> options,
                                             std::shared_ptr<browser::StopToken> stop) {
    if (!options) return nullptr;
    options->launch.stop = std::move(stop);
    return std::make_unique<BrowserChecker>(std::move(*options));
}

// Tells the log why the browser could not take its second look this pass.
void report_browser_failure(Workers& workers, const BrowserChecker* browser) {
    if (browser && !browser->launch_error().isEmpty())
        workers.post(msg::Log{"The browser check could not run: " + browser->launch_error()});
}

}  // namespace

SiteProcessing::SiteProcessing(TabContext ctx, SiteQueueView& view, QObject* parent)
    : QObject(parent),
      m_ctx(std::move(ctx)),
      m_view(view),
      history(std::make_unique<LinkHealthLog>(m_ctx.storage.paths().DATA_DIR, m_ctx.clock)) {
    _register_handlers();
}

SiteProcessing::~SiteProcessing() = default;

// -------------------------------------------------------- site processing

void SiteProcessing::process_selected_site() {
    const auto index = m_view._selected_site_index();
    if (!index) {
        m_ctx.messages._silent_popup("Select Site", "Select a site first.");
        return;
    }
    _start_processing(*index);
}

void SiteProcessing::process_next_site() {
    std::optional<int> next;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        for (size_t i = 0; i < m_ctx.state.sites.size(); ++i) {
            if (is_pending(m_ctx.state.sites[i]->status)) {
                next = int(i);
                break;
            }
        }
    }
    if (!next) {
        m_ctx.messages._silent_popup("Queue Complete", "No queued or follow-up sites remain.");
        return;
    }
    m_view.select_site(*next);
    m_view.update_site_details();
    _start_processing(*next);
}

void SiteProcessing::_start_processing(int position) {
    if (processing) {
        m_ctx.messages._silent_popup("Busy", "A site is already being processed.");
        return;
    }
    if (position < 0 || position >= int(m_ctx.state.sites.size())) return;
    std::shared_ptr<BacklinkSite> site = m_ctx.state.sites[size_t(position)];
    QString name;
    bool has_url = false;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        has_url = !site->profile_url.empty() || !site->signup_url.empty();
        if (has_url) {
            site->status = "In Progress";
            site->last_processed = ss(m_ctx.now().toString("yyyy-MM-dd HH:mm:ss"));
            site->last_result = "Automation started";
            name = qs(site->name);
        }
    }
    if (!has_url) {
        m_ctx.messages._silent_popup("Missing URL", "This site does not have a valid URL.");
        return;
    }
    processing = true;
    m_view.refresh_site_tree();
    m_view.update_site_details();
    m_view.persist_sites(false);
    m_view._append_profile_log(QString("Starting processing for %1.").arg(name));
    m_ctx.workers.start([this, position, site, second_look = _second_look()] {
        _run_processing_worker(position, site, second_look);
    });
}

std::optional<BrowserCheckOptions> SiteProcessing::_second_look() const {
    if (!verify_in_browser(m_ctx.state.app_config)) return std::nullopt;
    BrowserCheckOptions options;
    options.launch = m_ctx.options.submission.launch;
    options.launch.kind = browser_kind_of_choice(m_ctx.state.browser_choice->get());
    return options;
}

void SiteProcessing::_run_processing_worker(int position, std::shared_ptr<BacklinkSite> site,
                                            std::optional<BrowserCheckOptions> second_look) {
    WorkerRun run(m_ctx.workers);
    BacklinkSite copy;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        copy = *site;
    }
    msg::ProcessingResult result{position, qs(copy.name), false, {}};
    try {
        SubmissionOptions options = m_ctx.options.submission;
        options.launch.stop = run.stop_token();
        const PauseCallback pause = [&run](const BacklinkSite& s) {
            run.pause(msg::Pause{qs(s.name), nullptr});
        };
        process_site_submission(copy, m_ctx.state.brand_snapshot(), run.log<msg::Log>(), pause,
                                options);

        QString page_url;
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            if (site->backlink_url.empty()) {
                site->backlink_url =
                    site->profile_url.empty() ? site->signup_url : site->profile_url;
            }
            copy = *site;
        }
        page_url = qs(!copy.backlink_url.empty()  ? copy.backlink_url
                      : !copy.profile_url.empty() ? copy.profile_url
                                                  : copy.signup_url);
        const QStringList expected = to_qlist(copy.all_target_urls(m_ctx.state.brand_snapshot()));
        FetchOptions fetch = m_ctx.options.fetch;
        fetch.cancel = m_ctx.workers.cancel_flag();
        // The form's browser is closed by now; a second look uses its own.
        const auto browser = make_checker(second_look, run.stop_token());
        const PageCheck check = _check_page(page_url, expected, fetch, browser.get());
        report_browser_failure(m_ctx.workers, browser.get());
        if (browser) browser->close();
        const VerificationResult& r = check.result;
        // Cut short by the shut-down: no verdict, and the record stays as it
        // is; the next start sees the run was interrupted.
        if (r.cancelled) throw Interrupted();
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            site->backlink_verified = r.verified;
            if (r.verified) {
                site->status = "Verified";
                site->last_result = ss("Automation completed and verified on " + r.checked_url);
            } else {
                site->status = "Needs Follow-Up";
                site->last_result =
                    r.error.isEmpty()
                        ? ss(QString("Automation completed. Verified %1 of %2 expected links on %3")
                                 .arg(r.matched_urls.size())
                                 .arg(expected.size())
                                 .arg(r.checked_url))
                        : ss("Automation completed, but verification failed: " + r.error);
            }
        }
        _log_health(*site, page_url, expected, check, fetch);
        result.success = true;
    } catch (const RunClosing& e) {
        // Ended with the program at its prompt: the record keeps what the
        // start set, and the next start sees the run was interrupted.
        result.error = e.what();
    } catch (const Interrupted&) {
        result.error = "The verification was cut short.";
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            site->status = "Failed";
            site->last_result = e.what();
        }
        result.error = e.what();
    }
    run.finish(std::move(result));
}

// ---------------------------------------------------------- verification

SiteProcessing::SiteCheck SiteProcessing::_site_check(const BacklinkSite& site, const Json& brand) {
    BacklinkSite copy;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        copy = site;
    }
    return {qs(!copy.profile_url.empty()    ? copy.profile_url
               : !copy.backlink_url.empty() ? copy.backlink_url
                                            : copy.signup_url),
            to_qlist(copy.all_target_urls(brand)), qs(copy.name)};
}

void SiteProcessing::_record_verdict(BacklinkSite& site, const VerificationResult& r,
                                     qsizetype expected) {
    std::lock_guard lock(m_ctx.state.records_mutex);
    site.last_processed = ss(m_ctx.now().toString("yyyy-MM-dd HH:mm:ss"));
    site.backlink_verified = r.verified;
    if (r.verified) {
        site.status = "Verified";
        site.last_result = ss("Verified links on " + r.checked_url);
    } else {
        site.status = "Needs Follow-Up";
        site.last_result = r.error.isEmpty() ? ss(QString("Matched %1 of %2 expected links on %3")
                                                      .arg(r.matched_urls.size())
                                                      .arg(expected)
                                                      .arg(r.checked_url))
                                             : ss("Verification failed: " + r.error);
    }
}

PageCheck SiteProcessing::_check_page(const QString& page_url, const QStringList& expected,
                                      const FetchOptions& fetch, BrowserChecker* browser) {
    if (page_url.isEmpty()) {
        PageCheck none;
        none.result = verify_backlink_urls(page_url, expected);  // the error alone
        return none;
    }
    PageCheck plain = plain_page_check(page_url, fetch_trace_gated(page_url, fetch), expected);
    if (!browser || fetch.cut_short()) return plain;
    return browser->review(page_url, expected, std::move(plain));
}

void SiteProcessing::_log_health(const BacklinkSite& site, const QString& page_url,
                                 const QStringList& expected, const PageCheck& check,
                                 const FetchOptions& fetch,
                                 const std::shared_ptr<std::atomic_int>& lost) {
    const FetchTrace& trace = check.trace;
    if (trace.cancelled || page_url.isEmpty()) return;
    const QString final_url = trace.final_url.isEmpty() ? page_url : trace.final_url;
    const RobotsAnswer robots = trace.error.isEmpty() || trace.status == 404 || trace.status == 410
                                    ? robots_answer(final_url, fetch)
                                    : RobotsAnswer::unknown;
    QString status;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        status = qs(site.status);
    }
    history->record(page_url, expected, status, check, robots, lost);
}

VerificationResult SiteProcessing::_verify_site(BacklinkSite& site, const Json& brand,
                                                BrowserChecker* browser) {
    const SiteCheck check = _site_check(site, brand);
    FetchOptions fetch = m_ctx.options.fetch;
    fetch.cancel = m_ctx.workers.cancel_flag();
    const PageCheck page = _check_page(check.page_url, check.expected, fetch, browser);
    // A fetch cut short is no verdict: the record stays as it was.
    if (!page.result.cancelled) {
        _record_verdict(site, page.result, check.expected.size());
        _log_health(site, check.page_url, check.expected, page, fetch);
    }
    return page.result;
}

void SiteProcessing::verify_selected_site() {
    const auto index = m_view._selected_site_index();
    if (!index || *index >= int(m_ctx.state.sites.size())) {
        m_ctx.messages._silent_popup("Select Site", "Select a site first.");
        return;
    }
    if (verifying_selected) {
        m_ctx.messages._silent_popup("Busy", "A site is already being verified.");
        return;
    }
    std::shared_ptr<BacklinkSite> site = m_ctx.state.sites[size_t(*index)];
    QString name;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        name = qs(site->name);
    }
    // On a worker, so the window stays usable however slow the page is; the
    // record changes only when the verdict is in.
    verifying_selected = true;
    m_view.set_verifying(true);
    m_view._append_profile_log(QString("Verifying %1...").arg(name));
    const Json brand = m_ctx.state._profile_snapshot();
    m_ctx.workers.start([this, site, brand, second_look = _second_look()] {
        WorkerRun run(m_ctx.workers);  // its token kills the browser at shut-down
        VerificationResult r;
        {
            const auto browser = make_checker(second_look, run.stop_token());
            r = _verify_site(*site, brand, browser.get());
            report_browser_failure(m_ctx.workers, browser.get());
        }
        history->flush();  // the details read the new row
        msg::VerifySelectedDone done{r.verified, r.cancelled, {}};
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            done.result = qs(site->last_result);
        }
        m_ctx.workers.post(std::move(done));
    });
}

void SiteProcessing::verify_all_sites() {
    if (m_ctx.state.sites.empty()) {
        m_ctx.messages._silent_popup("No Sites", "No sites are loaded.");
        return;
    }
    if (verifying_all) {
        m_ctx.messages._silent_popup("Busy", "A verification pass is already running.");
        return;
    }
    m_ctx.messages._silent_popup(
        "Verifying",
        QString("Checking %1 sites in the background. Results will update when complete.")
            .arg(m_ctx.state.sites.size()));
    auto pass = m_ctx.state.sites;  // the sites in the list when the pass starts
    verifying_all = true;
    m_verify_stop = std::make_shared<std::atomic_bool>(false);
    m_verify_browser_stop = m_ctx.workers.new_stop_token();
    m_view.show_verify_progress(0, int(pass.size()));
    auto second_look = _second_look();
    if (second_look) second_look->launch.stop = m_verify_browser_stop;
    m_ctx.workers.start([this, pass, stop = m_verify_stop, second_look] {
        _verify_all_worker(pass, stop, second_look);
    });
}

void SiteProcessing::stop_verify_all() {
    if (m_verify_stop) m_verify_stop->store(true);
    if (m_verify_browser_stop) m_verify_browser_stop->stop();
}

void SiteProcessing::_verify_all_worker(std::vector<std::shared_ptr<BacklinkSite>> pass,
                                        std::shared_ptr<std::atomic_bool> stop,
                                        std::optional<BrowserCheckOptions> second_look) {
    const int total = int(pass.size());
    int done = 0;
    int verified = 0;
    QStringList failures;
    auto record = [&](BacklinkSite& site, const SiteCheck& check, const VerificationResult& r) {
        _record_verdict(site, r, check.expected.size());
        ++done;
        if (r.verified) {
            ++verified;
        } else {
            std::lock_guard lock(m_ctx.state.records_mutex);
            failures.append(QString("%1: %2").arg(check.name, qs(site.last_result)));
        }
    };

    // A page that several sites share is fetched once.
    QStringList pages;
    QHash<QString, int> page_of;
    std::vector<std::vector<size_t>> sites_of;
    for (size_t i = 0; i < pass.size(); ++i) {
        const SiteCheck check = _site_check(*pass[i], m_ctx.state.brand_snapshot());
        if (check.page_url.isEmpty()) {
            record(*pass[i], check,
                   verify_backlink_urls({}, check.expected));  // no fetch: the error alone
            continue;
        }
        auto it = page_of.constFind(check.page_url);
        if (it == page_of.constEnd()) {
            it = page_of.insert(check.page_url, int(pages.size()));
            pages.append(check.page_url);
            sites_of.emplace_back();
        }
        sites_of[size_t(it.value())].push_back(i);
    }
    if (done > 0) m_ctx.workers.post(msg::VerifyProgress{done, total});

    PoliteOptions options;
    options.fetch = m_ctx.options.fetch;
    options.fetch.cancel = m_ctx.workers.cancel_flag();
    options.fetch.stop = stop;
    auto lost = std::make_shared<std::atomic_int>(0);
    fetch_missing_robots(pages, options);
    const auto browser =
        make_checker(second_look, second_look ? second_look->launch.stop : nullptr);
    // Records one site's verdict on its page, with the history row.
    auto settle = [&](size_t i, int page, const PageCheck& judged, RobotsAnswer robots) {
        const SiteCheck check = _site_check(*pass[i], m_ctx.state.brand_snapshot());
        record(*pass[i], check, judged.result);
        QString status;
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            status = qs(pass[i]->status);
        }
        history->record(pages[page], check.expected, status, judged, robots, lost);
    };
    // Pages for the browser wait until every fetch is done: its calls must
    // not run inside the fetches' event loop. Their sites are done after.
    struct Deferred {
        size_t site;
        int page;
        VerificationResult plain;
    };
    std::vector<Deferred> deferred;
    QHash<int, std::pair<PageCheck, RobotsAnswer>> deferred_pages;
    fetch_politely(pages, options, [&](int page, FetchTrace trace) {
        // Read once for every site on the page, the browser's decision and the history.
        const QByteArray html = drop_invalid_utf8(trace.body);
        const QString final_url = trace.final_url.isEmpty() ? pages[page] : trace.final_url;
        // An origin reached only by a redirect was not asked before the pass.
        const RobotsAnswer robots =
            RobotsCache::instance().answer(final_url).value_or(RobotsAnswer::unknown);
        PageCheck judged;
        judged.trace = std::move(trace);
        judged.facts = std::make_shared<const PageFacts>(read_page_facts(html));
        for (size_t i : sites_of[size_t(page)]) {
            // The brand values as they stand now.
            const SiteCheck check = _site_check(*pass[i], m_ctx.state.brand_snapshot());
            VerificationResult& r = judged.result;
            if (judged.trace.error.isEmpty()) {
                r = match_expected_links(pages[page], *judged.facts, html, check.expected);
            } else {
                r = VerificationResult{};
                r.checked_url = pages[page];
                r.error = judged.trace.error;
            }
            if (browser && browser->wants(check.expected, judged)) {
                if (deferred_pages.contains(page) ||
                    deferred_pages.size() < browser->options().max_pages) {
                    deferred_pages.insert(page, {judged, robots});
                    deferred.push_back({i, page, r});
                    continue;
                }
                PageCheck skipped = judged;
                browser->skip(skipped);
                settle(i, page, skipped, robots);
                continue;
            }
            settle(i, page, judged, robots);
        }
        m_ctx.workers.post(msg::VerifyProgress{done, total});
    });
    for (const Deferred& d : deferred) {
        if (options.fetch.cut_short()) break;
        const auto& [page_check, robots] = deferred_pages[d.page];
        PageCheck plain = page_check;
        plain.result = d.plain;
        const SiteCheck check = _site_check(*pass[d.site], m_ctx.state.brand_snapshot());
        const PageCheck judged = browser->review(pages[d.page], check.expected, std::move(plain));
        if (judged.result.cancelled) break;
        settle(d.site, d.page, judged, robots);
        m_ctx.workers.post(msg::VerifyProgress{done, total});
    }
    report_browser_failure(m_ctx.workers, browser.get());
    if (browser) browser->close();
    history->flush();
    // Stopped, or cut short by a close: the sites not done stay as they were.
    if ((stop->load() || options.fetch.cancel->load()) && done < total) {
        m_ctx.workers.post(msg::VerifyAllStopped{verified, done, total, failures, lost->load()});
        return;
    }
    // The total is corrected to the list's size when handled.
    m_ctx.workers.post(msg::VerifyAllDone{verified, total, failures, lost->load()});
}

void SiteProcessing::_end_verify_all(const QStringList& failures, int lost) {
    verifying_all = false;
    m_verify_stop.reset();
    if (m_verify_browser_stop) m_ctx.workers.drop_stop_token(m_verify_browser_stop);
    m_view.show_verify_progress(0, 0);
    for (const QString& line : failures)
        m_view._append_profile_log(QString("Not verified: %1").arg(line));
    m_view._append_profile_log(lost_text(lost));
    m_view.persist_sites(false);
    m_view.refresh_site_tree();
    m_view.update_site_details();
    m_ctx.save_config();
}

// --------------------------------------------------------------- messages

void SiteProcessing::_register_handlers() {
    Workers& w = m_ctx.workers;
    w.on<msg::Log>([this](const msg::Log& m) { m_view._append_profile_log(m.line); });
    w.on<msg::Pause>([this](const msg::Pause& m) {
        auto gate = m.gate;
        m_ctx.messages.prompt(
            "Manual Verification Required",
            QString("Site: %1\n\nFinish any CAPTCHA, SMS, email verification, or "
                    "additional profile fields in the browser.\n\nSubmit the form in "
                    "the browser, then click OK here to continue.")
                .arg(m.site_name),
            [gate] {
                if (gate) gate->open();
            });
    });
    w.on<msg::ProcessingResult>([this](const msg::ProcessingResult& m) {
        processing = false;
        m_view.persist_sites(false);
        m_view.refresh_site_tree();
        if (m.success) {
            m_view._append_profile_log(QString("Completed %1.").arg(m.site_name));
        } else {
            m_view._append_profile_log(QString("Failed %1: %2").arg(m.site_name, m.error));
        }
        m_view.update_site_details();
    });
    w.on<msg::VerifySelectedDone>([this](const msg::VerifySelectedDone& m) {
        verifying_selected = false;
        m_view.set_verifying(false);
        if (m.cancelled) return;
        m_view.persist_sites(false);
        m_view.refresh_site_tree();
        m_view.update_site_details();
        if (m.verified) {
            m_ctx.messages._silent_popup("Verification Complete", "All expected links were found.");
        } else {
            m_ctx.messages._silent_popup("Verification Incomplete", m.result);
        }
    });
    w.on<msg::VerifyProgress>([this](const msg::VerifyProgress& m) {
        // The table is not redrawn during a pass; only the row moves.
        if (verifying_all) m_view.show_verify_progress(m.done, m.total);
        emit verify_progress(m.done, m.total);
    });
    w.on<msg::VerifyAllStopped>([this](const msg::VerifyAllStopped& m) {
        _end_verify_all(m.failures, m.lost);
        QString text = QString("Verified %1 of %2 sites checked; %3 not checked.")
                           .arg(m.verified)
                           .arg(m.done)
                           .arg(m.total - m.done);
        if (m.lost > 0) text += " " + lost_text(m.lost);
        m_ctx.messages._silent_popup("Verification Stopped", text);
    });
    w.on<msg::VerifyAllDone>([this](const msg::VerifyAllDone& m) {
        _end_verify_all(m.failures, m.lost);
        QString text =
            QString("Verified %1 of %2 sites.").arg(m.verified).arg(m_ctx.state.sites.size());
        if (m.lost > 0) text += " " + lost_text(m.lost);
        m_ctx.messages._silent_popup("Verification Complete", text);
    });
}

}  // namespace quorvik
