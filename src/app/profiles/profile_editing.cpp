// Editing and completing the platforms of the Profile Creation tab.
#include "app/profiles/profile_editing.h"

#include <QDialog>
#include <mutex>

#include "app/profiles/platform_list_view.h"
#include "app/profiles/profile_dialogs.h"
#include "app/profiles/profile_records.h"
#include "app/shell/messages.h"
#include "core/profile_platforms_seed.h"
#include "core/profile_rows.h"

namespace quorvik {

namespace {

// What the completion dialog confirmed, written into the record; the login
// and posting parts only where the platform has them.
void apply_completion(ProfilePlatform& r, const CompletionDialog::Values& v, bool login,
                      bool posting, const std::string& stamp) {
    // The record is marked completed with status "Completed" whatever the profile-created checkbox
    // says; that checkbox only sets profile_creation_completed.
    r.profile_url = ss(v.profile_url);
    r.profile_creation_completed = v.profile_created;
    r.completed = true;
    r.status = "Completed";
    r.last_processed = stamp;
    r.last_result = "Profile successfully completed";
    // Login and posting fields are written only when the platform had those groups, since
    // otherwise the dialog had no entries for them and Values holds only defaults.
    if (login) {
        r.platform_username = ss(v.username);
        r.platform_password = ss(v.password);
    }
    if (posting) {
        r.post_content = ss(v.post_content);
        r.post_created = v.post_created;
        r.post_url = ss(v.post_url);
    }
}

}  // namespace

// Keeps a reference to the view, so the view has to outlive this object.
ProfileEditing::ProfileEditing(TabContext ctx, PlatformListView& view, QObject* parent)
    : QObject(parent), m_ctx(std::move(ctx)), m_view(view) {}

// Every structural change redraws the list before saving the config, so the tree shows the new
// records.
void ProfileEditing::_finish_platform_change() {
    m_view.refresh_profile_platforms_tree();
    m_ctx.save_config();
}

// Each new record is wrapped in a shared_ptr and appended under the records mutex, in the order
// given.
void ProfileEditing::_append(std::vector<ProfilePlatform> added) {
    std::lock_guard lock(m_ctx.state.records_mutex);
    for (auto& p : added)
        m_ctx.state.profiles.push_back(std::make_shared<ProfilePlatform>(std::move(p)));
}

// ------------------------------------------------------------------ adding

void ProfileEditing::add_profile_platform() {
    // The texts arrive in the form's row order: name, platform URL, submission URL, type, notes.
    const auto save = [this](const QStringList& v) {
        // An empty (already trimmed) name shows a warning and returns false, so the form stays
        // open for a retry.
        if (v[0].isEmpty()) {
            m_ctx.messages._silent_popup("Missing Name", "Platform name is required.");
            return false;
        }
        ProfilePlatform p;
        p.name = ss(v[0]);
        p.platform_url = ss(v[1]);
        p.submission_url = ss(v[2]);
        p.platform_type = ss(v[3]);
        p.notes = ss(v[4]);
        // New platforms always start as "Queued"; the add form has no status field.
        p.status = "Queued";
        _append({std::move(p)});
        _finish_platform_change();
        return true;
    };
    m_ctx.messages._show_dialog(new PlatformFormDialog(m_ctx.messages.window(),
                                                       "Add Profile Platform",
                                                       {{"Platform Name", ""},
                                                        {"Platform URL", "https://"},
                                                        {"Submission URL", "https://"},
                                                        {"Platform Type", "Business Profile"},
                                                        {"Notes", ""}},
                                                       save));
}

void ProfileEditing::bulk_add_profiles_dialog() {
    m_ctx.messages._show_dialog(new ProfileBulkAddDialog(
        m_ctx.messages.window(), [this](const QString& text) { return _bulk_add(text); }));
}

// Returning false keeps the bulk dialog open; true lets it close.
bool ProfileEditing::_bulk_add(const QString& text) {
    if (text.trimmed().isEmpty()) {
        m_ctx.messages._silent_popup("Empty", "Please paste profile data");
        return false;
    }
    // The existing names are copied under the lock, and the lock is released before parsing so the
    // parser runs on a private list.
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
    // The count is taken before the vector is moved away into the state.
    const size_t added = rows.added.size();
    _append(std::move(rows.added));
    _finish_platform_change();
    QString message = QString("Added %1 profiles").arg(added);
    // The failure line is added only when some lines failed: 3 parsed and 1 failed gives "Added 3
    // profiles\nFailed to parse 1 lines".
    if (rows.failed > 0) message += QString("\nFailed to parse %1 lines").arg(rows.failed);
    m_ctx.messages._silent_popup("Bulk Add Complete", message);
    return true;
}

// Passes the current submission URLs to new_starter_platforms and appends whatever it returns; an
// empty result is reported as every starter platform already being queued.
void ProfileEditing::load_top_profile_platforms() {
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
    const size_t count = added.size();
    _append(std::move(added));
    _finish_platform_change();
    m_ctx.messages._silent_popup("Loaded", QString("Added %1 new profile platforms.").arg(count));
}

// ------------------------------------------------------------------ editing

void ProfileEditing::delete_profile_platform() {
    // Without a selected platform nothing is deleted.
    const auto index = m_view._require_selected_platform();
    if (!index) return;
    const QString name =
        with_record(m_ctx.state, *index, [](const ProfilePlatform& p) { return qs(p.name); });
    if (!m_ctx.messages._ask_silent("Confirm Delete", QString("Delete '%1'?").arg(name))) return;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        // The position is checked again under the lock so a list that shrank meanwhile is not
        // erased past its end.
        if (*index < int(m_ctx.state.profiles.size()))
            m_ctx.state.profiles.erase(m_ctx.state.profiles.begin() + *index);
    }
    // The selection goes back to the first row after any delete.
    m_ctx.state.selected_platform_index = 0;
    _finish_platform_change();
    // With the last platform gone no refresh renders the details.
    if (m_ctx.state.profiles.empty()) m_view.update_profile_details();
}

