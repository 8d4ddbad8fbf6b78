// Brand templates, the template snapshot, the brand setup dialog and the
// website profile library.
#include "app/backlinks/brand_operations.h"

#include "app/backlinks/brand_setup_dialog.h"
#include "app/backlinks/site_queue_view.h"
#include "app/shell/messages.h"
#include "app/shell/seo_values.h"
#include "core/brand_setup.h"
#include "core/exports.h"
#include "core/storage.h"
#include "core/templates.h"

namespace quorvik {

namespace {

// Gives an empty string when the map is not an object or lacks the key; non-string values are
// turned into text by json_to_text.
QString text_at(const Json& map, const char* key) {
    if (!map.is_object()) return {};
    auto it = map.find(key);
    return it == map.end() ? QString() : qs(json_to_text(*it));
}

}  // namespace

// The context is moved in and kept by value, but the view and the SEO values are held by
// reference, so both must outlive this object.
BrandOperations::BrandOperations(TabContext ctx, SiteQueueView& view, QObject* parent,
                                 SeoValues& seo)
    : QObject(parent), m_ctx(std::move(ctx)), m_view(view), m_seo(seo) {}

// ------------------------------------------------------------------ templates

bool BrandOperations::_should_bootstrap_template() const {
    // On the state as loaded, so values the window derived do not count; the
    // loaded sites live in the records.
    {
        // The records mutex guards the loaded sites; any loaded site means there is data already,
        // so the answer is false before the config is looked at.
        std::lock_guard lock(m_ctx.state.records_mutex);
        if (!m_ctx.state.sites.empty()) return false;
    }
    // A site URL counts as unset when it is blank or equals the profile default; any other URL
    // stops the bootstrap.
    const QString url =
        text_at(m_ctx.state.app_config.value("profile", Json()), "site_url").trimmed();
    if (!url.isEmpty() && url != qs(profile_default("site_url"))) return false;
    // The SEO excerpt and FAQ text must both be blank as well; for example, no sites, the default
    // URL and an excerpt of "x" still give false.
    const Json seo = m_ctx.state.app_config.value("seo", Json());
    return text_at(seo, "excerpt").trimmed().isEmpty() &&
           text_at(seo, "faq_text").trimmed().isEmpty();
}

// Reads the live bound values rather than the loaded config; the brand counts as default if either
// the URL or the name is blank or equal to its profile default.
bool BrandOperations::_profile_is_defaultish() const {
    const QString url = m_ctx.state.profile_vars.value("site_url")->get().trimmed();
    const QString name = m_ctx.state.profile_vars.value("site_name")->get().trimmed();
    return url.isEmpty() || url == qs(profile_default("site_url")) || name.isEmpty() ||
           name == qs(profile_default("site_name"));
}

// Template profile values overwrite the bound fields only on initial load or while the brand still
// looks default, so a brand the user has set up is not replaced. The SEO part is always passed on,
// together with initial_load.
void BrandOperations::apply_template(const QString& template_name, bool initial_load) {
    const Json chosen = get_template(template_name);
    const Json profile = chosen.value("profile", Json::object());
    const Json seo = chosen.value("seo", Json::object());

    if (initial_load || _profile_is_defaultish()) {
        for (auto it = profile.begin(); it != profile.end(); ++it) {
            const QString key = qs(it.key());
            // Accounts may already use the password: it stays.
            if (key == "password") continue;
            const QString value = qs(json_to_text(it.value()));
            // Template keys that have no bound field are skipped.
            if (BoundText* var = m_ctx.state.profile_vars.value(key)) var->set(value);
        }
        // A brand without one gets its own, never a value shared with others.
        BoundText* password = m_ctx.state.profile_vars.value("password");
        // Runs after the loop, so it also covers a template that carries no password; an existing
        // password is never replaced.
        if (password && password->get().isEmpty()) password->set(new_account_password());
    }
    m_seo.apply_template_seo(seo, initial_load);
    // Outside the initial load the site details view is refreshed; the config is saved in both
    // cases.
    if (!initial_load) m_view.update_site_details();
    m_ctx.save_config();
}

// Writes the current profile and the template SEO values as {"profile", "seo"}, with the password
// blanked so the file never carries it.
void BrandOperations::export_template_snapshot() {
    Json profile = m_ctx.state._profile_snapshot();
    profile["password"] = "";
    const Json seo = m_seo.template_seo_snapshot();
    Json snapshot = Json::object();
    snapshot["profile"] = profile;
    snapshot["seo"] = seo;

    // An empty name would give a hidden ".json"; the default template's file is used instead.
    QString name = m_ctx.state.active_template->get().trimmed();
    if (name.isEmpty()) name = get_default_template_name();
    // The lambda captures name and snapshot by reference and runs inside export_and_report, which
    // is given the two titles.
    export_and_report(m_ctx.messages, "Template Snapshot", "template snapshot", [&] {
        return quorvik::export_template_snapshot(m_ctx.storage.paths(), name, snapshot);
    });
}

// ------------------------------------------------------ website profile library

void BrandOperations::open_website_brand_setup_dialog() {
    // The window is blocked only once the dialog shows, 50 ms from now.
    if (brand_setup_dialog) return;
    // brand_setup_dialog is a QPointer and the dialog deletes itself on close; clearing it on
    // finished lets the next call open a new dialog.
    brand_setup_dialog = new BrandSetupDialog(*this, m_ctx.messages.window());
    connect(brand_setup_dialog, &QDialog::finished, this, [this] { brand_setup_dialog = nullptr; });
    m_ctx.messages._show_dialog(brand_setup_dialog);
}

// Thin wrapper so the dialog reaches the core parser through BrandSetupHost.
Json BrandOperations::_parse_website_profile_text(const QString& text) const {
    return parse_website_profile_text(text);
}

// Thin wrapper over the core identity function for the dialog.
QString BrandOperations::_profile_identity(const Json& profile) const {
    return profile_identity(profile);
}

// Stamps the profile with the context's current time and caps the library at MAX_WEBSITE_PROFILES.
// The call returns true only for Stored; LimitReached, or any other result, gives false. The
// warning is shown only when it is asked for.
bool BrandOperations::_upsert_website_profile(const Json& profile, bool show_limit_warning) {
    const UpsertResult result = upsert_website_profile(m_ctx.state.website_profiles, profile,
                                                       m_ctx.now(), MAX_WEBSITE_PROFILES);
    if (result == UpsertResult::LimitReached && show_limit_warning) {
        m_ctx.messages._silent_popup(
            "Profile Limit Reached",
            QString("You can store up to %1 website brand profiles. Delete one to add a "
                    "new profile.")
                .arg(MAX_WEBSITE_PROFILES),
            "warning");
    }
    return result == UpsertResult::Stored;
}

Json BrandOperations::_normalize_website_profiles(const Json& stored) {
    return normalize_website_profiles(stored, MAX_WEBSITE_PROFILES);
}

// The snapshot is upserted without a warning, so a full library does not stop the save that
// follows.
void BrandOperations::save_profile_defaults() {
    const Json snapshot = m_ctx.state._profile_snapshot();
    _upsert_website_profile(snapshot, false);
    // The "Profile Saved" popup appears only if save_now succeeds.
    if (!m_ctx.save_now(PROFILE_MIRROR)) return;
    m_ctx.messages._silent_popup("Profile Saved", "Profile defaults saved.");
}

void BrandOperations::export_website_brand_csv(const Json& values) {
    // A null, non-object or empty argument falls back to the current brand snapshot.
    const Json chosen =
        values.is_object() && !values.empty() ? values : m_ctx.state._profile_snapshot();
    export_and_report(m_ctx.messages, "CSV Exported", "website setup export", [&] {
        return export_profile_csv(m_ctx.storage.paths(), chosen, m_ctx.now());
    });
}

void BrandOperations::follow_new_brand(const QString& previous_name, const QString& previous_url) {
    // Values that still follow the old brand, or were never set, follow the new one.
    const QString name = m_ctx.state.profile_vars.value("site_name")->get().trimmed();
    const QString url = m_ctx.state.profile_vars.value("site_url")->get().trimmed();
    // Example: previous name "Acme", anchor text "Acme", new name "Bolt" gives anchor "Bolt".
    // Anchor text "Buy widgets" stays as it is. A blank new value changes nothing.
    auto follows = [](BoundText* var, const QString& previous, const char* default_key,
                      const QString& now_value) {
        const QString v = var->get().trimmed();
        if (now_value.isEmpty()) return;
        if (v.isEmpty() || v == previous || v == qs(profile_default(default_key))) {
            var->set(now_value);
        }
    };
    follows(m_ctx.state.profile_vars.value("default_anchor_text"), previous_name,
            "default_anchor_text", name);
    follows(m_ctx.state.profile_vars.value("default_target_url"), previous_url,
            "default_target_url", url);
    // The SEO values follow the URL change by the same old-to-new pair.
    m_seo.follow_site_url(previous_url, url);

    // Template placeholders are retired only when the URL really changed; each key in the returned
    // changes is written back to its bound field.
    if (url != previous_url) {
        const Json changes = retire_template_placeholders(m_ctx.state._profile_snapshot());
        for (auto it = changes.begin(); it != changes.end(); ++it)
            m_ctx.state.profile_vars.value(qs(it.key()))->set(qs(json_to_text(it.value())));
    }
}

void BrandOperations::_save_website_setup(const Json& dialog_snapshot) {
    // Both previous values are read before the loop overwrites them, since follow_new_brand
    // compares against them.
    const QString previous_url = m_ctx.state.profile_vars.value("site_url")->get().trimmed();
    const QString previous_name = m_ctx.state.profile_vars.value("site_name")->get().trimmed();

    for (auto it = dialog_snapshot.begin(); it != dialog_snapshot.end(); ++it) {
        const QString key = qs(it.key());
        const QString value = qs(json_to_text(it.value()));
        // active_template is not a profile field, so it is set apart; snapshot keys with no bound
        // field, such as pasted overrides, reach only the library upsert below.
        if (key == "active_template") {
            m_ctx.state.active_template->set(value);
        } else if (BoundText* var = m_ctx.state.profile_vars.value(key)) {
            var->set(value);
        }
    }

    // Order matters: fields are written first, then the dependent values follow. The dialog
    // snapshot is upserted, and save_profile_defaults upserts the resulting profile snapshot and
    // saves.
    follow_new_brand(previous_name, previous_url);
    _upsert_website_profile(dialog_snapshot, false);
    save_profile_defaults();
}

}  // namespace quorvik
