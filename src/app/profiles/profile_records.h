#pragma once

#include <mutex>
#include <utility>

#include "app/shell/app_context.h"

namespace quorvik {

// Runs `fn` on `record` under records_mutex, since a worker may write the
// same record; returns what `fn` returns.
template <class Fn>
decltype(auto) with_record(SharedState& state, ProfilePlatform& record, Fn&& fn) {
    std::lock_guard lock(state.records_mutex);
    return std::forward<Fn>(fn)(record);
}

// The same for the record at `index`, which lies inside the list.
template <class Fn>
decltype(auto) with_record(SharedState& state, int index, Fn&& fn) {
    std::lock_guard lock(state.records_mutex);
    return std::forward<Fn>(fn)(*state.profiles[size_t(index)]);
}

// A copy of the record at `index`, taken under the lock.
inline ProfilePlatform record_copy(SharedState& state, int index) {
    return with_record(state, index, [](const ProfilePlatform& p) { return p; });
}

}  // namespace quorvik
