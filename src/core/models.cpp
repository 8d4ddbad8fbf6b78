/*
 * Maps the brand profile, backlink sites and profile platforms to and from JSON objects. Each
 * record type has one table that pairs a key with a pointer to a text, flag or list member.
 * read_fields and write_fields walk that table, so to_dict and field_names share the table's key
 * order. BacklinkSite::from_dict first copies alias keys onto missing field keys, then reads the
 * table. ProfilePlatform::from_dict reads its table directly.
 */
#include "core/models.h"

#include <QStringList>
#include <array>

namespace quorvik {

namespace {

std::string placeholder(const char* path) {
    return std::string(PLACEHOLDER_SITE_URL) + path;
}

// Every value here is text, which profile_default relies on when it reads a value back as a
// string.
Json make_profile_defaults() {
    Json d = Json::object();
    d["username"] = "YourUsername";
    d["email"] = PLACEHOLDER_EMAIL;
    d["phone"] = "+15551234567";
    d["password"] = "";  // drawn for each installation at its first start
    d["bio_template"] = "Founder of [YourSite]. Learn more at [PrimaryLink]";
    d["site_name"] = "Your Brand Name";
    d["site_url"] = PLACEHOLDER_SITE_URL;
    d["logo_url"] = placeholder("/logo.png");
    d["founding_year"] = "2023";
    d["founder_name"] = "Your Name";
    d["company_description"] =
        "Describe what your business does, who it serves, and what makes it different.";
    d["default_anchor_text"] = "Your Brand Name";
    d["default_target_url"] = PLACEHOLDER_SITE_URL;
    d["extra_link_1_label"] = "Docs";
    d["extra_link_1_anchor"] = "Platform Docs";
    d["extra_link_1_url"] = placeholder("/docs");
    d["extra_link_2_label"] = "Pricing";
    d["extra_link_2_anchor"] = "Pricing & Plans";
    d["extra_link_2_url"] = placeholder("/pricing");
    d["same_as_links"] = "";
    d["support_email"] = "";
    d["active_template"] = "Default";
    return d;
}

// Every default key has a label except active_template, so a label lookup for that key finds
// nothing.
Json make_profile_labels() {
    Json l = Json::object();
    l["username"] = "Username";
    l["email"] = "Email";
    l["phone"] = "Phone";
    l["password"] = "Password";
    l["bio_template"] = "Bio Template";
    l["site_name"] = "Brand Name";
    l["site_url"] = "Website URL";
    l["logo_url"] = "Logo URL";
    l["founding_year"] = "Founding Year";
    l["founder_name"] = "Founder Name";
    l["company_description"] = "Brand Description";
    l["default_anchor_text"] = "Default Anchor Text";
    l["default_target_url"] = "Default Target URL";
    l["extra_link_1_label"] = "Extra Link 1 Label";
    l["extra_link_1_anchor"] = "Extra Link 1 Anchor";
    l["extra_link_1_url"] = "Extra Link 1 URL";
    l["extra_link_2_label"] = "Extra Link 2 Label";
    l["extra_link_2_anchor"] = "Extra Link 2 Anchor";
    l["extra_link_2_url"] = "Extra Link 2 URL";
    l["same_as_links"] = "SameAs Links";
    l["support_email"] = "Support Email";
    return l;
}

// Alias -> field, walked in order; the field's own key always wins.
constexpr std::array<std::pair<const char*, const char*>, 14> SITE_ALIASES{{
    {"site_name", "name"},
    {"url", "signup_url"},
    {"website", "signup_url"},
    {"website_url", "signup_url"},
    {"profile", "profile_url"},
    {"profile_page", "profile_url"},
    {"primary_anchor", "anchor_text"},
    {"primary_url", "target_url"},
    {"link1_label", "extra_link_1_label"},
    {"link1_anchor", "extra_link_1_anchor"},
    {"link1_url", "extra_link_1_url"},
    {"link2_label", "extra_link_2_label"},
    {"link2_anchor", "extra_link_2_anchor"},
    {"link2_url", "extra_link_2_url"},
}};

// Anything that is not an object, null included, becomes an empty object, so callers can look up
// keys without checking the type first.
Json as_map(const Json& data) {
    return data.is_object() ? data : Json::object();
}

// A list keeps its items as text; text is read as a comma-separated list;
// anything else (null included) gives an empty list.
std::vector<std::string> to_text_list(const Json& value) {
    std::vector<std::string> out;
    if (value.is_array()) {
        for (const auto& item : value) out.push_back(json_to_text(item));
    } else if (value.is_string()) {
        const QString text = qs(value.get<std::string>());
        // Empty pieces are dropped both before and after trimming: "a, ,b," gives {"a", "b"}.
        for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
            const QString t = part.trimmed();
            if (!t.isEmpty()) out.push_back(ss(t));
        }
    }
    return out;
}

}  // namespace

