/*
 * Decides when a page has reached network idle and waits for it through the Pump. Request and load
 * events update the in-flight set and the time the quiet began, and each bumps a version counter.
 * wait_for_network_idle sleeps until either the version changes or the remaining quiet time runs
 * out, then checks again.
 */
#include "automation/browser/network_idle.h"

#include <QUrl>
#include <algorithm>

#include "automation/browser/event_pump.h"

namespace quorvik::browser {

void NetworkIdleTracker::reset() {
    m_in_flight.clear();
    m_loaded = false;
    m_quiet_since = m_clock.elapsed();
    ++m_version;
}

void NetworkIdleTracker::request_started(const std::string& id) {
    m_in_flight.insert(id);
    ++m_version;
}

void NetworkIdleTracker::request_ended(const std::string& id) {
    // The quiet restarts only when the last known request ends; an unknown id changes nothing but
    // the version.
    if (m_in_flight.erase(id) > 0 && m_in_flight.empty()) m_quiet_since = m_clock.elapsed();
    ++m_version;
}

void NetworkIdleTracker::load_fired() {
    if (!m_loaded) {
        m_loaded = true;
        // The quiet period counts from the load event at the earliest.
        m_quiet_since = std::max(m_quiet_since, m_clock.elapsed());
    }
    ++m_version;
}

bool NetworkIdleTracker::is_favicon(const std::string& url) {
    return QUrl(QString::fromStdString(url)).path().endsWith("/favicon.ico");
}

qint64 NetworkIdleTracker::remaining_quiet_ms() const {
    if (!m_loaded || !m_in_flight.empty()) return -1;
    // E.g. quiet since 1000 ms and now 1300 ms leaves 500 - 300 = 200 ms.
    return std::max<qint64>(0, kQuietMs - (m_clock.elapsed() - m_quiet_since));
}

void wait_for_network_idle(const NetworkIdleTracker& idle, Pump& pump,
                           const QDeadlineTimer& deadline, const std::function<bool()>& gone,
                           const std::function<void()>& check_open) {
    for (;;) {
        const qint64 remaining = idle.remaining_quiet_ms();
        if (remaining == 0 || deadline.hasExpired()) return;
        const auto version = idle.version();
        // While the document is loading or busy (-1), the wait lasts until the deadline unless an
        // event bumps the version first.
        const QDeadlineTimer step =
            remaining < 0
                ? deadline
                : QDeadlineTimer(std::min(remaining, deadline.remainingTime()), Qt::PreciseTimer);
        pump.wait_until([&] { return idle.version() != version || gone(); }, step);
        check_open();
    }
}

}  // namespace quorvik::browser
