// Editing and completing the platforms of the Profile Creation tab.
#include <QDialog>
#include <mutex>

#include "app/profiles/profile_creation_tab.h"
#include "app/profiles/profile_dialogs.h"
#include "app/shell/messages.h"
#include "core/profile_platforms_seed.h"
#include "core/profile_rows.h"

namespace quorvik {

void ProfileCreationTab::_finish_platform_change() {
    refresh_profile_platforms_tree();
    m_ctx.save_config();
}

void ProfileCreationTab::_open(QDialog* dialog) {
    open_dialog = dialog;
    m_ctx.messages._show_dialog(dialog);
}

// ------------------------------------------------------------------ editing

void ProfileCreationTab::add_profile_platform() {
    auto* dialog = new PlatformFormDialog(m_ctx.messages.window(), "Add Profile Platform",
                                          {{"Platform Name", ""},
                                           {"Platform URL", "https://"},
                                           {"Submission URL", "https://"},
                                           {"Platform Type", "Business Profile"},
                                           {"Notes", ""}},
                                          [this](const QStringList& v) {
                                              if (v[0].isEmpty()) {
                                                  m_ctx.messages._silent_popup(
                                                      "Missing Name", "Platform name is required.");
                                                  return false;
                                              }
                                              auto p = std::make_shared<ProfilePlatform>();
                                              p->name = ss(v[0]);
                                              p->platform_url = ss(v[1]);
                                              p->submission_url = ss(v[2]);
                                              p->platform_type = ss(v[3]);
                                              p->notes = ss(v[4]);
                                              p->status = "Queued";
                                              {
                                                  std::lock_guard lock(m_ctx.state.records_mutex);
                                                  m_ctx.state.profiles.push_back(std::move(p));
                                              }
                                              _finish_platform_change();
                                              return true;
                                          });
    _open(dialog);
}

void ProfileCreationTab::bulk_add_profiles_dialog() {
    auto* dialog = new ProfileBulkAddDialog(m_ctx.messages.window(), [this](const QString& text) {
        if (text.trimmed().isEmpty()) {
            m_ctx.messages._silent_popup("Empty", "Please paste profile data");
            return false;
        }
        std::vector<std::string> names;
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            for (const auto& p : m_ctx.state.profiles) names.push_back(p->name);
        }
        ProfileRows rows = parse_bulk_profile_rows(text, names);
        if (rows.added.empty()) {
            m_ctx.messages._silent_popup("No Profiles Added",
                                         "No valid profiles were added. Check format.");
            return false;
        }
        {
            std::lock_guard lock(m_ctx.state.records_mutex);
            for (auto& p : rows.added)
                m_ctx.state.profiles.push_back(std::make_shared<ProfilePlatform>(std::move(p)));
        }
        _finish_platform_change();
        QString message = QString("Added %1 profiles").arg(rows.added.size());
        if (rows.failed > 0) message += QString("\nFailed to parse %1 lines").arg(rows.failed);
        m_ctx.messages._silent_popup("Bulk Add Complete", message);
        return true;
    });
    _open(dialog);
}

void ProfileCreationTab::load_top_profile_platforms() {
    std::vector<std::string> urls;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        for (const auto& p : m_ctx.state.profiles) urls.push_back(p->submission_url);
    }
    std::vector<ProfilePlatform> added = new_starter_platforms(TOP_PROFILE_PLATFORMS, urls);
    if (added.empty()) {
        m_ctx.messages._silent_popup("No New Platforms", "All platforms already in your queue.");
        return;
    }
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        for (auto& p : added)
            m_ctx.state.profiles.push_back(std::make_shared<ProfilePlatform>(std::move(p)));
    }
    _finish_platform_change();
    m_ctx.messages._silent_popup("Loaded",
                                 QString("Added %1 new profile platforms.").arg(added.size()));
}

void ProfileCreationTab::delete_profile_platform() {
    const auto index = _require_selected_platform();
    if (!index) return;
    const QString name = qs(m_ctx.state.profiles[size_t(*index)]->name);
    if (!m_ctx.messages._ask_silent("Confirm Delete", QString("Delete '%1'?").arg(name))) return;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        if (*index < int(m_ctx.state.profiles.size()))
            m_ctx.state.profiles.erase(m_ctx.state.profiles.begin() + *index);
    }
    m_ctx.state.selected_platform_index = 0;
    _finish_platform_change();
    // With the last platform gone no refresh renders the details.
    if (m_ctx.state.profiles.empty()) update_profile_details();
}

