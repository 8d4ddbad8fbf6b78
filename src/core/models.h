#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/json_text.h"

namespace quorvik {

// Made-up brand addresses under the reserved "example" top-level domain.
inline constexpr const char* PLACEHOLDER_SITE_URL = "https://yourbrand.example";
inline constexpr const char* PLACEHOLDER_EMAIL = "hello@yourbrand.example";

// Brand profile: key -> default, in file order (active_template last).
extern const Json PROFILE_DEFAULTS;
// Brand profile: key -> display label (every key but active_template).
extern const Json PROFILE_FIELD_LABELS;

extern const std::vector<std::string> PLATFORM_OPTIONS;
extern const std::vector<std::string> STATUS_OPTIONS;
extern const std::vector<std::string> PAGE_TYPE_OPTIONS;

// The brand profile's default value of `key`, empty when the key is unknown.
std::string profile_default(const std::string& key);

struct BacklinkSite {
    std::string name;
    std::string signup_url;
    std::string profile_url;
    std::string platform_type = "Profile";
    std::string status = "Queued";
    std::string anchor_text;
    std::string target_url;
    std::string extra_link_1_label;
    std::string extra_link_1_anchor;
    std::string extra_link_1_url;
    std::string extra_link_2_label;
    std::string extra_link_2_anchor;
    std::string extra_link_2_url;
    std::string backlink_url;
    std::string notes;
    std::string tags;
    std::string username;
    std::string email;
    bool backlink_verified = false;
    std::string last_processed;
    std::string last_result;

    // Field keys in map and CSV column order.
    static const std::vector<std::string>& field_names();
    // The other keys from_dict reads a field from.
    static const std::vector<std::string>& alias_names();

    static BacklinkSite from_dict(const Json& data = Json());
    Json to_dict() const;

    std::string display_url() const;
    std::vector<std::string> all_target_urls(const Json& brand = Json()) const;

    bool operator==(const BacklinkSite&) const = default;
};

struct ProfilePlatform {
    std::string name;
    std::string platform_url;
    std::string submission_url;
    std::string platform_type = "Business Profile";
    std::string status = "Queued";
    std::vector<std::string> required_fields;
    bool image_support = false;
    std::string notes;
    std::string tags;
    std::string submitted_data;
    std::string profile_url;
    bool completed = false;
    std::string last_processed;
    std::string last_result;
    bool supports_login = false;
    bool supports_posting = false;
    std::string platform_username;
    std::string platform_password;
    std::string post_content;
    bool profile_creation_completed = false;
    bool post_created = false;
    std::string post_url;

    static const std::vector<std::string>& field_names();

    static ProfilePlatform from_dict(const Json& data = Json());
    Json to_dict() const;

    bool operator==(const ProfilePlatform&) const = default;
};

}  // namespace quorvik
