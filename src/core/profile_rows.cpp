/*
 * Turns pasted text and the starter catalogue into new ProfilePlatform records, dropping any that
 * would repeat a platform already held. Pasted rows are keyed by lower-cased name and get a
 * default type and the Queued status, while catalogue entries are keyed by exact submission URL
 * and keep what from_dict gives them.
 */
#include "core/profile_rows.h"

#include <QSet>
#include <QStringList>
#include <set>

#include "core/pasted_rows.h"

namespace quorvik {

ProfileRows parse_bulk_profile_rows(const QString& text,
                                    const std::vector<std::string>& existing_names) {
    QSet<QString> known;
    for (const auto& name : existing_names) known.insert(qs(name).toLower());
    const PastedRows pasted = split_pasted_rows(text);
    ProfileRows result;
    result.failed = pasted.failed;
    for (const QStringList& parts : pasted.rows) {
        // The set grows as rows are taken, so "maps" after "Maps" in the same paste is skipped
        // too.
        const QString key = parts[0].toLower();
        if (known.contains(key)) continue;
        known.insert(key);
        ProfilePlatform platform;
        platform.name = ss(parts[0]);
        platform.platform_url = ss(parts[1]);
        platform.submission_url = ss(parts[2]);
        platform.platform_type = parts.size() > 3 ? ss(parts[3]) : "Business Profile";
        platform.status = "Queued";
        result.added.push_back(std::move(platform));
    }
    return result;
}

std::vector<ProfilePlatform> new_starter_platforms(
    const Json& catalogue, const std::vector<std::string>& existing_submission_urls) {
    std::set<std::string> known(existing_submission_urls.begin(), existing_submission_urls.end());
    std::vector<ProfilePlatform> added;
    if (!catalogue.is_array()) return added;
    for (const auto& entry : catalogue) {
        ProfilePlatform platform = ProfilePlatform::from_dict(entry);
        // insert() reports false for a URL already present, which also drops a second catalogue
        // entry with the same URL.
        if (!known.insert(platform.submission_url).second) continue;
        added.push_back(std::move(platform));
    }
    return added;
}

}  // namespace quorvik
