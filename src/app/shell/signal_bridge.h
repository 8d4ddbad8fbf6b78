#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorvik {

// Catches SIGTERM and SIGINT from now on; a signal waits in a pipe until a
// SignalBridge reads it. Called first thing in main, before any other work,
// so that no signal of a session logout or Ctrl+C is ever lost.
void install_termination_handlers();
// Whether SIGTERM or SIGINT has arrived since the handlers were installed.
bool termination_signal_received();

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, in whichever
// event loop runs, so that a session logout or Ctrl+C closes the program as
// the close button does.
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
