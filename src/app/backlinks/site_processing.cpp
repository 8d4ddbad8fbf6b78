// The site worker and the verification workers. Workers never touch
// widgets or files: they post messages, handled here on the main thread.
// A worker body captures only what it holds by shared ownership (the hub,
// the records and their lock, the brand source, the monitor), never the
// window: one that outlives the shut-down's bounded wait ends harmlessly.
#include "app/backlinks/site_processing.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "app/backlinks/browser_verify_setting.h"
#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_queue_view.h"
#include "app/shell/messages.h"
#include "app/shell/workers.h"
#include "automation/site_submission.h"
#include "core/storage.h"
#include "monitor/check_command.h"

namespace quorvik {

namespace {

// Upper bound in ms on how long stop_link_checks_and_wait runs its event loop: 30 s.
constexpr int STOP_WAIT_MS = 30000;
// Extra ms allowed, once the checks have reported their end, for their threads to finish: 3 s.
constexpr int THREAD_END_WAIT_MS = 3000;

// The statuses process_next_site picks from; a site "In Progress" or with any other status is
// skipped.
bool is_pending(const std::string& status) {
    return status == "Queued" || status == "Needs Follow-Up" || status == "Failed";
}

// How many links a pass found lost since their previous check.
QString lost_text(int lost) {
    // A count of 1 gives the singular sentence; 3 gives "3 links were lost since the previous
    // check." and 0 gives "0 links were lost…", which _end_verify_all still logs.
    return lost == 1 ? QString("1 link was lost since the previous check.")
                     : QString("%1 links were lost since the previous check.").arg(lost);
}

// What the log and the user are told of a pass beyond its verdicts.
void post_pass_notes(WorkerHub& hub, const PassReport& report) {
    // Both notes go through the hub, so this can be called from a worker; the matching handlers
    // below show them on the main thread.
    if (!report.browser_error.isEmpty())
        hub.post(msg::Log{"The browser check could not run: " + report.browser_error});
    if (!report.history_error.isEmpty()) hub.post(msg::HistoryNotSaved{report.history_error});
}

}  // namespace

// The monitor is held by shared pointer because worker bodies capture it and may outlive this
// object; the history log is built on the same monitor and clock.
SiteProcessing::SiteProcessing(TabContext ctx, SiteQueueView& view, QObject* parent)
    : QObject(parent),
      m_ctx(std::move(ctx)),
      m_view(view),
      monitor(std::make_shared<LinkMonitor>(m_ctx.storage.paths().DATA_DIR, m_ctx.clock)),
      history(std::make_unique<LinkHealthLog>(monitor, m_ctx.clock)) {
    // Handlers are registered once, here, so every message type the workers post has a receiver on
    // the main thread.
    _register_handlers();
}

SiteProcessing::~SiteProcessing() = default;

// Every pass gets the shared records lock, the brand source, the clock and the fetch options;
// origin defaults to the window, and _start_pass overrides it.
PassInput SiteProcessing::_pass_input(std::vector<std::shared_ptr<BacklinkSite>> sites,
                                      PassScope scope,
                                      std::shared_ptr<std::atomic_bool> stop) const {
    PassInput in;
    in.sites = std::move(sites);
    in.records_mutex = m_ctx.state.records_lock;
    in.brand = m_ctx.state.brand_source();
    in.clock = m_ctx.clock;
    in.scope = scope;
    in.origin = PassOrigin::window;
    in.fetch = m_ctx.options.fetch;
    // Two flags go into the fetch options: the workers' shared cancel flag and the caller's stop
    // flag for this kind of check.
    in.fetch.cancel = m_ctx.workers.cancel_flag();
    in.fetch.stop = std::move(stop);
    in.second_look = _second_look();
    return in;
}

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
            // The first pending site in list order wins: statuses [In Progress, Failed, Queued]
            // give index 1.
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
    // The site is selected and its details shown before the run starts, so the panel shows the
    // site being processed.
    m_view.select_site(*next);
    m_view.update_site_details();
    _start_processing(*next);
}

