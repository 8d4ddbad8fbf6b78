#include "app/shell/app_context.h"

namespace quorvik {

Json overlay_on_loaded(const Json& loaded, const Json& current) {
    Json out = loaded.is_object() ? loaded : Json::object();
    for (auto it = current.begin(); it != current.end(); ++it) out[it.key()] = it.value();
    return out;
}

const std::vector<QString>& SharedState::profile_keys() {
    static const std::vector<QString> keys = [] {
        std::vector<QString> k;
        for (auto it = PROFILE_DEFAULTS.begin(); it != PROFILE_DEFAULTS.end(); ++it) {
            k.push_back(qs(it.key()));
        }
        return k;
    }();
    return keys;
}

Json SharedState::_profile_snapshot() const {
    Json snap = Json::object();
    for (const QString& key : profile_keys()) {
        snap[ss(key)] = ss(profile_vars.value(key)->get().trimmed());
    }
    snap["active_template"] = ss(active_template->get().trimmed());
    return snap;
}

Json SharedState::_stored_profile() const {
    return overlay_on_loaded(app_config.value("profile", Json::object()), _profile_snapshot());
}

void SharedState::_publish_brand_snapshot() {
    Json snapshot = _profile_snapshot();
    std::lock_guard lock(m_brand->mutex);
    m_brand->values = std::move(snapshot);
}

}  // namespace quorvik
