#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "core/models.h"

namespace quorvik {

// The optional business address. These brand values follow the profile's
// other keys and are stored only when set; they are not in PROFILE_DEFAULTS,
// so fresh state files, the brand CSV and templates stay as they were.
inline constexpr const char* ADDRESS_KEYS[] = {"street_address", "city", "region", "postal_code",
                                               "country"};
inline constexpr const char* ADDRESS_LABELS[] = {"Street Address", "City", "Region / State",
                                                 "Postal Code", "Country"};
bool is_address_key(const std::string& key);

// Brand values from pasted "key: value" / "key=value" lines, keyed by brand
// key in order of first appearance; keys that are neither brand keys nor
// address keys are ignored.
Json parse_website_profile_text(const QString& text);

// Identity of a saved website profile: the website URL folded to lower case
// without trailing "/", else the brand name folded; empty when neither.
QString profile_identity(const Json& profile);
// "{site_name} | {site_url}", whichever is present, or "Unnamed Profile".
QString profile_label(const Json& profile);

enum class UpsertResult { Stored, NoIdentity, LimitReached };
// Stores `profile` in `library`: same identity replaces in place, otherwise
// appends while there is room for `limit` profiles.
UpsertResult upsert_website_profile(Json& library, const Json& profile, const QDateTime& now,
                                    int limit);
// The stored library cleaned: maps only, text values trimmed, names added,
// at most `limit` entries.
Json normalize_website_profiles(const Json& stored, int limit);

struct BulkRows {
    std::vector<BacklinkSite> added;
    int failed = 0;
};
// Rows "Name | Signup URL | Profile URL | Type" (or tab separated); rows whose
// signup URL, without trailing "/", is known already are skipped silently.
BulkRows parse_bulk_site_rows(const QString& text,
                              const std::vector<std::string>& existing_signup_urls);

// What a brand with a website of its own keeps of a built-in template's
// placeholder values (the defaults count as a template): link URLs that still
// point at the placeholder site are emptied, the target URL takes the website
// URL, and an anchor text that is still a template's brand name takes the brand
// name. Values typed by the user never equal these, so they stay. Returns key ->
// new value for each value to change; nothing while the website URL or the
// brand name is itself still a placeholder.
Json retire_template_placeholders(const Json& brand);

// `url` without any trailing "/".
QString strip_trailing_slashes(QString url);

}  // namespace quorvik
