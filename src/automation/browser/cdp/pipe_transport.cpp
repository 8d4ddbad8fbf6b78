/*
 * Implements the DevTools pipe on POSIX file descriptors. The constructor creates two pipes and
 * keeps the child's ends at fd 10 or above until the process has started. Sends are queued and
 * written without blocking, and a write notifier resumes a partial write. The read notifier drains
 * all input and emits one message per NUL-terminated chunk. shut closes the parent's ends once
 * and, when asked, emits disconnected.
 */
#include "automation/browser/cdp/pipe_transport.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <QFile>

#include "automation/browser/browser.h"

namespace quorvik::browser::cdp {

namespace {

// A write to a pipe whose reader died must fail with EPIPE, not kill us.
void ignore_sigpipe_once() {
    // The function-local static runs the check once. SIGPIPE is ignored only while it still has
    // its default action, so a handler installed elsewhere is left alone.
    static const bool done = [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &ignore, nullptr);
        }
        return true;
    }();
    (void)done;
}

// Moves fd above the range the child will overwrite, close-on-exec.
int lift(int fd) {
    // F_DUPFD_CLOEXEC takes the lowest free fd at or above 10, so the child's dup2 onto 3 and 4
    // cannot overwrite it. The original fd is then closed.
    const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return lifted;
}

void set_nonblocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

PipeTransport::PipeTransport(QObject* parent) : Transport(parent) {
    ignore_sigpipe_once();
    int commands[2];
    int replies[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) {
        throw LaunchError(QString("The browser pipe could not be created: %1.")
                              .arg(QString::fromLocal8Bit(::strerror(errno))));
    }
    // The first pipe is closed before raising, so this failure leaves no open fds.
    if (::pipe2(replies, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        throw LaunchError(QString("The browser pipe could not be created: %1.")
                              .arg(QString::fromLocal8Bit(::strerror(errno))));
    }
    m_child_read = lift(commands[0]);
    m_write = commands[1];
    m_read = replies[0];
    m_child_write = lift(replies[1]);
    // Only the parent's ends are made nonblocking; the child's ends keep blocking mode.
    set_nonblocking(m_read);
    set_nonblocking(m_write);

    m_read_notifier = std::make_unique<QSocketNotifier>(m_read, QSocketNotifier::Read);
    connect(m_read_notifier.get(), &QSocketNotifier::activated, this, &PipeTransport::on_readable);
    m_write_notifier = std::make_unique<QSocketNotifier>(m_write, QSocketNotifier::Write);
    // Stays off until a write would block.
    m_write_notifier->setEnabled(false);
    connect(m_write_notifier.get(), &QSocketNotifier::activated, this, &PipeTransport::flush);
    m_open = true;
}

PipeTransport::~PipeTransport() {
    shut(false);
    close_child_ends();
}

void PipeTransport::close_child_ends() {
    close_fd(m_child_read);
    close_fd(m_child_write);
}

void PipeTransport::send(const QByteArray& message) {
    if (!m_open) return;
    m_out += message;
    // Each message is framed by a trailing NUL; for example, '{}' goes out as three bytes.
    m_out += '\0';
    flush();
}

void PipeTransport::flush() {
    while (m_open && !m_out.isEmpty()) {
        // Writes as much as the pipe takes. On EAGAIN the write notifier is enabled and calls
        // flush again once the pipe is writable. A zero write or any other error shuts the
        // transport with notification.
        const ssize_t n = ::write(m_write, m_out.constData(), static_cast<size_t>(m_out.size()));
        if (n > 0) {
            m_out.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_write_notifier->setEnabled(true);
            return;
        } else {
            shut(true);
            return;
        }
    }
    if (m_write_notifier) m_write_notifier->setEnabled(false);
}

void PipeTransport::on_readable() {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(m_read, buffer, sizeof buffer);
        if (n > 0) {
            m_in.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means all available input has been read. A read returning 0, or failing with any
        // other error, is treated as end of file.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // End of file: the browser has gone. Deliver what came before it.
        qsizetype start = 0;
        for (qsizetype end; (end = m_in.indexOf('\0', start)) >= 0; start = end + 1)
            emit message(m_in.mid(start, end - start));
        m_in.clear();
        shut(true);
        return;
    }
    qsizetype start = 0;
    // The handler may close the transport, so the loop stops once it is closed. Bytes after the
    // last NUL stay in m_in for the next read: 'a\0b' emits 'a' and keeps 'b'.
    for (qsizetype end; (end = m_in.indexOf('\0', start)) >= 0; start = end + 1) {
        emit message(m_in.mid(start, end - start));
        if (!m_open) return;
    }
    m_in.remove(0, start);
}

void PipeTransport::close() {
    shut(true);
}

void PipeTransport::shut(bool notify) {
    // Runs once; later calls return at once.
    if (!m_open) return;
    m_open = false;
    m_read_notifier.reset();
    m_write_notifier.reset();
    close_fd(m_read);
    close_fd(m_write);
    m_out.clear();
    if (notify) emit disconnected();
}

std::optional<QUrl> read_devtools_active_port(const QString& profile_dir) {
    QFile file(profile_dir + "/DevToolsActivePort");
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 2) return std::nullopt;
    bool ok = false;
    const int port = lines[0].trimmed().toInt(&ok);
    const QByteArray path = lines[1].trimmed();
    if (!ok || port <= 0 || port > 65535 || !path.startsWith('/')) return std::nullopt;
    return QUrl(QString("ws://127.0.0.1:%1%2").arg(port).arg(QString::fromLatin1(path)));
}

}  // namespace quorvik::browser::cdp
