#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <functional>
#include <set>
#include <string>

namespace quorvik::browser {

// Network idle as the engine defines it: the document's load event has
// fired and no request has been in flight for kQuietMs. Both protocols feed
// it from their request events; requests are keyed by the protocol's id.
class NetworkIdleTracker {
  public:
    static constexpr int kQuietMs = 500;

    NetworkIdleTracker() { m_clock.start(); }

    // A navigation starts: forget the old document.
    void reset();
    void request_started(const std::string& id);
    void request_ended(const std::string& id);
    void load_fired();

    bool loaded() const { return m_loaded; }

    // 0 when idle now; otherwise how long the quiet still has to last, or -1
    // while the document has not loaded or requests are in flight.
    qint64 remaining_quiet_ms() const;

    // Changes with every event, so that a waiter can tell that something
    // happened.
    unsigned long long version() const { return m_version; }

    // The browser fetches the site icon for its tab, not for the page; it does
    // not count, as in Playwright.
    static bool is_favicon(const std::string& url);

  private:
    QElapsedTimer m_clock;
    std::set<std::string> m_in_flight;
    bool m_loaded = false;
    qint64 m_quiet_since = 0;
    unsigned long long m_version = 0;
};

class Pump;

// Runs the page's events until `idle` reports network idle or the deadline
// passes. `gone` ends a wait at once; `check_open` then throws for a page
// that can no longer be used.
void wait_for_network_idle(const NetworkIdleTracker& idle, Pump& pump,
                           const QDeadlineTimer& deadline, const std::function<bool()>& gone,
                           const std::function<void()>& check_open);

}  // namespace quorvik::browser
