#pragma once

#include <sys/types.h>

#include <QStringList>
#include <vector>

namespace quorvik::test {

// Makes this process the reaper of orphaned descendants: helpers that a
// browser leaves behind are re-parented here, not to init, and so stay
// countable.
void become_subreaper();

// Live descendants of this process (zombies left out).
std::vector<pid_t> live_descendants();

// Live direct children of this process: the browsers it started.
std::vector<pid_t> live_children();

// Waits up to ms for every descendant to end, reaping the orphans that were
// re-parented here. Returns those still alive.
std::vector<pid_t> wait_for_no_descendants(int ms);

// Browser profile folders of this process in the temporary folder.
QStringList browser_profile_folders();

}  // namespace quorvik::test
