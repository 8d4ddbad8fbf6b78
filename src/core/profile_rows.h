#pragma once

#include <QString>
#include <vector>

#include "core/models.h"

namespace quorvik {

struct ProfileRows {
    std::vector<ProfilePlatform> added;
    int failed = 0;
};

// Pasted platform rows "Name | Platform URL | Submission URL | Type" (tab
// separated when "|" gives fewer than three columns). Empty lines and lines
// starting with "#" are ignored; a name already among `existing_names` or an
// earlier row, compared in lower case, is skipped without being counted.
ProfileRows parse_bulk_profile_rows(const QString& text,
                                    const std::vector<std::string>& existing_names);

// The starter platforms whose submission URL (compared exactly) is neither
// among `existing_submission_urls` nor taken by an earlier starter entry.
std::vector<ProfilePlatform> new_starter_platforms(
    const Json& catalogue, const std::vector<std::string>& existing_submission_urls);

}  // namespace quorvik
