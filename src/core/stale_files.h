#pragma once

#include <QString>

namespace quorvik {

// The folder template of a browser profile: the owner's process id in the
// name lets a later start tell a killed run's folder from a live one's.
QString browser_profile_template(const QString& temp_dir);

// Removes the half-written files a killed save left beside the state files.
// Only while holding the data-folder lock, so no live save owns them.
// Returns how many were removed.
int remove_stale_save_files(const QString& data_dir);

// Removes the browser profile folders in `temp_dir` whose owning process is
// gone. Returns how many were removed.
int remove_stale_browser_profiles(const QString& temp_dir);

}  // namespace quorvik
