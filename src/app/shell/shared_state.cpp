/*
 * Builds the brand profile's JSON from the bound profile values. overlay_on_loaded lays those
 * values over the loaded config, _stored_profile then drops cleared address keys, and
 * _publish_brand_snapshot hands the snapshot and the secondary keywords to m_brand under its
 * mutex.
 */
#include "app/shell/app_context.h"
#include "core/brand_setup.h"

namespace quorvik {

Json overlay_on_loaded(const Json& loaded, const Json& current) {
    // A loaded value that is not an object becomes an empty one; keys in `current` win, and loaded
    // keys absent from it survive.
    Json out = loaded.is_object() ? loaded : Json::object();
    for (auto it = current.begin(); it != current.end(); ++it) out[it.key()] = it.value();
    return out;
}

const std::vector<QString>& SharedState::profile_keys() {
    // Built once, on the first call: PROFILE_DEFAULTS' keys in their iteration order, then
    // ADDRESS_KEYS.
    static const std::vector<QString> keys = [] {
        std::vector<QString> k;
        for (auto it = PROFILE_DEFAULTS.begin(); it != PROFILE_DEFAULTS.end(); ++it) {
            k.push_back(qs(it.key()));
        }
        for (const char* key : ADDRESS_KEYS) k.push_back(key);
        return k;
    }();
    return keys;
}

Json SharedState::_profile_snapshot() const {
    Json snap = Json::object();
    for (const QString& key : profile_keys()) {
        const std::string value = ss(profile_vars.value(key)->get().trimmed());
        // The address is written only when set.
        if (value.empty() && is_address_key(ss(key))) continue;
        snap[ss(key)] = value;
    }
    snap["active_template"] = ss(active_template->get().trimmed());
    return snap;
}

Json SharedState::_stored_profile() const {
    Json stored =
        overlay_on_loaded(app_config.value("profile", Json::object()), _profile_snapshot());
    // An address value the user cleared is gone, not kept from the loaded file.
    for (const char* key : ADDRESS_KEYS) {
        if (stored.contains(key) && profile_vars.value(key)->get().trimmed().isEmpty())
            stored.erase(key);
    }
    return stored;
}

void SharedState::_publish_brand_snapshot() {
    Json snapshot = _profile_snapshot();
    if (seo_secondary_keywords)
        snapshot["secondary_keywords"] = ss(seo_secondary_keywords->get().trimmed());
    std::lock_guard lock(m_brand->mutex);
    m_brand->values = std::move(snapshot);
}

}  // namespace quorvik