void ProfileCreationTab::edit_profile_platform() {
    const auto index = _require_selected_platform();
    if (!index) return;
    const std::shared_ptr<ProfilePlatform> record = m_ctx.state.profiles[size_t(*index)];
    ProfilePlatform p;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        p = *record;
    }
    auto* dialog = new PlatformFormDialog(m_ctx.messages.window(), "Edit: " + qs(p.name),
                                          {{"Platform Name", qs(p.name)},
                                           {"Platform URL", qs(p.platform_url)},
                                           {"Submission URL", qs(p.submission_url)},
                                           {"Platform Type", qs(p.platform_type)},
                                           {"Status", qs(p.status)},
                                           {"Notes", qs(p.notes)}},
                                          [this, record](const QStringList& v) {
                                              {
                                                  std::lock_guard lock(m_ctx.state.records_mutex);
                                                  record->name = ss(v[0]);
                                                  record->platform_url = ss(v[1]);
                                                  record->submission_url = ss(v[2]);
                                                  record->platform_type = ss(v[3]);
                                                  record->status = ss(v[4]);
                                                  record->notes = ss(v[5]);
                                              }
                                              _finish_platform_change();
                                              return true;
                                          });
    _open(dialog);
}

void ProfileCreationTab::skip_profile_platform() {
    const auto index = _require_selected_platform();
    if (!index) return;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        m_ctx.state.profiles[size_t(*index)]->status = "Skipped";
    }
    _move_to_next_profile();
}

void ProfileCreationTab::set_platform_credentials() {
    const auto index = _require_selected_platform();
    if (!index) return;
    const std::shared_ptr<ProfilePlatform> record = m_ctx.state.profiles[size_t(*index)];
    ProfilePlatform p;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        p = *record;
    }
    if (!p.supports_login) {
        m_ctx.messages._silent_popup(
            "No Login Support", QString("%1 does not support login automation.").arg(qs(p.name)));
        return;
    }
    auto* dialog = new CredentialsDialog(
        m_ctx.messages.window(), p, [this, record](const QString& user, const QString& pass) {
            {
                std::lock_guard lock(m_ctx.state.records_mutex);
                record->platform_username = ss(user);
                record->platform_password = ss(pass);
            }
            if (m_ctx.save_now(NO_MIRROR))
                m_ctx.messages._silent_popup("Saved", "Credentials saved successfully.");
            update_profile_details();
        });
    _open(dialog);
}

void ProfileCreationTab::edit_platform_post() {
    const auto index = _require_selected_platform();
    if (!index) return;
    const std::shared_ptr<ProfilePlatform> record = m_ctx.state.profiles[size_t(*index)];
    ProfilePlatform p;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        p = *record;
    }
    if (!p.supports_posting) {
        m_ctx.messages._silent_popup(
            "No Posting Support",
            QString("%1 does not support posting automation.").arg(qs(p.name)));
        return;
    }
    const Json brand = m_ctx.state._profile_snapshot();
    auto* dialog = new PostDialog(
        m_ctx.messages.window(), p, qs(brand.value("site_name", "")),
        qs(brand.value("default_target_url", "")), [this, record](const QString& text) {
            {
                std::lock_guard lock(m_ctx.state.records_mutex);
                record->post_content = ss(text);
            }
            if (m_ctx.save_now(NO_MIRROR))
                m_ctx.messages._silent_popup(
                    "Saved", "Post content saved. You can manually post this on the platform.");
            update_profile_details();
        });
    _open(dialog);
}

// ------------------------------------------------------------------ completion

std::optional<int> ProfileCreationTab::_find_next_unfinished_profile() const {
    std::lock_guard lock(m_ctx.state.records_mutex);
    for (size_t i = 0; i < m_ctx.state.profiles.size(); ++i) {
        if (!m_ctx.state.profiles[i]->completed) return int(i);
    }
    return std::nullopt;
}

void ProfileCreationTab::_move_to_next_profile() {
    if (const auto next = _find_next_unfinished_profile())
        m_ctx.state.selected_platform_index = *next;
    refresh_profile_platforms_tree();
    m_ctx.save_config();
}

void ProfileCreationTab::mark_profile_completed() {
    const auto index = _require_selected_platform();
    if (!index) return;
    const std::shared_ptr<ProfilePlatform> record = m_ctx.state.profiles[size_t(*index)];
    ProfilePlatform p;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        p = *record;
    }
    const bool login = p.supports_login;
    const bool posting = p.supports_posting;
    auto* dialog = new CompletionDialog(
        m_ctx.messages.window(), p,
        [this, record, login, posting](const CompletionDialog::Values& v) {
            QString name;
            {
                std::lock_guard lock(m_ctx.state.records_mutex);
                record->profile_url = ss(v.profile_url);
                record->profile_creation_completed = v.profile_created;
                record->completed = true;
                record->status = "Completed";
                record->last_processed = ss(m_ctx.now().toString("yyyy-MM-dd HH:mm:ss"));
                record->last_result = "Profile successfully completed";
                if (login) {
                    record->platform_username = ss(v.username);
                    record->platform_password = ss(v.password);
                }
                if (posting) {
                    record->post_content = ss(v.post_content);
                    record->post_created = v.post_created;
                    record->post_url = ss(v.post_url);
                }
                name = qs(record->name);
            }
            m_ctx.save_config();
            refresh_profile_platforms_tree();
            _move_to_next_profile();
            m_ctx.messages._silent_popup(
                QString::fromUtf8("\u2713 Completed"),
                QString("Profile '%1' marked as completed!\n\nNext platform is queued.").arg(name));
        });
    _open(dialog);
}

}  // namespace quorvik
