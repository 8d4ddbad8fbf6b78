#pragma once

// The window's local socket: a second start on the same data folder hands
// its work to the window that holds the folder instead of running beside it.
// One request a connection, as a JSON line; the window answers with JSON
// lines of output and ends with the exit status.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace quorvik {

// The socket of the window on `data_dir`, named after the folder's absolute
// path, in $XDG_RUNTIME_DIR (the temporary folder without it).
QString hand_off_socket_path(const QString& data_dir);

struct HandOffRequest {
    enum class Action { raise, check, schedule };
    Action action = Action::raise;
    bool json = false;
    bool notify = false;
    bool scheduled = false;
    QString schedule;  // daily, weekly or off

    QByteArray encode() const;
    static std::optional<HandOffRequest> decode(const QByteArray& line);
};

struct HandOffReply {
    int exit_status = 0;
    QString out;
    QString err;

    QByteArray encode() const;
};

// Sends `request` to the window on `data_dir` and waits for its answer;
// nullopt when no window answers (none listens, or it went away). `stop`,
// asked while waiting, gives up the wait.
std::optional<HandOffReply> hand_off(const QString& data_dir, const HandOffRequest& request,
                                     const std::function<bool()>& stop = {},
                                     int connect_timeout_ms = 3000);

}  // namespace quorvik
