// The site worker, the verification workers and the UI message queue.
// Workers never touch widgets or files: they post messages, and the main
// thread handles them here.
#include <QThread>
#include <QTimer>

#include "app/backlinks_tab.h"
#include "app/main_application.h"
#include "automation/site_submission.h"
#include "automation/verification.h"

namespace quorvik {

namespace {

// The statuses process_next_site picks up; "In Progress" and "Verified" sites are skipped.
bool is_pending(const std::string& status) {
    return status == "Queued" || status == "Needs Follow-Up" || status == "Failed";
}

QStringList to_qlist(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& s : items) out.append(qs(s));
    return out;
}

}  // namespace

// ------------------------------------------------------------- brand values

void MainApplication::_publish_brand_snapshot() {
    // The snapshot is built before the lock is taken, so workers calling brand_snapshot wait only
    // for the move.
    Json snapshot = _profile_snapshot();
    std::lock_guard lock(m_brand_mutex);
    m_brand_snapshot = std::move(snapshot);
}

// Returns a copy, so the caller can keep using it after the lock is released.
Json MainApplication::brand_snapshot() const {
    std::lock_guard lock(m_brand_mutex);
    return m_brand_snapshot;
}

// ------------------------------------------------------------------ workers

void MainApplication::_start_worker(std::function<void()> body) {
    QThread* thread = QThread::create([this, body = std::move(body)] {
        body();
        // Publishes the worker's last writes to the main thread; QThread's
        // own finish and wait synchronise inside Qt, out of the sight of
        // ThreadSanitizer.
        m_worker_exits.fetch_add(1, std::memory_order_release);
    });
    // m_workers is touched only on the main thread: added here and removed in the `finished`
    // handler or by shutdown_workers.
    m_workers.push_back(thread);
    // The handler runs on the main thread because `this` is the context object. The acquire load
    // pairs with the worker's release increment, so the worker's last writes are visible here.
    connect(thread, &QThread::finished, this, [this, thread] {
        (void)m_worker_exits.load(std::memory_order_acquire);
        std::erase(m_workers, thread);
        // deleteLater, because the thread object is still emitting `finished` when this handler
        // runs.
        thread->deleteLater();
    });
    thread->start();
}

// A gate made after shutdown has begun is cancelled at once, so a worker that waits on it does not
// block the close. Expired entries are pruned on each call, which keeps the list short.
std::shared_ptr<Gate> MainApplication::_new_gate() {
    auto gate = std::make_shared<Gate>();
    std::lock_guard lock(m_worker_mutex);
    if (m_shutting_down) gate->cancel();
    std::erase_if(m_gates, [](const std::weak_ptr<Gate>& g) { return g.expired(); });
    m_gates.push_back(gate);
    return gate;
}

// As with gates, a token made after shutdown starts is already stopped, and expired entries are
// pruned.
std::shared_ptr<browser::StopToken> MainApplication::_new_stop_token() {
    auto token = std::make_shared<browser::StopToken>();
    std::lock_guard lock(m_worker_mutex);
    if (m_shutting_down) token->stop();
    std::erase_if(m_stop_tokens,
                  [](const std::weak_ptr<browser::StopToken>& t) { return t.expired(); });
    m_stop_tokens.push_back(token);
    return token;
}

// Removes this token, plus any expired ones. Two owner_before checks that are both false mean the
// weak pointer and `token` share one control block.
void MainApplication::_drop_stop_token(std::shared_ptr<browser::StopToken>& token) {
    {
        std::lock_guard lock(m_worker_mutex);
        std::erase_if(m_stop_tokens, [&](const std::weak_ptr<browser::StopToken>& t) {
            return t.expired() || (!t.owner_before(token) && !token.owner_before(t));
        });
    }
    // Freed here, on the worker that made it, once the window can no longer reach it.
    token.reset();
}

// The flags and every cancellation are set under the same lock _new_gate and _new_stop_token take,
// so no gate or token can slip in unstopped. The thread waits happen after the lock is released.
void MainApplication::shutdown_workers(int wait_ms) {
    {
        std::lock_guard lock(m_worker_mutex);
        m_shutting_down = true;
        m_cancel->store(true);
        for (auto& g : m_gates) {
            if (auto gate = g.lock()) gate->cancel();
        }
        for (auto& t : m_stop_tokens) {
            if (auto token = t.lock()) token->stop();
        }
    }
    // Iterates a copy because the timeout branch erases from m_workers. Each thread gets its own
    // `wait_ms`, so with three stuck threads the total wait can reach three times that.
    for (QThread* thread : std::vector<QThread*>(m_workers)) {
        if (thread->wait(QDeadlineTimer(wait_ms))) {
            (void)m_worker_exits.load(std::memory_order_acquire);
        } else {
            // Left running, it must not be destroyed; the process ends soon.
            thread->setParent(nullptr);
            std::erase(m_workers, thread);
        }
    }
}

