// The "AutoFill" button and its worker. The worker never touches widgets or
// the platform list: it posts messages, handled by the tab on the main thread.
#include <mutex>
#include <stdexcept>

#include "app/profiles/profile_creation_tab.h"
#include "app/shell/messages.h"
#include "app/shell/workers.h"
#include "automation/profile_autofill.h"

namespace quorvik {

namespace {

const char* const TIME_FORMAT = "yyyy-MM-dd HH:mm:ss";

}  // namespace

void ProfileCreationTab::open_selected_platform_in_browser() {
    const auto index = _require_selected_platform();
    if (!index) return;
    if (profile_processing) {
        m_ctx.messages._silent_popup("Busy", "A profile platform is already being auto-filled.");
        return;
    }
    std::shared_ptr<ProfilePlatform> record = m_ctx.state.profiles[size_t(*index)];
    ProfilePlatform copy;
    bool has_url = false;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        has_url =
            !qs(record->submission_url.empty() ? record->platform_url : record->submission_url)
                 .trimmed()
                 .isEmpty();
        if (has_url) {
            if (record->status == "Queued") record->status = "In Progress";
            record->last_processed = ss(m_ctx.now().toString(TIME_FORMAT));
            record->last_result = "Auto-fill started";
            copy = *record;
        }
    }
    if (!has_url) {
        m_ctx.messages._silent_popup("Missing URL", "Selected platform has no submission URL.");
        return;
    }
    refresh_profile_platforms_tree();
    update_profile_details();
    m_ctx.save_config();

    // Everything the run reads is taken here, on the main thread: the worker
    // must not read widgets, and a platform deleted meanwhile would move the
    // positions under it.
    Json brand = m_ctx.state._profile_snapshot();
    const QString choice = m_ctx.state.browser_choice->get();
    const bool wait = wait_for_signup_ready->get();
    profile_processing = true;
    const int position = *index;
    m_ctx.workers.start([this, position, record, copy, brand, choice, wait] {
        _run_profile_processing_worker(position, record, copy, brand, choice, wait);
    });
}

void ProfileCreationTab::_run_profile_processing_worker(int index,
                                                        std::shared_ptr<ProfilePlatform> record,
                                                        ProfilePlatform copy, Json brand,
                                                        QString browser_choice,
                                                        bool wait_for_signup) {
    WorkerRun run(m_ctx.workers);
    msg::ProfileProcessingResult result{index, qs(copy.name), false, {}};
    try {
        ProfileAutofillOptions options = m_ctx.options.profile_autofill;
        options.launch.stop = run.stop_token();
        const ProfilePauseCallback pause = [&run](const ProfilePlatform& p, const QString& phase,
                                                  const QString& prompt) {
            run.pause(msg::ProfilePause{
                qs(p.name), phase.isEmpty() ? QString(kPostFillPhase) : phase, prompt, nullptr});
        };
        process_profile_platform_submission(std::make_shared<const ProfilePlatform>(copy), brand,
                                            run.log<msg::ProfileLog>(), pause, browser_choice,
                                            wait_for_signup, options);
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            record->last_processed = ss(m_ctx.now().toString(TIME_FORMAT));
            record->last_result = "Auto-fill completed. Verify and submit in browser.";
        }
        result.success = true;
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            record->status = "Failed";
            record->last_processed = ss(m_ctx.now().toString(TIME_FORMAT));
            record->last_result = e.what();
        }
        result.error = e.what();
    }
    run.finish(std::move(result));
}

}  // namespace quorvik
