#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "automation/browser/transport.h"

namespace quorvik::browser::cdp {

// The DevTools pipe: the browser reads commands on its fd 3 and writes
// replies and events on its fd 4, each message a JSON text ending in NUL.
class PipeTransport : public Transport {
    Q_OBJECT
  public:
    // Creates both pipes; raises LaunchError when the system refuses.
    explicit PipeTransport(QObject* parent = nullptr);
    ~PipeTransport() override;

    // The ends that the child gets as fds 3 and 4. Close-on-exec here, so
    // that no other child inherits them; dup2 in the child clears the flag.
    int child_fd3() const { return m_child_read; }
    int child_fd4() const { return m_child_write; }
    // After the child started: our copies of its ends must go, or we would
    // never see end-of-file when it exits.
    void close_child_ends();

    void send(const QByteArray& message) override;
    bool is_open() const override { return m_open; }
    void close() override;

  private:
    void on_readable();
    void flush();
    void shut(bool notify);

    int m_read = -1;         // replies and events from the browser
    int m_write = -1;        // commands to the browser
    int m_child_read = -1;   // becomes the browser's fd 3
    int m_child_write = -1;  // becomes the browser's fd 4
    std::unique_ptr<QSocketNotifier> m_read_notifier;
    std::unique_ptr<QSocketNotifier> m_write_notifier;
    QByteArray m_in;
    QByteArray m_out;
    bool m_open = false;
};

// The browser's WebSocket address from <profile>/DevToolsActivePort, which
// holds the port and the path once the browser listens.
std::optional<QUrl> read_devtools_active_port(const QString& profile_dir);

}  // namespace quorvik::browser::cdp
