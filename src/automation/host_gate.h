#pragma once

#include <QString>
#include <QUrl>
#include <climits>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace quorvik {

// "host:port" with the scheme's default port filled in; empty for a URL
// without a host.
QString authority_of(const QUrl& url);

// The process-wide limit on page fetches: so many in flight per authority
// and in all, and a cap on the bytes that fetches in flight hold. Every
// verification fetch passes it, so concurrent passes stay polite together.
class HostGate {
  public:
    static constexpr int MAX_PER_AUTHORITY = 2;
    static constexpr int MAX_IN_FLIGHT = 32;
    static constexpr qint64 MAX_HELD_BYTES = qint64(64) * 1024 * 1024;

    static HostGate& instance();

    // One request in flight; released when destroyed.
    class Slot {
      public:
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot();

      private:
        friend class HostGate;
        Slot(HostGate* gate, QString authority) : m_gate(gate), m_authority(std::move(authority)) {}
        HostGate* m_gate = nullptr;
        QString m_authority;
    };

    // A slot at once when the authority has room under both the gate's limit
    // and the caller's own `limit`.
    std::optional<Slot> try_acquire(const QString& authority, int limit = INT_MAX);
    // Waits for a slot; absent when `give_up` answers true (polled often).
    std::optional<Slot> acquire(const QString& authority, const std::function<bool()>& give_up);

    // Grants up to `wanted` bytes of the shared cap, possibly 0.
    qint64 reserve_bytes(qint64 wanted);
    void release_bytes(qint64 bytes);

    int in_flight() const;
    qint64 held_bytes() const;
    // Tests lower the limits; 0 keeps a value as it is.
    void set_limits(int per_authority, int total, qint64 held_bytes = 0);

  private:
    HostGate() = default;
    void release(const QString& authority);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<QString, int> m_by_authority;
    int m_total = 0;
    qint64 m_bytes = 0;
    int m_per_authority_limit = MAX_PER_AUTHORITY;
    int m_total_limit = MAX_IN_FLIGHT;
    qint64 m_bytes_limit = MAX_HELD_BYTES;
};

}  // namespace quorvik