// -------------------------------------------------------- site processing

void MainApplication::process_selected_site() {
    const auto index = _selected_site_index();
    if (!index) {
        _silent_popup("Select Site", "Select a site first.");
        return;
    }
    _start_processing(*index);
}

// Picks the first pending site by list position, scanning under the records lock.
void MainApplication::process_next_site() {
    std::optional<int> next;
    {
        std::lock_guard lock(records_mutex);
        for (size_t i = 0; i < sites.size(); ++i) {
            if (is_pending(sites[i]->status)) {
                next = int(i);
                break;
            }
        }
    }
    if (!next) {
        _silent_popup("Queue Complete", "No queued or follow-up sites remain.");
        return;
    }
    // The site is selected in the tab when the tab exists, so the details shown match the site
    // being run.
    if (backlinks_tab) backlinks_tab->select_site(*next);
    update_site_details();
    _start_processing(*next);
}

void MainApplication::_start_processing(int position) {
    // Only one site is processed at a time. The flag is set and cleared only on the main thread,
    // the clear coming with the "processing_result" message.
    if (processing) {
        _silent_popup("Busy", "A site is already being processed.");
        return;
    }
    if (position < 0 || position >= int(sites.size())) return;
    std::shared_ptr<BacklinkSite> site = sites[size_t(position)];
    QString name;
    bool has_url = false;
    {
        std::lock_guard lock(records_mutex);
        // A site needs a profile or sign-up URL. It is marked "In Progress" under the lock before
        // the worker exists, so no worker sees the old status.
        has_url = !site->profile_url.empty() || !site->signup_url.empty();
        if (has_url) {
            site->status = "In Progress";
            site->last_processed = ss(now().toString("yyyy-MM-dd HH:mm:ss"));
            site->last_result = "Automation started";
            name = qs(site->name);
        }
    }
    if (!has_url) {
        _silent_popup("Missing URL", "This site does not have a valid URL.");
        return;
    }
    // The flag is set only after every early return, so a rejected site leaves no lock-out behind.
    processing = true;
    refresh_site_tree();
    update_site_details();
    persist_sites(false);
    _append_profile_log(QString("Starting processing for %1.").arg(name));
    // The captured shared_ptr keeps the record alive even if the site is removed from the list
    // while the worker runs.
    _start_worker([this, position, site] { _run_processing_worker(position, site); });
}

void MainApplication::_run_processing_worker(int position, std::shared_ptr<BacklinkSite> site) {
    // The token is registered so shutdown_workers can stop the browser launched for this site.
    auto token = _new_stop_token();
    BacklinkSite copy;
    {
        std::lock_guard lock(records_mutex);
        copy = *site;
    }
    Json payload = Json::object();
    payload["index"] = position;
    payload["site_name"] = copy.name;
    try {
        SubmissionOptions options = m_options.submission;
        options.launch.stop = token;
        // Workers never touch widgets, so each log line travels through ui_queue to the main
        // thread.
        const LogCallback log = [this](const QString& line) {
            ui_queue.put({"log", Json(ss(line)), nullptr});
        };
        // The worker blocks until the user's OK opens the gate. During shutdown the gate is
        // cancelled, `wait` returns false, and the exception below marks the site "Failed".
        const PauseCallback pause = [this](const BacklinkSite& s) {
            auto gate = _new_gate();
            Json p = Json::object();
            p["site_name"] = s.name;
            ui_queue.put({"pause", p, gate});
            if (!gate->wait()) throw std::runtime_error("The program is closing.");
        };
        process_site_submission(copy, brand_snapshot(), log, pause, options);

        QString page_url;
        {
            std::lock_guard lock(records_mutex);
            // A missing backlink URL defaults to the profile URL, or else the sign-up URL.
            if (site->backlink_url.empty()) {
                site->backlink_url =
                    site->profile_url.empty() ? site->signup_url : site->profile_url;
            }
            copy = *site;
        }
        // After a submission the backlink URL is checked first; _verify_site instead prefers the
        // profile URL.
        page_url = qs(!copy.backlink_url.empty()  ? copy.backlink_url
                      : !copy.profile_url.empty() ? copy.profile_url
                                                  : copy.signup_url);
        const QStringList expected = to_qlist(copy.all_target_urls(brand_snapshot()));
        FetchOptions fetch = m_options.fetch;
        // The shared cancel flag lets shutdown abort the page fetch.
        fetch.cancel = m_cancel;
        const VerificationResult r = verify_backlink_urls(page_url, expected, fetch);
        {
            std::lock_guard lock(records_mutex);
            site->backlink_verified = r.verified;
            if (r.verified) {
                site->status = "Verified";
                site->last_result = ss("Automation completed and verified on " + r.checked_url);
            } else {
                site->status = "Needs Follow-Up";
                // For example, 2 of 3 links matched gives "Verified 2 of 3 expected links on"
                // followed by the checked URL. A fetch error replaces this count with its own
                // message.
                site->last_result =
                    r.error.isEmpty()
                        ? ss(QString("Automation completed. Verified %1 of %2 expected links on %3")
                                 .arg(r.matched_urls.size())
                                 .arg(expected.size())
                                 .arg(r.checked_url))
                        : ss("Automation completed, but verification failed: " + r.error);
            }
        }
        payload["success"] = true;
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(records_mutex);
            site->status = "Failed";
            site->last_result = e.what();
        }
        payload["success"] = false;
        payload["error"] = e.what();
    }
    // The token is dropped before the result is posted, so this worker frees it while shutdown can
    // no longer reach it.
    _drop_stop_token(token);
    ui_queue.put({"processing_result", payload, nullptr});
}

