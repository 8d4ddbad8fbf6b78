/*
 * Counts fetches in flight per authority and in all, and bytes held, behind one mutex in a single
 * process-wide gate. A caller gets a Slot from try_acquire or acquire; the slot's destructor calls
 * release, which lowers the counts and wakes waiters. Byte reservations are separate:
 * reserve_bytes grants what fits under the cap, and the caller hands the same amount back to
 * release_bytes.
 */
#include "automation/host_gate.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quorvik {

QString authority_of(const QUrl& url) {
    if (url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == "https" ? 443 : scheme == "http" ? 80 : -1);
    return url.host().toLower() + ':' + QString::number(port);
}

HostGate& HostGate::instance() {
    static HostGate gate;
    return gate;
}

// The moved-from slot loses its gate, so its destructor releases nothing and the request is
// counted once.
HostGate::Slot::Slot(Slot&& other) noexcept
    : m_gate(std::exchange(other.m_gate, nullptr)), m_authority(std::move(other.m_authority)) {}

HostGate::Slot& HostGate::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        // Frees the slot this one held before taking the other's.
        if (m_gate) m_gate->release(m_authority);
        m_gate = std::exchange(other.m_gate, nullptr);
        m_authority = std::move(other.m_authority);
    }
    return *this;
}

HostGate::Slot::~Slot() {
    if (m_gate) m_gate->release(m_authority);
}

std::optional<HostGate::Slot> HostGate::try_acquire(const QString& authority, int limit) {
    std::lock_guard lock(m_mutex);
    // operator[] creates a zero entry for a new authority; a refusal erases it again, so refused
    // authorities leave no entries behind.
    int& here = m_by_authority[authority];
    // The per-authority bound is the smaller of the caller's limit and the gate's.
    if (m_total >= m_total_limit || here >= std::min(limit, m_per_authority_limit)) {
        if (here == 0) m_by_authority.erase(authority);
        return std::nullopt;
    }
    ++here;
    ++m_total;
    return Slot(this, authority);
}

std::optional<HostGate::Slot> HostGate::acquire(const QString& authority,
                                                const std::function<bool()>& give_up) {
    for (;;) {
        if (give_up && give_up()) return std::nullopt;
        if (auto slot = try_acquire(authority)) return slot;
        // try_acquire took and released the lock itself; a release that lands before this wait is
        // picked up at the 50 ms timeout.
        std::unique_lock lock(m_mutex);
        // Short waits, so that a cancel is seen soon.
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void HostGate::release(const QString& authority) {
    {
        std::lock_guard lock(m_mutex);
        auto it = m_by_authority.find(authority);
        if (it != m_by_authority.end() && --it->second <= 0) m_by_authority.erase(it);
        --m_total;
    }
    // Notifies after unlocking, so woken waiters do not wake into a mutex still held.
    m_changed.notify_all();
}

qint64 HostGate::reserve_bytes(qint64 wanted) {
    std::lock_guard lock(m_mutex);
    // Example: with a 64 MiB cap, 60 MiB held and 10 MiB wanted, 4 MiB is granted; a negative
    // want, or a cap already reached or lowered below what is held, gives 0.
    const qint64 granted =
        std::clamp<qint64>(m_bytes_limit - m_bytes, 0, std::max<qint64>(wanted, 0));
    m_bytes += granted;
    return granted;
}

void HostGate::release_bytes(qint64 bytes) {
    std::lock_guard lock(m_mutex);
    // Expects the amount reserve_bytes granted; nothing checks it.
    m_bytes -= bytes;
}

int HostGate::in_flight() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

qint64 HostGate::held_bytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

void HostGate::set_limits(int per_authority, int total, qint64 held_bytes) {
    {
        std::lock_guard lock(m_mutex);
        // A value of 0 or below keeps the current limit; slots and bytes already held are not
        // taken back when a limit is lowered.
        if (per_authority > 0) m_per_authority_limit = per_authority;
        if (total > 0) m_total_limit = total;
        if (held_bytes > 0) m_bytes_limit = held_bytes;
    }
    // Wakes waiters so that a raised limit lets them retry at once.
    m_changed.notify_all();
}

}  // namespace quorvik
