#include "automation/browser/event_pump.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "automation/browser/browser.h"

namespace quorvik::browser {

Pump::Pump(QObject* parent) : QObject(parent) {}

bool Pump::wait_until(const std::function<bool()>& pred, const QDeadlineTimer& deadline) {
    for (;;) {
        throw_if_closed();
        if (pred()) return true;
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &Pump::changed, &loop, &QEventLoop::quit);
        if (!deadline.isForever()) timer.start(std::max<qint64>(0, deadline.remainingTime()));
        loop.exec();
    }
}

void Pump::sleep(int ms) {
    wait_until([] { return false; }, QDeadlineTimer(std::max(0, ms), Qt::PreciseTimer));
}

void Pump::close(const QString& text) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed.load()) return;
        m_closed_text = text;
        m_closed.store(true);
    }
    if (QThread::currentThread() == thread()) {
        emit changed();
    } else {
        // Wakes a wait on the owning thread; queued so that it runs there.
        // Invoked by name, so the queued call is built and run wholly inside
        // Qt, whose own locking hands it over (a lambda's slot object would be
        // our memory crossing threads behind locks ThreadSanitizer cannot see).
        QMetaObject::invokeMethod(this, "changed", Qt::QueuedConnection);
    }
}

QString Pump::closed_text() const {
    std::lock_guard lock(m_mutex);
    return m_closed_text;
}

void Pump::throw_if_closed() const {
    if (m_closed.load()) throw BrowserClosedError(closed_text());
}

}  // namespace quorvik::browser
