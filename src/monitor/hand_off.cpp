/*
 * Passes a command from a second process to the window that holds a data folder, over a local
 * socket named after that folder. Each side sends one line of compact JSON: the request with its
 * action and flags, the reply with exit status and output. hand_off connects, writes, then polls
 * for the reply line in 100 ms steps so `stop` is asked often; a raise waits at most five seconds
 * for an answer, while a check or schedule waits until the window answers or the connection
 * closes.
 */
#include "monitor/hand_off.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>

namespace quorvik {

namespace {

QString action_text(HandOffRequest::Action action) {
    switch (action) {
        case HandOffRequest::Action::raise:
            return "raise";
        case HandOffRequest::Action::check:
            return "check";
        case HandOffRequest::Action::schedule:
            return "schedule";
    }
    // Empty only for a value outside the enum, which decode then rejects.
    return {};
}

QByteArray line_of(const QJsonObject& object) {
    // Compact JSON escapes newlines inside strings, so the added "\n" reliably ends a message.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n";
}

// How long an answer may take to start once connected, for a window that
// took the connection but hangs; a check's answer comes when its pass ends.
constexpr int RAISE_ANSWER_MS = 5000;

}  // namespace

QString hand_off_socket_path(const QString& data_dir) {
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    // An unset variable or one that names no folder falls back to the temporary folder.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
    const QString folder = QFileInfo(data_dir).absoluteFilePath();
    // Hashing the absolute, cleaned path makes every spelling of one folder reach one socket, and
    // twenty hex digits keep the name short.
    const QByteArray digest =
        QCryptographicHash::hash(QDir::cleanPath(folder).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(20);
    return dir + "/quorvik-link-builder-" + QString::fromLatin1(digest) + ".sock";
}

QByteArray HandOffRequest::encode() const {
    return line_of({{"action", action_text(action)},
                    {"json", json},
                    {"notify", notify},
                    {"scheduled", scheduled},
                    {"schedule", schedule}});
}

std::optional<HandOffRequest> HandOffRequest::decode(const QByteArray& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    HandOffRequest r;
    // A missing or unknown action gives nullopt; missing flags read as false and a missing
    // schedule as an empty string.
    const QString action = o.value("action").toString();
    if (action == "raise") {
        r.action = Action::raise;
    } else if (action == "check") {
        r.action = Action::check;
    } else if (action == "schedule") {
        r.action = Action::schedule;
    } else {
        return std::nullopt;
    }
    r.json = o.value("json").toBool();
    r.notify = o.value("notify").toBool();
    r.scheduled = o.value("scheduled").toBool();
    r.schedule = o.value("schedule").toString();
    return r;
}

QByteArray HandOffReply::encode() const {
    return line_of({{"exit", exit_status}, {"out", out}, {"err", err}});
}

std::optional<HandOffReply> hand_off(const QString& data_dir, const HandOffRequest& request,
                                     const std::function<bool()>& stop, int connect_timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(hand_off_socket_path(data_dir));
    if (!socket.waitForConnected(connect_timeout_ms)) return std::nullopt;
    socket.write(request.encode());
    if (!socket.waitForBytesWritten(connect_timeout_ms)) return std::nullopt;
    QByteArray received;
    QElapsedTimer waited;
    waited.start();
    // Bytes after the first newline are ignored.
    while (!received.contains('\n')) {
        if (stop && stop()) return std::nullopt;
        if (request.action == HandOffRequest::Action::raise && waited.elapsed() > RAISE_ANSWER_MS)
            return std::nullopt;
        if (socket.waitForReadyRead(100)) {
            received += socket.readAll();
        } else if (socket.state() != QLocalSocket::ConnectedState) {
            received += socket.readAll();
            if (!received.contains('\n')) return std::nullopt;
        }
    }
    const QJsonDocument doc = QJsonDocument::fromJson(received.left(received.indexOf('\n')));
    // A reply whose "exit" is missing or not a number gives nullopt, as do a failed connect or
    // write, `stop` and the raise limit.
    if (!doc.isObject() || !doc.object().value("exit").isDouble()) return std::nullopt;
    const QJsonObject o = doc.object();
    return HandOffReply{o.value("exit").toInt(), o.value("out").toString(),
                        o.value("err").toString()};
}

}  // namespace quorvik
