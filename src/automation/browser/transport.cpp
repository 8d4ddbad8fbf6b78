#include "automation/browser/transport.h"

#include <QNetworkProxy>
#include <QNetworkRequest>

#include "automation/browser/event_pump.h"

namespace quorvik::browser {

WebSocketTransport::WebSocketTransport(QObject* parent) : Transport(parent) {
    // A system proxy must never see loopback traffic to the browser.
    m_socket.setProxy(QNetworkProxy::NoProxy);
    m_socket.setMaxAllowedIncomingMessageSize(512 * 1024 * 1024);
    connect(&m_socket, &QWebSocket::connected, this, [this] { m_open = true; });
    connect(&m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { emit message(text.toUtf8()); });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& bytes) { emit message(bytes); });
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this] { m_failed = true; });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        m_failed = true;
        if (m_open) {
            m_open = false;
            emit disconnected();
        }
    });
}

WebSocketTransport::~WebSocketTransport() {
    disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
}

bool WebSocketTransport::connect_to(const QUrl& url, Pump& pump, const QDeadlineTimer& deadline) {
    m_failed = false;
    // No Origin header: the browsers refuse foreign origins on this socket.
    m_socket.open(QNetworkRequest(url));
    QObject guard;
    connect(&m_socket, &QWebSocket::stateChanged, &guard, [&pump] { pump.notify(); });
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &guard,
            [&pump] { pump.notify(); });
    pump.wait_until([this] { return m_open || m_failed; }, deadline);
    if (!m_open) m_socket.abort();
    return m_open;
}

void WebSocketTransport::send(const QByteArray& message) {
    if (!m_open) return;
    m_socket.sendTextMessage(QString::fromUtf8(message));
    // A last command before a blocking wait for the process must not sit in
    // the socket's buffer.
    m_socket.flush();
}

void WebSocketTransport::close() {
    if (!m_open) return;
    m_open = false;
    m_socket.abort();
    emit disconnected();
}

}  // namespace quorvik::browser
