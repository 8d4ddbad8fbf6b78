#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "monitor/hand_off.h"

class QLocalServer;

namespace quorvik {

// Listens on the data folder's hand-off socket while the window holds the
// folder: a second start of the program asks through it to bring the window
// to the front, to run a check or to set the schedule. Main thread.
class HandOffServer : public QObject {
    Q_OBJECT
  public:
    using Answer = std::function<void(const HandOffReply&)>;
    // Called once a request; `answer` may be called later (after a pass).
    using Handler = std::function<void(const HandOffRequest&, Answer)>;

    HandOffServer(QString data_dir, Handler handler, QObject* parent = nullptr);
    ~HandOffServer() override;

    // Owner-only; a socket left by a copy that is gone is replaced (the
    // caller holds the folder's lock). False with error() when it cannot.
    bool listen();
    QString error() const { return m_error; }
    // Before a restart: the new copy listens on the same name.
    void close();

  private:
    void _on_connection();

    QString m_path;
    Handler m_handler;
    QLocalServer* m_server = nullptr;
    QString m_error;
};

}  // namespace quorvik
