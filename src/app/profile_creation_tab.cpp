/*
 * Restores the profile-progress settings from config and registers the handlers for worker
 * messages. Log messages are forwarded with a "[Profile]" prefix. Pause messages become a
 * manual-step prompt whose OK opens the message's gate. Processing results save the profiles and
 * the config, then log success or failure for the named platform.
 */
#include "app/profile_creation_tab.h"

#include <QWidget>

#include "app/messages.h"
#include "app/workers.h"
#include "core/storage.h"

namespace quorvik {

ProfileCreationTab::ProfileCreationTab(TabContext ctx, QWidget* page)
    : QObject(page), m_ctx(std::move(ctx)) {
    const Json pp = m_ctx.state.app_config.value("profiles_progress", Json::object());
    // An absent key means true; a present one goes through `json_truth`.
    wait_for_signup_ready = new BoundBool(
        !pp.contains("wait_for_signup_ready") || json_truth(pp["wait_for_signup_ready"]), this);
    current_profile_progress_index =
        position_value(pp.value("current_profile_progress_index", Json(0)));
    _register_handlers();
}

Json ProfileCreationTab::_profile_creation_snapshot() const {
    Json snap = Json::object();
    snap["selected_platform_index"] = m_ctx.state.selected_platform_index;
    snap["current_profile_progress_index"] = m_ctx.state.selected_platform_index;
    snap["wait_for_signup_ready"] = wait_for_signup_ready->get();
    return snap;
}

void ProfileCreationTab::_register_handlers() {
    Workers& w = m_ctx.workers;
    // Returns `fallback` when the payload is not an object or lacks the key, so a missing field
    // never throws.
    auto text = [](const Json& p, const char* key, const char* fallback = "") {
        return p.is_object() && p.contains(key) ? qs(json_to_text(p[key])) : QString(fallback);
    };
    w.on("profile_log",
         [this](const UiMessage& m) { emit log_line("[Profile] " + qs(json_to_text(m.payload))); });
    w.on("profile_pause", [this, text](const UiMessage& m) {
        const Json& p = m.payload;
        // A missing phase counts as post_fill, and any phase other than "pre_fill" gets the
        // post-fill text.
        const QString phase = text(p, "phase", "post_fill");
        QString prompt = text(p, "prompt");
        QString body;
        if (phase == "pre_fill") {
            if (prompt.isEmpty())
                prompt = "Navigate to the exact signup/register page in the opened browser.";
            body = QString("Platform: %1\n\n%2\n\nClick OK to start auto-fill on the current page.")
                       .arg(text(p, "platform_name"), prompt);
        } else {
            if (prompt.isEmpty()) prompt = "Auto-fill is complete.";
            body = QString(
                       "Platform: %1\n\n%2\n\nReview fields, solve CAPTCHA/email/SMS checks, "
                       "submit in the browser, then click OK to continue.")
                       .arg(text(p, "platform_name"), prompt);
        }
        // The gate is copied into the callback so that it outlives the message; a null gate is
        // skipped, and the gate opens only when the user confirms.
        auto gate = m.gate;
        m_ctx.messages.prompt("Manual Step Required", body, [gate] {
            if (gate) gate->open();
        });
    });
    w.on("profile_processing_result", [this, text](const UiMessage& m) {
        const Json& p = m.payload;
        // The flag is cleared first, so it is reset even when saving fails.
        profile_processing = false;
        Json list;
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            // The profiles are serialized under the lock and saved after it is released.
            list = records_to_json(m_ctx.state.profiles);
        }
        try {
            m_ctx.storage.save_profiles(list);
        } catch (const StorageError& e) {
            m_ctx.messages._silent_popup(
                "Save Failed", QString("The platforms could not be saved.\n%1").arg(e.what()),
                "error");
        }
        m_ctx.save_config();
        const int index = position_value(p.value("index", Json(-1)));
        QString name = text(p, "platform_name");
        // When the payload has no name, the profile at an in-range index supplies it; otherwise
        // the name stays empty.
        if (name.isEmpty() && index >= 0 && index < int(m_ctx.state.profiles.size()))
            name = qs(m_ctx.state.profiles[size_t(index)]->name);
        // A missing "success" field counts as failure.
        if (json_truth(p.value("success", Json(false)))) {
            emit log_line(QString("[Profile] Auto-fill completed for %1.").arg(name));
        } else {
            emit log_line(
                QString("[Profile] Auto-fill failed for %1: %2").arg(name, text(p, "error")));
        }
    });
}

}  // namespace quorvik