void SiteProcessing::_start_processing(int position) {
    // Only one submission runs at a time; the ProcessingResult handler clears this flag.
    if (processing) {
        m_ctx.messages._silent_popup("Busy", "A site is already being processed.");
        return;
    }
    // An index outside the list returns silently.
    if (position < 0 || position >= int(m_ctx.state.sites.size())) return;
    std::shared_ptr<BacklinkSite> site = m_ctx.state.sites[size_t(position)];
    QString name;
    bool has_url = false;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        has_url = !site->profile_url.empty() || !site->signup_url.empty();
        // The status is set before the worker starts so the tree and the saved list show "In
        // Progress"; a site with neither URL is left untouched.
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

    // The check after the run: this site, the backlink URL first.
    PassInput check = _pass_input({site}, PassScope::after_run, m_check_stop);
    // The after-run check carries m_check_stop as it is now, so stop_link_checks_and_wait ends it
    // along with any selected check.
    const std::shared_ptr<std::mutex> lock = m_ctx.state.records_lock;
    const std::shared_ptr<WorkerHub> hub = m_ctx.workers.hub();
    SubmissionOptions submission = m_ctx.options.submission;
    // The body holds only shared pointers and copies; position is the index at start time and is
    // only used to label the result.
    auto body = [hub, monitor = monitor, lock, site, position, submission,
                 check = std::move(check)]() mutable {
        WorkerRun run(hub);
        BacklinkSite copy;
        {
            std::lock_guard guard(*lock);
            // The submission runs on a copy, so the lock is not held during the slow browser work;
            // the shared record is touched again only under the lock.
            copy = *site;
        }
        msg::ProcessingResult result{position, qs(copy.name), false, {}};
        try {
            submission.launch.stop = run.stop_token();
            const PauseCallback pause = [&run](const BacklinkSite& s) {
                run.pause(msg::Pause{qs(s.name), nullptr});
            };
            process_site_submission(copy, check.brand(), run.log<msg::Log>(), pause, submission);
            {
                std::lock_guard guard(*lock);
                // With no backlink URL set, the profile URL is used, or the signup URL when that
                // is empty: profile "" and signup "s" give backlink "s".
                if (site->backlink_url.empty())
                    site->backlink_url =
                        site->profile_url.empty() ? site->signup_url : site->profile_url;
            }
            // The form's browser is closed by now; a second look uses its own.
            if (check.second_look) check.second_look->launch.stop = run.stop_token();
            const PassReport report = monitor->run(check);
            post_pass_notes(*hub, report);
            // Cut short by the shut-down: no verdict, and the record stays as
            // it is; the next start sees the run was interrupted.
            if (report.sites.empty()) {
                // An empty report leaves success false, so the handler logs the site as failed
                // with this text.
                result.error = "The verification was cut short.";
            } else {
                result.success = true;
            }
        } catch (const RunClosing& e) {
            // Ended with the program at its prompt: the record keeps what the
            // start set, and the next start sees the run was interrupted.
            result.error = e.what();
        } catch (const std::exception& e) {
            {
                std::lock_guard guard(*lock);
                // Any other exception marks the shared record Failed with its message, under the
                // lock, before the result is sent.
                site->status = "Failed";
                site->last_result = e.what();
            }
            result.error = e.what();
        }
        run.finish(std::move(result));
    };
    // The second callable takes a reason text; it marks the record Failed and posts a
    // ProcessingResult, so processing is cleared as on the worker's own failure path.
    m_ctx.workers.start(std::move(body), [hub, lock, site, position](const QString& why) {
        QString name;
        {
            std::lock_guard guard(*lock);
            site->status = "Failed";
            site->last_result = ss(why);
            name = qs(site->name);
        }
        hub->post(msg::ProcessingResult{position, name, false, why});
    });
}

std::optional<BrowserCheckOptions> SiteProcessing::_second_look() const {
    // Nothing when the browser check is off; otherwise the submission's launch settings with the
    // browser kind taken from the current browser choice.
    if (!verify_in_browser(m_ctx.state.app_config)) return std::nullopt;
    BrowserCheckOptions options;
    options.launch = m_ctx.options.submission.launch;
    options.launch.kind = browser_kind_of_choice(m_ctx.state.browser_choice->get());
    return options;
}

// ---------------------------------------------------------- verification

