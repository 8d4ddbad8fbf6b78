#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

namespace quorvik::browser {

class Pump;

// A message channel to a browser: whole JSON texts in, whole texts out.
class Transport : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual void send(const QByteArray& message) = 0;
    virtual bool is_open() const = 0;
    virtual void close() = 0;

  signals:
    void message(const QByteArray& message);
    // Emitted once, when the browser's end goes away or close() is called.
    void disconnected();
};

// A WebSocket on the loopback interface, one text frame per message.
class WebSocketTransport : public Transport {
    Q_OBJECT
  public:
    explicit WebSocketTransport(QObject* parent = nullptr);
    ~WebSocketTransport() override;

    // Connects, running events on pump until connected. Returns false when
    // the connection failed or the deadline passed.
    bool connect_to(const QUrl& url, Pump& pump, const QDeadlineTimer& deadline);
    QString error_text() const { return m_socket.errorString(); }

    void send(const QByteArray& message) override;
    bool is_open() const override { return m_open; }
    void close() override;

  private:
    QWebSocket m_socket;
    bool m_open = false;
    bool m_failed = false;
};

}  // namespace quorvik::browser
