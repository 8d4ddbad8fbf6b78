// The "AutoFill" button and its worker. The worker never touches widgets or
// the platform list: it posts messages, handled here on the main thread.
#include "app/profiles/profile_autofill_run.h"

#include <optional>
#include <stdexcept>

#include "app/profiles/platform_list_view.h"
#include "app/profiles/profile_records.h"
#include "app/shell/messages.h"
#include "app/shell/workers.h"
#include "automation/profile_autofill.h"
#include "core/json_text.h"

namespace quorvik {

namespace {

// Timestamp format for a record's last_processed field, used when a run starts, completes or
// fails, and when the worker could not be started.
const char* const TIME_FORMAT = "yyyy-MM-dd HH:mm:ss";

// The text of the "Manual Step Required" prompt for a pause.
QString pause_text(const msg::ProfilePause& m) {
    // An empty phase falls back to kPostFillPhase, and any phase other than "pre_fill" gets the
    // post-fill wording further down, with "Auto-fill is complete." filling in for an empty
    // prompt.
    const QString phase = m.phase.isEmpty() ? QString(kPostFillPhase) : m.phase;
    QString prompt = m.prompt;
    if (phase == "pre_fill") {
        if (prompt.isEmpty())
            prompt = "Navigate to the exact signup/register page in the opened browser.";
        // Pre-fill prompt: clicking OK in this dialog opens the pause's gate in the ProfilePause
        // handler, and that lets the worker start filling whatever page the browser shows.
        return QString("Platform: %1\n\n%2\n\nClick OK to start auto-fill on the current page.")
            .arg(m.platform_name, prompt);
    }
    if (prompt.isEmpty()) prompt = "Auto-fill is complete.";
    return QString(
               "Platform: %1\n\n%2\n\nReview fields, solve CAPTCHA/email/SMS checks, "
               "submit in the browser, then click OK to continue.")
        .arg(m.platform_name, prompt);
}

}  // namespace

ProfileAutofillRun::ProfileAutofillRun(TabContext ctx, PlatformListView& view, QObject* parent)
    : QObject(parent), m_ctx(std::move(ctx)), m_view(view) {
    // The setting is true when the saved key is absent, for example when profiles_progress is {};
    // when the key is present, json_truth of its stored value decides.
    const Json pp = m_ctx.state.app_config.value("profiles_progress", Json::object());
    m_wait_for_signup_ready = new BoundBool(
        !pp.contains("wait_for_signup_ready") || json_truth(pp["wait_for_signup_ready"]), this);
    _register_handlers();
}

void ProfileAutofillRun::open_selected_platform_in_browser() {
    // _require_selected_platform has already shown the "Select Platform" notice, so this returns
    // quietly.
    const auto index = m_view._require_selected_platform();
    if (!index) return;
    // Only one run at a time: the flag is set before the worker starts and cleared in the
    // ProfileProcessingResult handler.
    if (m_profile_processing) {
        m_ctx.messages._silent_popup("Busy", "A profile platform is already being auto-filled.");
        return;
    }
    // The shared pointer keeps this record object alive for the worker even if it is removed from
    // state.profiles, and the worker's outcome is written into this object, not into a list
    // position.
    std::shared_ptr<ProfilePlatform> record = m_ctx.state.profiles[size_t(*index)];
    // Marked as started only when it has somewhere to go.
    const std::optional<ProfilePlatform> started = with_record(
        m_ctx.state, *record, [this](ProfilePlatform& r) -> std::optional<ProfilePlatform> {
            // The submission URL wins and platform_url is used only when it is empty, so a
            // submission URL of spaces with a valid platform URL trims to empty and ends in
            // "Missing URL". Returning nullopt leaves the record unchanged.
            if (qs(r.submission_url.empty() ? r.platform_url : r.submission_url)
                    .trimmed()
                    .isEmpty())
                return std::nullopt;
            // Only a Queued platform becomes In Progress; any other status, such as Failed, is
            // kept as it is.
            if (r.status == "Queued") r.status = "In Progress";
            r.last_processed = ss(m_ctx.now().toString(TIME_FORMAT));
            r.last_result = "Auto-fill started";
            return r;
        });
    if (!started) {
        m_ctx.messages._silent_popup("Missing URL", "Selected platform has no submission URL.");
        return;
    }
    // Redrawn and saved before the worker starts, so the list and the state file already show the
    // start.
    m_view.refresh_profile_platforms_tree();
    m_view.update_profile_details();
    m_ctx.save_config();

    // Everything the run reads is taken here, on the main thread: the worker
    // must not read widgets, and a platform deleted meanwhile would move the
    // positions under it.
    Json brand = m_ctx.state.brand_snapshot();
    // The brand, browser choice and wait flag are captured now, so changing them while the run is
    // going has no effect on it.
    const QString choice = m_ctx.state.browser_choice->get();
    const bool wait = m_wait_for_signup_ready->get();
    // Set before the worker exists, so a second click is refused even if the worker has not begun
    // yet.
    m_profile_processing = true;
    const int position = *index;
    // The body holds what it uses, never this object: a run that outlives
    // the shut-down's bounded wait ends harmlessly.
    const std::shared_ptr<WorkerHub> hub = m_ctx.workers.hub();
    const std::shared_ptr<std::mutex> lock = m_ctx.state.records_lock;
    const auto clock = m_ctx.clock;
    ProfileAutofillOptions options = m_ctx.options.profile_autofill;
    // mutable because options.launch.stop is assigned inside the body. The generator works from
    // `copy`, which was taken at start, while only the shared `record` receives the outcome.
    auto body = [hub, lock, clock, options, position, record, copy = *started, brand, choice,
                 wait]() mutable {
        WorkerRun run(hub);
        // The result starts as a failure under the name taken at start; only the success path sets
        // it to true.
        msg::ProfileProcessingResult result{position, qs(copy.name), false, {}};
        try {
            options.launch.stop = run.stop_token();
            // Same empty-phase fallback as pause_text. The gate is left null here; the handler
            // opens it only when one is set.
            const ProfilePauseCallback pause = [&run](const ProfilePlatform& p,
                                                      const QString& phase, const QString& prompt) {
                run.pause(msg::ProfilePause{qs(p.name),
                                            phase.isEmpty() ? QString(kPostFillPhase) : phase,
                                            prompt, nullptr});
            };
            // The generator gets its own const copy, so edits made on the main thread during the
            // run never reach it.
            process_profile_platform_submission(std::make_shared<const ProfilePlatform>(copy),
                                                brand, run.log<msg::ProfileLog>(), pause, choice,
                                                wait, options);
            // The record is shared with the main thread, so each write goes through the records
            // lock.
            std::lock_guard guard(*lock);
            record->last_processed = ss(clock().toString(TIME_FORMAT));
            record->last_result = "Auto-fill completed. Verify and submit in browser.";
            result.success = true;
        } catch (const RunClosing& e) {
            // Ended with the program at a prompt: the user may have submitted
            // the form already, so the record keeps what the start set.
            result.error = e.what();
        } catch (const std::exception& e) {
            // Any other exception marks the record Failed, with the exception's text as its result
            // and as the result's error.
            std::lock_guard guard(*lock);
            record->status = "Failed";
            record->last_processed = ss(clock().toString(TIME_FORMAT));
            record->last_result = e.what();
            result.error = e.what();
        }
        run.finish(std::move(result));
    };
    // The second callable marks the record Failed with the given reason and posts a failed result
    // itself, so the handler still clears the busy flag and logs the failure.
    m_ctx.workers.start(std::move(body), [hub, lock, clock, record, position](const QString& why) {
        QString name;
        {
            std::lock_guard guard(*lock);
            record->status = "Failed";
            record->last_processed = ss(clock().toString(TIME_FORMAT));
            record->last_result = ss(why);
            name = qs(record->name);
        }
        hub->post(msg::ProfileProcessingResult{position, name, false, why});
    });
}

// ------------------------------------------------------------ messages

void ProfileAutofillRun::_register_handlers() {
    Workers& w = m_ctx.workers;
    w.on<msg::ProfileLog>(
        [this](const msg::ProfileLog& m) { emit log_line("[Profile] " + m.line); });
    w.on<msg::ProfilePause>([this](const msg::ProfilePause& m) {
        // The gate is copied out of the message, so the prompt's callback holds no reference to
        // `m` after this handler returns.
        auto gate = m.gate;
        m_ctx.messages.prompt("Manual Step Required", pause_text(m), [gate] {
            if (gate) gate->open();
        });
    });
    w.on<msg::ProfileProcessingResult>([this](const msg::ProfileProcessingResult& m) {
        // Cleared first, so another run can start as soon as the result is handled, whether it
        // succeeded or failed.
        m_profile_processing = false;
        m_ctx.save_config();
        m_view.refresh_profile_platforms_tree();
        QString name = m.platform_name;
        // When the message carries no name, the name is taken from the record at the result's
        // position. That position is bounds-checked because the list may have shrunk during the
        // run.
        if (name.isEmpty() && m.index >= 0 && m.index < int(m_ctx.state.profiles.size()))
            name = qs(m_ctx.state.profiles[size_t(m.index)]->name);
        if (m.success) {
            emit log_line(QString("[Profile] Auto-fill completed for %1.").arg(name));
        } else {
            emit log_line(QString("[Profile] Auto-fill failed for %1: %2").arg(name, m.error));
        }
    });
}

}  // namespace quorvik
