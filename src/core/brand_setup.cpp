/*
 * Turns pasted text and stored JSON into brand profiles, saved-profile libraries and queued
 * backlink sites, and works out which template placeholder values a brand with its own website
 * should drop. "key: value" lines are parsed through an alias table and filtered to brand and
 * address keys. Saved profiles are matched by an identity (the folded URL, else the folded brand
 * name), merged in place or appended up to a limit, and cleaned back into a bounded array when
 * loaded. Every URL comparison first strips trailing slashes, and trimmed_text makes a missing key
 * and a blank value look the same.
 */
#include "core/brand_setup.h"

#include <QSet>
#include <QStringList>

#include "core/pasted_rows.h"
#include "core/templates.h"

namespace quorvik {

namespace {

// Keys without an alias come back unchanged, so canonical keys pass through. The caller
// lower-cases the key and turns '-' and ' ' into '_' first, so "Zip Code" becomes "zip_code" and
// then "postal_code".
QString alias_of(const QString& key) {
    static const QHash<QString, QString> aliases = {
        {"brand", "site_name"},
        {"brand_name", "site_name"},
        {"company", "site_name"},
        {"website", "site_url"},
        {"website_url", "site_url"},
        {"url", "site_url"},
        {"description", "company_description"},
        {"brand_description", "company_description"},
        {"bio", "bio_template"},
        {"anchor", "default_anchor_text"},
        {"target", "default_target_url"},
        {"support", "support_email"},
        {"year", "founding_year"},
        {"street", "street_address"},
        {"address", "street_address"},
        {"state", "region"},
        {"province", "region"},
        {"zip", "postal_code"},
        {"zip_code", "postal_code"},
        {"postcode", "postal_code"},
        {"town", "city"},
    };
    return aliases.value(key, key);
}

// A missing key gives an empty string, so every caller treats absent and blank values alike.
QString trimmed_text(const Json& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? QString() : qs(json_to_text(*it)).trimmed();
}

// Keys are kept as they are; each value is replaced by its text form, trimmed.
Json trimmed_text_map(const Json& map) {
    Json out = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        out[it.key()] = ss(qs(json_to_text(it.value())).trimmed());
    }
    return out;
}

// Falls back from the brand name to the website URL, then to the word "Website".
std::string profile_name_for(const Json& p) {
    const QString name = trimmed_text(p, "site_name");
    if (!name.isEmpty()) return ss(name);
    const QString url = trimmed_text(p, "site_url");
    return url.isEmpty() ? "Website" : ss(url);
}

// The link keys compared against placeholder URLs; retire_template_placeholders treats
// "default_target_url" apart from the others.
const char* const PLACEHOLDER_LINK_KEYS[] = {"default_target_url", "logo_url", "extra_link_1_url",
                                             "extra_link_2_url"};

// The brand profiles that new installations start from.
std::vector<Json> template_profiles() {
    // The defaults count as one more template. A template without a "profile" adds an empty
    // object, which contributes no URL or name.
    std::vector<Json> out{PROFILE_DEFAULTS};
    for (auto it = TEMPLATES.begin(); it != TEMPLATES.end(); ++it)
        out.push_back(it.value().value("profile", Json::object()));
    return out;
}

}  // namespace

// Both sets are rebuilt on every call from the defaults and all templates. Example: if the brand
// has a real website and both "logo_url" and "default_target_url" still equal a template URL (with
// or without trailing "/"), the result maps "logo_url" to "" and "default_target_url" to the
// website URL.
Json retire_template_placeholders(const Json& brand) {
    QSet<QString> urls{strip_trailing_slashes(QString::fromUtf8(PLACEHOLDER_SITE_URL))};
    QSet<QString> names;
    for (const Json& p : template_profiles()) {
        for (const char* key : PLACEHOLDER_LINK_KEYS) {
            const QString url = strip_trailing_slashes(trimmed_text(p, key));
            if (!url.isEmpty()) urls.insert(url);
        }
        for (const char* key : {"site_name", "default_anchor_text"}) {
            const QString name = trimmed_text(p, key);
            if (!name.isEmpty()) names.insert(name);
        }
    }
    const QString site_url = trimmed_text(brand, "site_url");
    const QString site_name = trimmed_text(brand, "site_name");
    Json changes = Json::object();
    // No changes while the website is empty or still a placeholder, so a brand still on template
    // values keeps its placeholder links.
    if (site_url.isEmpty() || urls.contains(strip_trailing_slashes(site_url))) return changes;
    for (const char* key : PLACEHOLDER_LINK_KEYS) {
        // The value is trimmed and stripped of trailing slashes before the lookup, so "X/" matches
        // a placeholder "X".
        if (!urls.contains(strip_trailing_slashes(trimmed_text(brand, key)))) continue;
        // Without a target a site has no main link at all; the website is that link.
        changes[key] = std::string_view(key) == "default_target_url" ? ss(site_url) : "";
    }
    // The anchor takes the brand name only when that name is not itself a template name and the
    // anchor still equals some template's brand name or anchor text.
    if (!site_name.isEmpty() && !names.contains(site_name) &&
        names.contains(trimmed_text(brand, "default_anchor_text"))) {
        changes["default_anchor_text"] = ss(site_name);
    }
    return changes;
}

bool is_address_key(const std::string& key) {
    for (const char* k : ADDRESS_KEYS) {
        if (key == k) return true;
    }
    return false;
}

// Removes every trailing slash, so "a//" becomes "a".
QString strip_trailing_slashes(QString url) {
    while (url.endsWith('/')) url.chop(1);
    return url;
}