// ---------------------------------------------------------- verification

VerificationResult MainApplication::_verify_site(BacklinkSite& site, const Json& brand,
                                                 bool keep_window_painting) {
    // The record is copied under the lock and the fetch runs without it; only the result writes
    // lock again. The method runs on the main thread for a single check and on a worker for a full
    // pass.
    BacklinkSite copy;
    {
        std::lock_guard lock(records_mutex);
        copy = site;
    }
    // Prefers the profile URL, then the backlink URL, then the sign-up URL.
    const QString page_url = qs(!copy.profile_url.empty()    ? copy.profile_url
                                : !copy.backlink_url.empty() ? copy.backlink_url
                                                             : copy.signup_url);
    const QStringList expected = to_qlist(copy.all_target_urls(brand));
    FetchOptions fetch = m_options.fetch;
    fetch.cancel = m_cancel;
    fetch.exclude_user_input = keep_window_painting;
    const VerificationResult r = verify_backlink_urls(page_url, expected, fetch);

    std::lock_guard lock(records_mutex);
    site.last_processed = ss(now().toString("yyyy-MM-dd HH:mm:ss"));
    site.backlink_verified = r.verified;
    if (r.verified) {
        site.status = "Verified";
        site.last_result = ss("Verified links on " + r.checked_url);
    } else {
        site.status = "Needs Follow-Up";
        site.last_result = r.error.isEmpty() ? ss(QString("Matched %1 of %2 expected links on %3")
                                                      .arg(r.matched_urls.size())
                                                      .arg(expected.size())
                                                      .arg(r.checked_url))
                                             : ss("Verification failed: " + r.error);
    }
    return r;
}

void MainApplication::verify_selected_site() {
    const auto index = _selected_site_index();
    // The index is also checked against the list size before it is used.
    if (!index || *index >= int(sites.size())) {
        _silent_popup("Select Site", "Select a site first.");
        return;
    }
    std::shared_ptr<BacklinkSite> site = sites[size_t(*index)];
    // The window keeps painting while the page is fetched, but takes no input.
    const VerificationResult r = _verify_site(*site, _profile_snapshot(), true);
    persist_sites(false);
    refresh_site_tree();
    update_site_details();
    if (r.verified) {
        _silent_popup("Verification Complete", "All expected links were found.");
        return;
    }
    QString result;
    {
        std::lock_guard lock(records_mutex);
        result = qs(site->last_result);
    }
    _silent_popup("Verification Incomplete", result);
}

void MainApplication::verify_all_sites() {
    if (sites.empty()) {
        _silent_popup("No Sites", "No sites are loaded.");
        return;
    }
    _silent_popup("Verifying",
                  QString("Checking %1 sites in the background. Results will update when complete.")
                      .arg(sites.size()));
    // A copy of the pointers: sites added during the pass are not checked, and removed ones still
    // get their records updated.
    auto pass = sites;  // the sites in the list when the pass starts
    _start_worker([this, pass] { _verify_all_worker(pass); });
}

void MainApplication::_verify_all_worker(std::vector<std::shared_ptr<BacklinkSite>> pass) {
    int verified = 0;
    for (const auto& site : pass) {
        // Cancellation is checked between sites; a cancelled pass posts no result.
        if (m_cancel->load()) return;
        if (_verify_site(*site, brand_snapshot(), false).verified) ++verified;
    }
    Json payload = Json::object();
    payload["verified"] = verified;
    payload["total"] = int(pass.size());  // corrected to the list's size when handled
    ui_queue.put({"verify_all_done", payload, nullptr});
}

