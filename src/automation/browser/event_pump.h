#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

namespace quorvik::browser {

// Runs the owning thread's events while a blocking call waits. Transports and
// pages call notify() whenever their state changes, and every waiter checks
// its condition again. Once closed, every wait throws BrowserClosedError.
class Pump : public QObject {
    Q_OBJECT
  public:
    explicit Pump(QObject* parent = nullptr);

    // Runs events until pred() holds (true) or the deadline passes (false).
    // Throws BrowserClosedError when the pump is or becomes closed.
    bool wait_until(const std::function<bool()>& pred, const QDeadlineTimer& deadline);

    // Runs events for ms milliseconds; throws when closed.
    void sleep(int ms);

    // Owning thread: a state change happened.
    void notify() { emit changed(); }

    // Any thread. The first text stays; later closes keep it.
    void close(const QString& text);
    bool is_closed() const { return m_closed.load(); }
    QString closed_text() const;
    void throw_if_closed() const;

  signals:
    void changed();

  private:
    std::atomic<bool> m_closed{false};
    mutable std::mutex m_mutex;
    QString m_closed_text;
};

}  // namespace quorvik::browser
