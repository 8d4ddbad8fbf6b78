/*
 * Turns SIGTERM and SIGINT into a Qt signal through a socket pair. The handler sets a flag and
 * writes one byte to g_fds[0]; a SignalBridge watches g_fds[1] with a QSocketNotifier, drains it
 * and emits termination_requested.
 */
#include "app/shell/signal_bridge.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace quorvik {

namespace {

int g_fds[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;

void on_signal(int) {
    // Only async-signal-safe work here; the main loop does the rest.
    g_received = 1;
    const char byte = 1;
    // The write end is non-blocking, so a full buffer drops the byte instead of stalling the
    // handler; g_received still records the signal.
    [[maybe_unused]] auto n = ::write(g_fds[0], &byte, 1);
}

}  // namespace

void install_termination_handlers() {
    // Repeat calls do nothing once the pair exists; if socketpair fails, no handler is installed
    // and the bridge stays inert.
    if (g_fds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0) return;
    ::fcntl(g_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(g_fds[1], F_SETFL, O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

bool termination_signal_received() {
    return g_received != 0;
}

SignalBridge::SignalBridge(QObject* parent) : QObject(parent) {
    install_termination_handlers();
    if (g_fds[1] < 0) return;
    // A signal that came before the event loop ran is still in the pipe.
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        while (::read(g_fds[1], buf, sizeof buf) == sizeof buf) {
        }
        emit termination_requested();
    });
}

SignalBridge::~SignalBridge() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

}  // namespace quorvik
