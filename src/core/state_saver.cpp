/*
 * Runs one background thread per StateSaver that takes the newest pending snapshot, calls the
 * write callback outside the lock, records its outcome and wakes the waiters. request only
 * replaces the pending slot and signals. m_mutex guards the pending snapshot, the writing and stop
 * flags and both outcomes; m_wake wakes the worker, and m_idle wakes callers waiting for the saver
 * to go idle. A process-wide observer is read once per saver at construction and told of its start
 * and stop.
 */
#include "core/state_saver.h"

#include <algorithm>
#include <atomic>

#include "core/file_io.h"

namespace quorvik {

namespace {

// Atomic so that set_observer and the loads made by savers on other threads do not race.
std::atomic<StateSaver::Observer*> g_observer{nullptr};

}  // namespace

void StateSaver::set_observer(Observer* observer) {
    g_observer.store(observer);
}

// The thread starts in the body, after every member is constructed, because run uses them at once.
StateSaver::StateSaver(Write write, Finished finished)
    : m_observer(g_observer.load()), m_write(std::move(write)), m_finished(std::move(finished)) {
    m_thread = std::thread([this] { run(); });
    if (m_observer) m_observer->started(*this);
}

// stop is set under the lock so the worker cannot miss the wakeup. run checks pending before stop,
// so a waiting snapshot is still written, and join waits for it.
StateSaver::~StateSaver() {
    if (m_observer) m_observer->stopping(*this);
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// For example, a waiting request for SITES_MIRROR followed by one for PROFILE_MIRROR gives one
// write of the newer state with mirrors 3.
void StateSaver::request(StateSnapshot snapshot) {
    {
        std::lock_guard lock(m_mutex);
        // The newest state replaces a waiting one; the files either asked for stay asked for.
        if (m_pending) snapshot.mirrors |= m_pending->mirrors;
        m_pending = std::move(snapshot);
    }
    m_wake.notify_all();
}

// Clears the unreported outcome so that take_outcome does not report the same write again. Before
// any write, m_last is a default outcome with no error.
SaveOutcome StateSaver::wait_idle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
    m_outcome.reset();
    return m_last;
}

std::optional<SaveOutcome> StateSaver::take_outcome() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_outcome, std::nullopt);
}

bool StateSaver::idle() const {
    std::lock_guard lock(m_mutex);
    return !m_pending && !m_writing;
}

void StateSaver::wait_written() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
}

void StateSaver::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The predicate guards against spurious wakeups and against a request made before the
        // thread first waited.
        m_wake.wait(lock, [this] { return m_stop || m_pending; });
        if (!m_pending) return;  // stopping with nothing left to write
        StateSnapshot snapshot = std::move(*m_pending);
        m_pending.reset();
        // Set before unlocking, so a waiter never sees an empty slot while a write is still
        // running.
        m_writing = true;
        lock.unlock();
        SaveOutcome outcome;
        try {
            outcome.warning = m_write(snapshot);
        } catch (const std::exception& e) {
            outcome.error = e.what();
        }
        // The entries may be shared with the next snapshot; dropped before the lock.
        snapshot = StateSnapshot();
        lock.lock();
        m_writing = false;
        m_last = outcome;
        m_outcome = outcome;
        // If a new request came in during the write, waiters stay asleep until that one is written
        // too.
        if (!m_pending) m_idle.notify_all();
        lock.unlock();
        // Called without the lock, so the callback can call idle or take_outcome without
        // deadlocking.
        if (m_finished) m_finished();
        lock.lock();
    }
}

}  // namespace quorvik