void ProfileEditing::edit_profile_platform() {
    const auto index = m_view._require_selected_platform();
    if (!index) return;
    // The record, not its position: the list may change while the dialog is open.
    const std::shared_ptr<ProfilePlatform> record = m_ctx.state.profiles[size_t(*index)];
    // A copy is taken to prefill the form, so the form shows the values at the moment it opened.
    const ProfilePlatform p = record_copy(m_ctx.state, *index);
    // The edit form has a Status row, so the indices differ from the add form: status is v[4] and
    // notes v[5]. The lambda always returns true, so the form closes on Save.
    const auto save = [this, record](const QStringList& v) {
        with_record(m_ctx.state, *record, [&v](ProfilePlatform& r) {
            r.name = ss(v[0]);
            r.platform_url = ss(v[1]);
            r.submission_url = ss(v[2]);
            r.platform_type = ss(v[3]);
            r.status = ss(v[4]);
            r.notes = ss(v[5]);
        });
        _finish_platform_change();
        return true;
    };
    m_ctx.messages._show_dialog(new PlatformFormDialog(m_ctx.messages.window(),
                                                       "Edit: " + qs(p.name),
                                                       {{"Platform Name", qs(p.name)},
                                                        {"Platform URL", qs(p.platform_url)},
                                                        {"Submission URL", qs(p.submission_url)},
                                                        {"Platform Type", qs(p.platform_type)},
                                                        {"Status", qs(p.status)},
                                                        {"Notes", qs(p.notes)}},
                                                       save));
}

// Marks the platform "Skipped" and moves the selection to the first platform not yet completed.
void ProfileEditing::skip_profile_platform() {
    const auto index = m_view._require_selected_platform();
    if (!index) return;
    with_record(m_ctx.state, *index, [](ProfilePlatform& r) { r.status = "Skipped"; });
    _move_to_next_profile();
}