// Both are namespace-scope constants built during this file's dynamic initialization, each from
// the functions above.
const Json PROFILE_DEFAULTS = make_profile_defaults();
const Json PROFILE_FIELD_LABELS = make_profile_labels();

const std::vector<std::string> PLATFORM_OPTIONS = {
    "Profile", "Directory",      "Startup Listing",  "Community",
    "Forum",   "Social Profile", "Business Listing", "Partner Page"};
const std::vector<std::string> STATUS_OPTIONS = {
    "Queued", "In Progress", "Submitted", "Verified", "Needs Follow-Up", "Skipped", "Failed"};
const std::vector<std::string> PAGE_TYPE_OPTIONS = {
    "Homepage",          "Blog Post", "Product/Landing Page",
    "Financial Product", "About Us",  "Directory Listing"};

// An unknown key gives an empty string. get<std::string> expects text, which every default above
// is.
std::string profile_default(const std::string& key) {
    auto it = PROFILE_DEFAULTS.find(key);
    return it == PROFILE_DEFAULTS.end() ? std::string() : it->get<std::string>();
}

namespace {

// Field tables drive the map form, so field order lives in one place.
template <typename Record>
struct Field {
    const char* key;
    // A table entry that names only a key and one pointer sets text. Flags and lists are reached
    // by passing nullptr for the members before them, so exactly one pointer is set in each entry.
    std::string Record::*text = nullptr;
    bool Record::*flag = nullptr;
    std::vector<std::string> Record::*list = nullptr;
};

using SF = Field<BacklinkSite>;
// The order here is the key order of to_dict and field_names. The table is built once, on the
// first call.
const std::vector<SF>& site_fields() {
    static const std::vector<SF> f = {
        {"name", &BacklinkSite::name},
        {"signup_url", &BacklinkSite::signup_url},
        {"profile_url", &BacklinkSite::profile_url},
        {"platform_type", &BacklinkSite::platform_type},
        {"status", &BacklinkSite::status},
        {"anchor_text", &BacklinkSite::anchor_text},
        {"target_url", &BacklinkSite::target_url},
        {"extra_link_1_label", &BacklinkSite::extra_link_1_label},
        {"extra_link_1_anchor", &BacklinkSite::extra_link_1_anchor},
        {"extra_link_1_url", &BacklinkSite::extra_link_1_url},
        {"extra_link_2_label", &BacklinkSite::extra_link_2_label},
        {"extra_link_2_anchor", &BacklinkSite::extra_link_2_anchor},
        {"extra_link_2_url", &BacklinkSite::extra_link_2_url},
        {"backlink_url", &BacklinkSite::backlink_url},
        {"notes", &BacklinkSite::notes},
        {"tags", &BacklinkSite::tags},
        {"username", &BacklinkSite::username},
        {"email", &BacklinkSite::email},
        {"backlink_verified", nullptr, &BacklinkSite::backlink_verified},
        {"last_processed", &BacklinkSite::last_processed},
        {"last_result", &BacklinkSite::last_result},
    };
    return f;
}

using PF = Field<ProfilePlatform>;
// required_fields is this table's only list field and is the only member read through
// to_text_list.
const std::vector<PF>& platform_fields() {
    static const std::vector<PF> f = {
        {"name", &ProfilePlatform::name},
        {"platform_url", &ProfilePlatform::platform_url},
        {"submission_url", &ProfilePlatform::submission_url},
        {"platform_type", &ProfilePlatform::platform_type},
        {"status", &ProfilePlatform::status},
        {"required_fields", nullptr, nullptr, &ProfilePlatform::required_fields},
        {"image_support", nullptr, &ProfilePlatform::image_support},
        {"notes", &ProfilePlatform::notes},
        {"tags", &ProfilePlatform::tags},
        {"submitted_data", &ProfilePlatform::submitted_data},
        {"profile_url", &ProfilePlatform::profile_url},
        {"completed", nullptr, &ProfilePlatform::completed},
        {"last_processed", &ProfilePlatform::last_processed},
        {"last_result", &ProfilePlatform::last_result},
        {"supports_login", nullptr, &ProfilePlatform::supports_login},
        {"supports_posting", nullptr, &ProfilePlatform::supports_posting},
        {"platform_username", &ProfilePlatform::platform_username},
        {"platform_password", &ProfilePlatform::platform_password},
        {"post_content", &ProfilePlatform::post_content},
        {"profile_creation_completed", nullptr, &ProfilePlatform::profile_creation_completed},
        {"post_created", nullptr, &ProfilePlatform::post_created},
        {"post_url", &ProfilePlatform::post_url},
    };
    return f;
}

template <typename Record>
std::vector<std::string> names_of(const std::vector<Field<Record>>& fields) {
    // Keys are taken in table order.
    std::vector<std::string> out;
    for (const auto& f : fields) out.emplace_back(f.key);
    return out;
}

// Present keys are taken whatever their value; flags take the truth rule.
template <typename Record>
Record read_fields(const Json& map, const std::vector<Field<Record>>& fields) {
    // r starts from the member defaults, e.g. status "Queued", so an absent text or list key keeps
    // its default.
    Record r;
    for (const auto& f : fields) {
        auto it = map.find(f.key);
        // A flag is written even when its key is absent, and absence gives false, the same as the
        // default of each flag in both records.
        if (f.flag) {
            r.*f.flag = it != map.end() && json_truth(*it);
        } else if (it == map.end()) {
            continue;
        } else if (f.text) {
            // A present key replaces the default whatever its value, e.g. {"status": ""} gives an
            // empty status, not "Queued".
            r.*f.text = json_to_text(*it);
        } else {
            r.*f.list = to_text_list(*it);
        }
    }
    return r;
}

template <typename Record>
Json write_fields(const Record& r, const std::vector<Field<Record>>& fields) {
    // Every key in the table is written, so to_dict never omits a field, even one still at its
    // default.
    Json d = Json::object();
    for (const auto& f : fields) {
        if (f.text) {
            d[f.key] = r.*f.text;
        } else if (f.flag) {
            d[f.key] = r.*f.flag;
        } else {
            d[f.key] = r.*f.list;
        }
    }
    return d;
}

}  // namespace