Json parse_website_profile_text(const QString& text) {
    Json out = Json::object();
    // Splits on '\n' only; the trim removes a stray '\r' from CRLF text. Blank lines and lines
    // starting with '#' are skipped.
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        QStringList parts;
        // A '|' puts several pairs on one line; empty pieces such as those from "a: 1 || b: 2" are
        // dropped.
        if (line.contains('|')) {
            for (const QString& piece : line.split('|')) {
                if (!piece.trimmed().isEmpty()) parts.append(piece.trimmed());
            }
        } else {
            parts.append(line);
        }
        for (const QString& part : parts) {
            const qsizetype colon = part.indexOf(':');
            const qsizetype equals = part.indexOf('=');
            qsizetype cut = -1;
            // Whichever of ':' and '=' comes first cuts key from value: "url: x=y" gives key "url"
            // with value "x=y", and "name=a:b" gives key "name" with value "a:b".
            if (colon >= 0 && (equals < 0 || colon < equals))
                cut = colon;
            else if (equals >= 0)
                cut = equals;
            if (cut < 0) continue;
            QString key = part.left(cut).trimmed().toLower();
            key.replace('-', '_').replace(' ', '_');
            key = alias_of(key);
            // Keys that are neither profile keys nor address keys are dropped. A later line with
            // the same key overwrites the earlier value.
            if (!PROFILE_DEFAULTS.contains(ss(key)) && !is_address_key(ss(key))) continue;
            out[ss(key)] = ss(part.mid(cut + 1).trimmed());
        }
    }
    return out;
}

QString profile_identity(const Json& profile) {
    if (!profile.is_object()) return {};
    // The URL is lower-cased before slashes are stripped, so "Site/" and "site" share an identity.
    const QString url = strip_trailing_slashes(trimmed_text(profile, "site_url").toLower());
    if (!url.isEmpty()) return url;
    return trimmed_text(profile, "site_name").toLower();
}

QString profile_label(const Json& profile) {
    const QString name = trimmed_text(profile, "site_name");
    const QString url = trimmed_text(profile, "site_url");
    if (!name.isEmpty() && !url.isEmpty()) return name + " | " + url;
    if (!name.isEmpty()) return name;
    if (!url.isEmpty()) return url;
    return "Unnamed Profile";
}

UpsertResult upsert_website_profile(Json& library, const Json& profile, const QDateTime& now,
                                    int limit) {
    // A library that is not an array is replaced by an empty one, and its old content is lost.
    if (!library.is_array()) library = Json::array();
    Json entry = trimmed_text_map(profile.is_object() ? profile : Json::object());
    for (const char* key : ADDRESS_KEYS) {
        // Blank address values are removed, so only set address values are stored.
        if (entry.contains(key) && entry[key].get<std::string>().empty()) entry.erase(key);
    }
    const QString identity = profile_identity(entry);
    // A profile with neither a URL nor a name is refused and the library is left unchanged.
    if (identity.isEmpty()) return UpsertResult::NoIdentity;
    if (!entry.contains("profile_name")) entry["profile_name"] = profile_name_for(entry);
    entry["saved_at"] = ss(now.toString("yyyy-MM-dd HH:mm:ss"));
    // The first stored profile with the same identity absorbs the new values. Keys the new profile
    // lacks keep their stored values.
    for (auto& stored : library) {
        if (profile_identity(stored) == identity) {
            for (auto it = entry.begin(); it != entry.end(); ++it) stored[it.key()] = it.value();
            // A cleared address value is cleared in the library too.
            for (const char* key : ADDRESS_KEYS) {
                // An address key that the caller sent blank (and so was removed above) is removed
                // from the stored profile as well. Address keys the caller did not send at all are
                // left alone.
                if (!entry.contains(key) && profile.is_object() && profile.contains(key))
                    stored.erase(key);
            }
            return UpsertResult::Stored;
        }
    }
    // The limit only stops appends; replacing a profile always succeeds.
    if (int(library.size()) >= limit) return UpsertResult::LimitReached;
    library.push_back(entry);
    return UpsertResult::Stored;
}

// Entries that are not maps are skipped. The limit is checked after each push, so the loop stops
// once `limit` profiles are kept.
Json normalize_website_profiles(const Json& stored, int limit) {
    Json out = Json::array();
    if (!stored.is_array()) return out;
    for (const auto& entry : stored) {
        if (!entry.is_object()) continue;
        Json p = trimmed_text_map(entry);
        if (!p.contains("site_name")) p["site_name"] = "";
        if (!p.contains("site_url")) p["site_url"] = "";
        if (!p.contains("profile_name")) p["profile_name"] = profile_name_for(p);
        out.push_back(p);
        if (int(out.size()) >= limit) break;
    }
    return out;
}

BulkRows parse_bulk_site_rows(const QString& text,
                              const std::vector<std::string>& existing_signup_urls) {
    QSet<QString> known;
    // Known URLs are compared without trailing slashes but with their case, so "A/" matches "A"
    // but not "a".
    for (const auto& url : existing_signup_urls) known.insert(strip_trailing_slashes(qs(url)));
    const PastedRows pasted = split_pasted_rows(text);
    BulkRows result;
    // The count of unreadable rows comes straight from split_pasted_rows.
    result.failed = pasted.failed;
    for (const QStringList& parts : pasted.rows) {
        BacklinkSite site;
        site.name = ss(parts[0]);
        site.signup_url = ss(parts[1]);
        site.profile_url = ss(parts[2]);
        // A row with only three columns gets the type "Profile".
        site.platform_type = parts.size() > 3 ? ss(parts[3]) : "Profile";
        site.status = "Queued";
        const QString key = strip_trailing_slashes(parts[1]);
        // Adding the key as each row is taken also drops repeats within the pasted text; the first
        // occurrence wins.
        if (known.contains(key)) continue;
        known.insert(key);
        result.added.push_back(std::move(site));
    }
    return result;
}

}  // namespace quorvik