void ProfileEditing::set_platform_credentials() {
    const auto index = m_view._require_selected_platform();
    if (!index) return;
    const std::shared_ptr<ProfilePlatform> record = m_ctx.state.profiles[size_t(*index)];
    const ProfilePlatform p = record_copy(m_ctx.state, *index);
    // Platforms without login support get a notice and no dialog.
    if (!p.supports_login) {
        m_ctx.messages._silent_popup(
            "No Login Support", QString("%1 does not support login automation.").arg(qs(p.name)));
        return;
    }
    const auto save = [this, record](const QString& user, const QString& pass) {
        with_record(m_ctx.state, *record, [&](ProfilePlatform& r) {
            r.platform_username = ss(user);
            r.platform_password = ss(pass);
        });
        // The success popup appears only when save_now reports success, but the details are
        // refreshed either way.
        if (m_ctx.save_now(NO_MIRROR))
            m_ctx.messages._silent_popup("Saved", "Credentials saved successfully.");
        m_view.update_profile_details();
    };
    m_ctx.messages._show_dialog(new CredentialsDialog(m_ctx.messages.window(), p, save));
}

void ProfileEditing::edit_platform_post() {
    const auto index = m_view._require_selected_platform();
    if (!index) return;
    const std::shared_ptr<ProfilePlatform> record = m_ctx.state.profiles[size_t(*index)];
    const ProfilePlatform p = record_copy(m_ctx.state, *index);
    if (!p.supports_posting) {
        m_ctx.messages._silent_popup(
            "No Posting Support",
            QString("%1 does not support posting automation.").arg(qs(p.name)));
        return;
    }
    const auto save = [this, record](const QString& text) {
        with_record(m_ctx.state, *record, [&](ProfilePlatform& r) { r.post_content = ss(text); });
        if (m_ctx.save_now(NO_MIRROR))
            m_ctx.messages._silent_popup(
                "Saved", "Post content saved. You can manually post this on the platform.");
        m_view.update_profile_details();
    };
    // The brand name and default target URL come from the profile snapshot and fall back to empty
    // strings when missing.
    const Json brand = m_ctx.state._profile_snapshot();
    m_ctx.messages._show_dialog(new PostDialog(m_ctx.messages.window(), p,
                                               qs(brand.value("site_name", "")),
                                               qs(brand.value("default_target_url", "")), save));
}

// ------------------------------------------------------------------ completion

std::optional<int> ProfileEditing::_find_next_unfinished_profile() const {
    // Scans from the first record under the lock and returns the first one not completed; with
    // completed flags [true, false, false] it returns 1, and with all true it returns nullopt.
    std::lock_guard lock(m_ctx.state.records_mutex);
    for (size_t i = 0; i < m_ctx.state.profiles.size(); ++i) {
        if (!m_ctx.state.profiles[i]->completed) return int(i);
    }
    return std::nullopt;
}

// When every platform is completed the selection stays where it is, but the list is still redrawn
// and saved.
void ProfileEditing::_move_to_next_profile() {
    if (const auto next = _find_next_unfinished_profile())
        m_ctx.state.selected_platform_index = *next;
    m_view.refresh_profile_platforms_tree();
    m_ctx.save_config();
}

void ProfileEditing::mark_profile_completed() {
    const auto index = m_view._require_selected_platform();
    if (!index) return;
    const std::shared_ptr<ProfilePlatform> record = m_ctx.state.profiles[size_t(*index)];
    const ProfilePlatform p = record_copy(m_ctx.state, *index);
    // The support flags are captured when the dialog opens, matching which groups the dialog
    // built, so apply_completion writes exactly the fields the user could see.
    const bool login = p.supports_login;
    const bool posting = p.supports_posting;
    const auto confirm = [this, record, login, posting](const CompletionDialog::Values& v) {
        // The completion time is stamped as "yyyy-MM-dd HH:mm:ss" from the context's clock.
        const std::string stamp = ss(m_ctx.now().toString("yyyy-MM-dd HH:mm:ss"));
        const QString name = with_record(m_ctx.state, *record, [&](ProfilePlatform& r) {
            apply_completion(r, v, login, posting, stamp);
            return qs(r.name);
        });
        // The completed record is saved and drawn first, then _move_to_next_profile selects the
        // next unfinished platform and saves and redraws once more.
        m_ctx.save_config();
        m_view.refresh_profile_platforms_tree();
        _move_to_next_profile();
        m_ctx.messages._silent_popup(
            QString::fromUtf8("\u2713 Completed"),
            QString("Profile '%1' marked as completed!\n\nNext platform is queued.").arg(name));
    };
    m_ctx.messages._show_dialog(new CompletionDialog(m_ctx.messages.window(), p, confirm));
}

}  // namespace quorvik