// ---------------------------------------------------------------- BacklinkSite

const std::vector<std::string>& BacklinkSite::field_names() {
    static const std::vector<std::string> names = names_of(site_fields());
    return names;
}

const std::vector<std::string>& BacklinkSite::alias_names() {
    // Aliases come in SITE_ALIASES order. They are extra keys beside field_names, not fields of
    // the record.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [alias, field] : SITE_ALIASES) out.emplace_back(alias);
        return out;
    }();
    return names;
}

BacklinkSite BacklinkSite::from_dict(const Json& data) {
    Json map = as_map(data);
    for (const auto& [alias, field] : SITE_ALIASES) {
        // An alias is copied only while its field's own key is missing, so the field key wins.
        // Among aliases of one field, the first listed wins, because after it is copied the field
        // key is present. For example, {"url": "a", "website": "b"} gives signup_url "a".
        if (map.contains(alias) && !map.contains(field)) map[field] = map[alias];
    }
    return read_fields(map, site_fields());
}

Json BacklinkSite::to_dict() const {
    return write_fields(*this, site_fields());
}

std::string BacklinkSite::display_url() const {
    // Falls back to signup_url when profile_url is empty; when both are empty the result is empty.
    return profile_url.empty() ? signup_url : profile_url;
}

std::vector<std::string> BacklinkSite::all_target_urls(const Json& brand) const {
    const Json b = as_map(brand);
    auto brand_value = [&](const char* key) {
        auto it = b.find(key);
        return it == b.end() ? std::string() : json_to_text(*it);
    };
    const std::string candidates[] = {
        !target_url.empty() ? target_url : brand_value("default_target_url"),
        !extra_link_1_url.empty() ? extra_link_1_url : brand_value("extra_link_1_url"),
        !extra_link_2_url.empty() ? extra_link_2_url : brand_value("extra_link_2_url"),
    };
    std::vector<std::string> out;
    for (const auto& url : candidates) {
        if (!url.empty()) out.push_back(url);
    }
    return out;
}

// ------------------------------------------------------------- ProfilePlatform

const std::vector<std::string>& ProfilePlatform::field_names() {
    static const std::vector<std::string> names = names_of(platform_fields());
    return names;
}

ProfilePlatform ProfilePlatform::from_dict(const Json& data) {
    // Platforms have no aliases. Non-object data gives a record with all defaults and every flag
    // false.
    return read_fields(as_map(data), platform_fields());
}

Json ProfilePlatform::to_dict() const {
    return write_fields(*this, platform_fields());
}

}  // namespace quorvik
