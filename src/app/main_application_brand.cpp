// Brand templates, the template snapshot, the brand setup dialog and the
// website profile library.
#include <QPlainTextEdit>

#include "app/brand_setup_dialog.h"
#include "app/main_application.h"
#include "core/brand_setup.h"
#include "core/exports.h"
#include "core/templates.h"

namespace quorvik {

namespace {

// Gives an empty string when `map` is not a JSON object or lacks `key`; otherwise the value goes
// through json_to_text. Callers pass a null `Json()` as the fallback for a missing section, and
// that also comes back empty.
QString text_at(const Json& map, const char* key) {
    if (!map.is_object()) return {};
    auto it = map.find(key);
    return it == map.end() ? QString() : qs(json_to_text(*it));
}

// The three SEO fields a template copies into page_vars. export_template_snapshot writes the same
// three keys from its own literal list, so a change here should be made there too.
const char* const TEMPLATE_PAGE_KEYS[] = {"primary_keyword", "secondary_keywords", "page_url"};

}  // namespace

// ------------------------------------------------------------------ templates

bool MainApplication::_should_bootstrap_template() const {
    // On the state as loaded, so values the window derived do not count.
    const auto sites_it = app_config.find("sites");
    // Any non-empty site list means the installation is already in use, so no template is applied.
    if (sites_it != app_config.end() && sites_it->is_array() && !sites_it->empty()) return false;
    // A site URL counts as real only when it is non-blank and differs from the built-in default,
    // so a profile that still holds the default URL does not block the template.
    const QString url = text_at(app_config.value("profile", Json()), "site_url").trimmed();
    if (!url.isEmpty() && url != qs(profile_default("site_url"))) return false;
    const Json seo = app_config.value("seo", Json());
    // Bootstrapping also needs both SEO texts to be blank. For example, no sites, the default URL
    // and an empty excerpt and FAQ give true; a typed FAQ alone gives false.
    return text_at(seo, "excerpt").trimmed().isEmpty() &&
           text_at(seo, "faq_text").trimmed().isEmpty();
}

// True when either the URL or the name is blank or still equals its default. A real URL with an
// empty name still counts as default-like, so a template may overwrite it.
bool MainApplication::_profile_is_defaultish() const {
    const QString url = profile_vars.value("site_url")->get().trimmed();
    const QString name = profile_vars.value("site_name")->get().trimmed();
    return url.isEmpty() || url == qs(profile_default("site_url")) || name.isEmpty() ||
           name == qs(profile_default("site_name"));
}

// With `initial_load` every template value is taken. Otherwise only an untouched profile and blank
// SEO texts are filled, so a brand the user has built survives a template switch.
void MainApplication::apply_template(const QString& template_name, bool initial_load) {
    const Json chosen = get_template(template_name);
    const Json profile = chosen.value("profile", Json::object());
    const Json seo = chosen.value("seo", Json::object());

    // The profile is rewritten as a whole or not at all; one customised field does not protect the
    // others unless _profile_is_defaultish finds both the URL and the name set to their own
    // values.
    if (initial_load || _profile_is_defaultish()) {
        for (auto it = profile.begin(); it != profile.end(); ++it) {
            const QString key = qs(it.key());
            const QString value = qs(json_to_text(it.value()));
            // Each key is written to its bound variable and to its text box, whichever exist. A
            // template key with neither is skipped.
            if (BoundText* var = profile_vars.value(key)) var->set(value);
            if (QPlainTextEdit* box = profile_textboxes.value(key)) box->setPlainText(value);
        }
    }
    // Unlike the profile, these three page fields are overwritten whenever the template has them,
    // even outside the initial load.
    for (const char* key : TEMPLATE_PAGE_KEYS) {
        if (seo.is_object() && seo.contains(key)) page_vars.value(key)->set(text_at(seo, key));
    }
    if (initial_load || m_seo_excerpt.trimmed().isEmpty()) m_seo_excerpt = text_at(seo, "excerpt");
    if (initial_load || m_seo_faq_text.trimmed().isEmpty()) {
        m_seo_faq_text = text_at(seo, "faq_text");
    }
    // Site details are refreshed only after a later template switch; during the initial load the
    // call is skipped.
    if (!initial_load) update_site_details();
    _save_config();
}

void MainApplication::export_template_snapshot() {
    Json profile = _profile_snapshot();
    // The password is blanked so an exported template never carries the stored credential.
    profile["password"] = "";
    Json seo = Json::object();
    // The page values are trimmed, as the excerpt and FAQ text are below.
    for (const char* key : {"primary_keyword", "secondary_keywords", "page_url"}) {
        seo[key] = ss(page_vars.value(key)->get().trimmed());
    }
    seo["excerpt"] = ss(m_seo_excerpt.trimmed());
    seo["faq_text"] = ss(m_seo_faq_text.trimmed());
    Json snapshot = Json::object();
    snapshot["profile"] = profile;
    snapshot["seo"] = seo;

    // An empty name would give a hidden ".json"; the default template's file is used instead.
    QString name = active_template->get().trimmed();
    if (name.isEmpty()) name = get_default_template_name();
    // _export_and_report turns a StorageError into an error popup; on success it shows the
    // absolute path of the written file.
    _export_and_report("Template Snapshot", "template snapshot", [&] {
        return quorvik::export_template_snapshot(m_storage->paths(), name, snapshot);
    });
}

// ------------------------------------------------------ website profile library

void MainApplication::open_website_brand_setup_dialog() {
    // The window is blocked only once the dialog shows, 50 ms from now.
    if (brand_setup_dialog) return;
    // The member pointer is the single-instance guard: a second call while the dialog exists
    // returns early.
    brand_setup_dialog = new BrandSetupDialog(*this, root);
    // Clearing the pointer when the dialog finishes lets the next call build a fresh dialog.
    connect(brand_setup_dialog, &QDialog::finished, this, [this] { brand_setup_dialog = nullptr; });
    _show_dialog(brand_setup_dialog);
}

// This wrapper and the two that follow forward to free functions; the normalize wrapper also
// supplies MAX_WEBSITE_PROFILES.
Json MainApplication::_parse_website_profile_text(const QString& text) const {
    return parse_website_profile_text(text);
}

QString MainApplication::_profile_identity(const Json& profile) const {
    return profile_identity(profile);
}

// Returns true only when the profile was stored. When the library is full, the warning appears
// only if the caller asks for it; any other outcome returns false without a message.
bool MainApplication::_upsert_website_profile(const Json& profile, bool show_limit_warning) {
    const UpsertResult result =
        upsert_website_profile(website_profiles, profile, now(), MAX_WEBSITE_PROFILES);
    if (result == UpsertResult::LimitReached && show_limit_warning) {
        _silent_popup("Profile Limit Reached",
                      QString("You can store up to %1 website brand profiles. Delete one to add a "
                              "new profile.")
                          .arg(MAX_WEBSITE_PROFILES),
                      "warning");
    }
    return result == UpsertResult::Stored;
}

Json MainApplication::_normalize_website_profiles(const Json& stored) const {
    return normalize_website_profiles(stored, MAX_WEBSITE_PROFILES);
}

// The library entry is updated without a limit warning before the profile file is written. A
// StorageError stops the method before the state save and the success popup.
void MainApplication::save_profile_defaults() {
    const Json snapshot = _profile_snapshot();
    _upsert_website_profile(snapshot, false);
    try {
        m_storage->save_profile(_stored_profile());
    } catch (const StorageError& e) {
        _silent_popup("Save Failed",
                      QString("The profile defaults could not be saved.\n%1").arg(e.what()),
                      "error");
        return;
    }
    // Per the header, _save_config always returns true, so the confirmation follows whenever the
    // profile file was written.
    if (!_save_config()) return;
    _silent_popup("Profile Saved", "Profile defaults saved.");
}

void MainApplication::export_website_brand_csv(const Json& values) {
    // A missing, non-object or empty `values` falls back to the current profile snapshot.
    const Json chosen = values.is_object() && !values.empty() ? values : _profile_snapshot();
    _export_and_report("CSV Exported", "website setup export",
                       [&] { return export_profile_csv(m_storage->paths(), chosen, now()); });
}

// The old URL and name are read before the dialog's values are applied; the `follows` checks below
// compare against them.
void MainApplication::_save_website_setup(const Json& dialog_snapshot) {
    const QString previous_url = profile_vars.value("site_url")->get().trimmed();
    const QString previous_name = profile_vars.value("site_name")->get().trimmed();

    for (auto it = dialog_snapshot.begin(); it != dialog_snapshot.end(); ++it) {
        const QString key = qs(it.key());
        const QString value = qs(json_to_text(it.value()));
        // "active_template" goes to the template selector rather than a profile variable. Keys
        // with no bound variable are ignored.
        if (key == "active_template") {
            active_template->set(value);
        } else if (BoundText* var = profile_vars.value(key)) {
            var->set(value);
        }
    }

    // Values that still follow the old brand, or were never set, follow the new one.
    const QString name = profile_vars.value("site_name")->get().trimmed();
    const QString url = profile_vars.value("site_url")->get().trimmed();
    // A dependent field takes the new brand value when it is blank, still equals the old brand
    // value, or equals its default. Example: anchor text "Acme", old name "Acme", new name "Bolt"
    // gives "Bolt", while a custom "Best tools" stays. An empty new value changes nothing.
    auto follows = [](BoundText* var, const QString& previous, const char* default_key,
                      const QString& now_value) {
        const QString v = var->get().trimmed();
        if (now_value.isEmpty()) return;
        if (v.isEmpty() || v == previous || v == qs(profile_default(default_key))) {
            var->set(now_value);
        }
    };
    follows(profile_vars.value("default_anchor_text"), previous_name, "default_anchor_text", name);
    follows(profile_vars.value("default_target_url"), previous_url, "default_target_url", url);
    // The page URL is compared against the site_url default, since it mirrors the site URL.
    follows(page_vars.value("page_url"), previous_url, "site_url", url);

    // Text boxes are re-synced only where they differ from their variable, which avoids resetting
    // boxes that already match.
    for (auto it = profile_textboxes.begin(); it != profile_textboxes.end(); ++it) {
        const QString value = profile_vars.value(it.key())->get();
        if (it.value()->toPlainText() != value) it.value()->setPlainText(value);
    }
    // The dialog's own snapshot goes into the library here. save_profile_defaults then upserts the
    // resulting profile snapshot again and writes it to disk.
    _upsert_website_profile(dialog_snapshot, false);
    save_profile_defaults();
}

}  // namespace quorvik
