#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorvik {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that a
// session logout or Ctrl+C closes the program as the close button does.
class SignalBridge : public QObject {
    Q_OBJECT
  public:
    explicit SignalBridge(QObject* parent = nullptr);
    ~SignalBridge() override;

  signals:
    void termination_requested();

  private:
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace quorvik