void SiteProcessing::verify_selected_site() {
    const auto index = m_view._selected_site_index();
    // The index is also checked against the list size before it is used to pick the site.
    if (!index || *index >= int(m_ctx.state.sites.size())) {
        m_ctx.messages._silent_popup("Select Site", "Select a site first.");
        return;
    }
    // This flag is separate from verifying_all, so a selected check can run beside a full pass.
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
    // A new flag for each selected check; a later processing run's after-run check captures
    // whichever flag is current.
    m_check_stop = std::make_shared<std::atomic_bool>(false);
    PassInput in = _pass_input({site}, PassScope::selected, m_check_stop);
    const std::shared_ptr<WorkerHub> hub = m_ctx.workers.hub();
    const std::shared_ptr<std::mutex> lock = m_ctx.state.records_lock;
    auto body = [hub, monitor = monitor, lock, site, in = std::move(in)]() mutable {
        WorkerRun run(hub);  // its token kills the browser at shut-down
        if (in.second_look) in.second_look->launch.stop = run.stop_token();
        const PassReport report = monitor->run(in);
        post_pass_notes(*hub, report);
        msg::VerifySelectedDone done;
        // An empty report means the pass was cut short; front() is only read when it is not.
        done.cancelled = report.sites.empty();
        done.verified = !done.cancelled && report.sites.front().result.verified;
        {
            std::lock_guard guard(*lock);
            // The text shown is the record's last_result as the pass left it.
            done.result = qs(site->last_result);
        }
        hub->post(std::move(done));
    };
    m_ctx.workers.start(std::move(body),
                        [hub, lock, site, clock = m_ctx.clock](const QString& why) {
                            msg::VerifySelectedDone done;
                            {
                                std::lock_guard guard(*lock);
                                site->backlink_verified = false;
                                site->status = "Needs Follow-Up";
                                site->last_processed = ss(clock().toString("yyyy-MM-dd HH:mm:ss"));
                                site->last_result = ss("Verification failed: " + why);
                                done.result = qs(site->last_result);
                            }
                            hub->post(std::move(done));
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
    // The sites in the list when the pass starts.
    _start_pass(m_ctx.state.sites, PassOrigin::window);
}

void SiteProcessing::start_link_check(PassOrigin origin, bool announce,
                                      std::function<void(const CheckOutcome&)> done) {
    // While a pass runs, the caller joins its waiters and gets that pass's outcome; announce is
    // OR-ed, so one request for an announcement is enough.
    if (verifying_all) {
        m_check_waiters.push_back(std::move(done));
        m_announce = m_announce || announce;
        return;
    }
    std::vector<std::shared_ptr<BacklinkSite>> sites;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        // The sites are chosen under the lock; the pass then holds its own list of pointers.
        sites = sites_to_check(m_ctx.state.sites);
    }
    if (sites.empty()) {
        // With nothing to check, the callback runs at once with an empty outcome: no pass starts
        // and nothing is announced.
        done(CheckOutcome{});
        return;
    }
    m_check_waiters.push_back(std::move(done));
    m_announce = announce;
    _start_pass(std::move(sites), origin);
}

void SiteProcessing::_start_pass(std::vector<std::shared_ptr<BacklinkSite>> sites,
                                 PassOrigin origin) {
    verifying_all = true;
    // Each pass gets a new stop flag and browser stop token; _end_verify_all drops the token and
    // clears the flag.
    m_verify_stop = std::make_shared<std::atomic_bool>(false);
    m_verify_browser_stop = m_ctx.workers.new_stop_token();
    PassInput in = _pass_input(std::move(sites), PassScope::all, m_verify_stop);
    in.origin = origin;
    // A check that no page answers (offline) changes nothing.
    in.hold_until_reached = origin != PassOrigin::window;
    if (in.second_look) in.second_look->launch.stop = m_verify_browser_stop;
    // The total is read before the input is moved into the body.
    const int total = int(in.sites.size());
    m_view.show_verify_progress(0, total);
    const std::shared_ptr<WorkerHub> hub = m_ctx.workers.hub();
    auto body = [hub, monitor = monitor, in = std::move(in)] {
        PassCallbacks callbacks;
        callbacks.progress = [&hub](int done, int total) {
            hub->post(msg::VerifyProgress{done, total});
        };
        // Health is read before the run so check_outcome can compare it with the report
        // afterwards.
        const std::vector<Health> before = health_before(monitor->path(), in);
        const PassReport report = monitor->run(in, callbacks);
        post_pass_notes(*hub, report);
        auto outcome = std::make_shared<const CheckOutcome>(check_outcome(report, before));
        // Stopped, or cut short by a close: the sites not done stay as they were.
        if (report.stopped) {
            hub->post(msg::VerifyAllStopped{report.verified, report.done, report.total,
                                            report.failures, report.lost, outcome});
            return;
        }
        // The total is corrected to the list's size when handled.
        hub->post(msg::VerifyAllDone{report.verified, report.total, report.failures, report.lost,
                                     outcome});
    };
    // On failure the pass still ends through the stopped handler: with a total of 5 the popup
    // reads "Verified 0 of 0 sites checked; 5 not checked."
    m_ctx.workers.start(std::move(body), [hub, total](const QString& why) {
        const QString line = "The verification pass ended with an error: " + why;
        hub->post(msg::Log{line});
        CheckOutcome failed;
        failed.problem = line;
        hub->post(msg::VerifyAllStopped{
            0, 0, total, {}, 0, std::make_shared<const CheckOutcome>(failed)});
    });
}

void SiteProcessing::stop_verify_all() {
    // Both are null before the first pass; the flag is also cleared when a pass ends.
    if (m_verify_stop) m_verify_stop->store(true);
    if (m_verify_browser_stop) m_verify_browser_stop->stop();
}

void SiteProcessing::stop_link_checks_and_wait() {
    stop_verify_all();
    // This ends the selected check and the after-run check that share this flag.
    m_check_stop->store(true);
    // The runs end at their next step; their last messages arrive with the drain.
    QEventLoop loop;
    QTimer poll;
    QTimer limit;
    limit.setSingleShot(true);
    // Once the checks have reported their end, their threads are let finish
    // too (briefly: another kind of run may go on).
    QElapsedTimer since_end;
    // Polled every 20 ms: once no check is running, the loop quits when no worker is busy or 3 s
    // after that moment; the limit timer caps the wait at 30 s.
    connect(&poll, &QTimer::timeout, &loop, [this, &loop, &since_end] {
        if (link_check_running()) return;
        if (!since_end.isValid()) since_end.start();
        // If the checks end at 100 ms while a submission worker stays busy, the loop quits at
        // about 3.1 s.
        if (!m_ctx.workers.busy() || since_end.elapsed() > THREAD_END_WAIT_MS) loop.quit();
    });
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(20);
    limit.start(STOP_WAIT_MS);
    // User input is held back so no new run can start, but worker messages are still delivered and
    // their handlers clear the running flags.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A new flag, so checks started after the wait do not begin already stopped.
    m_check_stop = std::make_shared<std::atomic_bool>(false);
}

void SiteProcessing::_end_verify_all(const QStringList& failures, int lost,
                                     const std::shared_ptr<const CheckOutcome>& outcome) {
    verifying_all = false;
    m_verify_stop.reset();
    if (m_verify_browser_stop) m_ctx.workers.drop_stop_token(m_verify_browser_stop);
    m_view.show_verify_progress(0, 0);
    for (const QString& line : failures)
        m_view._append_profile_log(QString("Not verified: %1").arg(line));
    // The lost count is logged even when it is zero.
    m_view._append_profile_log(lost_text(lost));
    if (outcome && outcome->offline) m_view._append_profile_log(OFFLINE_TEXT);
    m_view.persist_sites(false);
    m_view.refresh_site_tree();
    m_view.update_site_details();
    m_ctx.save_config();
    // A missing outcome is reported to waiters as an empty one.
    const CheckOutcome told = outcome ? *outcome : CheckOutcome{};
    // The announce flag and the waiter list are swapped out before the callbacks run, so a
    // callback that starts a new check starts from a clean state.
    if (std::exchange(m_announce, false)) announce_check(told);
    for (auto& done : std::exchange(m_check_waiters, {})) done(told);
    emit verify_all_ended();
}

// --------------------------------------------------------------- messages

void SiteProcessing::_register_handlers() {
    Workers& w = m_ctx.workers;
    w.on<msg::Log>([this](const msg::Log& m) { m_view._append_profile_log(m.line); });
    w.on<msg::HistoryNotSaved>([this](const msg::HistoryNotSaved& m) {
        m_view._append_profile_log("The check history could not be saved: " + m.reason);
        m_ctx.messages._silent_popup(
            "Check History Not Saved",
            QString("Some checks could not be written to the link history: %1").arg(m.reason));
    });
    w.on<msg::Pause>([this](const msg::Pause& m) {
        // The gate is copied into the OK callback; a null gate is skipped.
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
        // The flag is cleared first, so the next site can start even if the rest of this handler
        // fails.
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
        // A cancelled check saves nothing and shows no popup; only the flag and the view are
        // reset.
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
        _end_verify_all(m.failures, m.lost, m.outcome);
        // Verified 3, done 5 and total 8 give "Verified 3 of 5 sites checked; 3 not checked."
        QString text = QString("Verified %1 of %2 sites checked; %3 not checked.")
                           .arg(m.verified)
                           .arg(m.done)
                           .arg(m.total - m.done);
        if (m.lost > 0) text += " " + lost_text(m.lost);
        m_ctx.messages._silent_popup("Verification Stopped", text);
    });
    w.on<msg::VerifyAllDone>([this](const msg::VerifyAllDone& m) {
        _end_verify_all(m.failures, m.lost, m.outcome);
        // When offline, only the offline text is shown, with no counts.
        if (m.outcome && m.outcome->offline) {
            m_ctx.messages._silent_popup("Verification Incomplete", OFFLINE_TEXT);
            return;
        }
        // The denominator is the current list size, not the pass's own total.
        QString text =
            QString("Verified %1 of %2 sites.").arg(m.verified).arg(m_ctx.state.sites.size());
        if (m.lost > 0) text += " " + lost_text(m.lost);
        m_ctx.messages._silent_popup("Verification Complete", text);
    });
}

}  // namespace quorvik
