/*
 * Serves the hand-off socket. listen() binds a local server at the data folder's socket path. Each
 * connection is read up to its first newline, and that line is decoded and passed to the handler
 * together with an answer callback. The answer writes the encoded reply and disconnects, or does
 * nothing if the asker has gone. close() drops the server so that another copy can take the same
 * name.
 */
#include "app/shell/hand_off_server.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace quorvik {

namespace {
// A request is one short line; anything longer is not ours.
constexpr qsizetype MAX_REQUEST_BYTES = 4096;
}  // namespace

HandOffServer::HandOffServer(QString data_dir, Handler handler, QObject* parent)
    : QObject(parent), m_path(hand_off_socket_path(data_dir)), m_handler(std::move(handler)) {}

HandOffServer::~HandOffServer() {
    close();
}

bool HandOffServer::listen() {
    // A second listen() first drops the server it already has, so this object binds at most one.
    close();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock says no live copy owns a socket of this name.
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path)) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &HandOffServer::_on_connection);
    return true;
}

void HandOffServer::close() {
    if (!m_server) return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

void HandOffServer::_on_connection() {
    while (QLocalSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        // Parented so that sockets still open are deleted with this object; deleteLater on
        // disconnect frees them sooner.
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // The size is checked before the newline search, so a peer that never sends a newline
            // is cut off after 4096 bytes rather than growing the buffer.
            if (buffer->size() > MAX_REQUEST_BYTES) {
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) return;
            const std::optional<HandOffRequest> request = HandOffRequest::decode(buffer->left(end));
            // Only the first line counts: later bytes are ignored, and the handler runs once per
            // connection.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            if (!request) {
                socket->abort();
                return;
            }
            // The QPointer turns null once the socket is deleted, for example by deleteLater after
            // a disconnect, so a late answer never touches a freed socket.
            QPointer<QLocalSocket> to(socket);
            m_handler(*request, [to](const HandOffReply& reply) {
                // The asker may have gone (Ctrl+C) while the pass ran.
                if (!to || to->state() != QLocalSocket::ConnectedState) return;
                to->write(reply.encode());
                to->flush();
                to->disconnectFromServer();
            });
        });
    }
}

}  // namespace quorvik