// ------------------------------------------------------------------ queue

void MainApplication::_drain_ui_queue() {
    // Drains every queued message. A handler that throws is logged, and the loop moves on to the
    // next message.
    while (auto message = ui_queue.take()) {
        try {
            _handle_ui_message(*message);
        } catch (const std::exception& e) {
            _append_profile_log(
                QString("Could not handle a %1 message: %2").arg(message->kind, e.what()));
        }
    }
    // Re-arms every 150 ms while the window exists; once the window is gone the polling stops.
    if (root) QTimer::singleShot(150, this, [this] { _drain_ui_queue(); });
}

void MainApplication::_handle_ui_message(const UiMessage& m) {
    const Json& p = m.payload;
    // Gives `fallback` when the payload is not an object or lacks `key`.
    auto text = [&](const char* key, const char* fallback = "") {
        return p.is_object() && p.contains(key) ? qs(json_to_text(p[key])) : QString(fallback);
    };
    if (m.kind == "log") {
        _append_profile_log(qs(json_to_text(p)));
    } else if (m.kind == "pause") {
        _show_pause_prompt(
            "Manual Verification Required",
            QString("Site: %1\n\nFinish any CAPTCHA, SMS, email verification, or "
                    "additional profile fields in the browser.\n\nSubmit the form in "
                    "the browser, then click OK here to continue.")
                .arg(text("site_name")),
            m.gate);
    } else if (m.kind == "processing_result") {
        // The flag is cleared first so a new site can start even if a later step throws.
        processing = false;
        persist_sites(false);
        refresh_site_tree();
        const QString name = text("site_name");
        if (json_truth(p.value("success", Json(false)))) {
            _append_profile_log(QString("Completed %1.").arg(name));
        } else {
            _append_profile_log(QString("Failed %1: %2").arg(name, text("error")));
        }
        update_site_details();
    } else if (m.kind == "profile_log") {
        _append_profile_log("[Profile] " + qs(json_to_text(p)));
    } else if (m.kind == "profile_pause") {
        // Any phase other than "pre_fill", including a missing one, uses the post-fill wording.
        const QString phase = text("phase", "post_fill");
        QString prompt = text("prompt");
        QString body;
        if (phase == "pre_fill") {
            if (prompt.isEmpty())
                prompt = "Navigate to the exact signup/register page in the opened browser.";
            body = QString("Platform: %1\n\n%2\n\nClick OK to start auto-fill on the current page.")
                       .arg(text("platform_name"), prompt);
        } else {
            if (prompt.isEmpty()) prompt = "Auto-fill is complete.";
            body = QString(
                       "Platform: %1\n\n%2\n\nReview fields, solve CAPTCHA/email/SMS checks, "
                       "submit in the browser, then click OK to continue.")
                       .arg(text("platform_name"), prompt);
        }
        _show_pause_prompt("Manual Step Required", body, m.gate);
    } else if (m.kind == "verify_all_done") {
        persist_sites(false);
        refresh_site_tree();
        update_site_details();
        _save_config();
        // The total shown is the list's current size, not the number of sites in the pass.
        _silent_popup("Verification Complete",
                      QString("Verified %1 of %2 sites.")
                          .arg(position_value(p.value("verified", Json(0))))
                          .arg(sites.size()));
    } else if (m.kind == "profile_processing_result") {
        // A failed platform save is reported, but the state save and the log line still happen.
        profile_processing = false;
        Json list;
        {
            std::lock_guard lock(records_mutex);
            list = records_to_json(profiles);
        }
        try {
            storage().save_profiles(list);
        } catch (const StorageError& e) {
            _silent_popup("Save Failed",
                          QString("The platforms could not be saved.\n%1").arg(e.what()), "error");
        }
        _save_config();
        // A missing index gives -1, and the name then comes only from the payload.
        const int index = position_value(p.value("index", Json(-1)));
        QString name = text("platform_name");
        if (name.isEmpty() && index >= 0 && index < int(profiles.size()))
            name = qs(profiles[size_t(index)]->name);
        if (json_truth(p.value("success", Json(false)))) {
            _append_profile_log(QString("[Profile] Auto-fill completed for %1.").arg(name));
        } else {
            _append_profile_log(
                QString("[Profile] Auto-fill failed for %1: %2").arg(name, text("error")));
        }
    }
    // Any other kind is dropped.
}

void MainApplication::_show_pause_prompt(const QString& title, const QString& message,
                                         std::shared_ptr<Gate> gate) {
    // The gate opens only when the prompt's callback runs. A null gate is tolerated, and the
    // prompt then just closes.
    m_dialogs->prompt(root, title, message, [gate] {
        if (gate) gate->open();
    });
}

}  // namespace quorvik
