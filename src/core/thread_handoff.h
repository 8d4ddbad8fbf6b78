#pragma once

// Qt hands work between threads under its own futex-based locks (queued
// events, QThread::wait), which ThreadSanitizer cannot see. These mark such
// a hand-off for it: what a thread wrote before handoff_release(tag) is
// visible after another thread's handoff_acquire(tag). Empty in other builds.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace quorvik {

inline void handoff_release([[maybe_unused]] const void* tag) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(tag));
#endif
}

inline void handoff_acquire([[maybe_unused]] const void* tag) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(tag));
#endif
}

}  // namespace quorvik
