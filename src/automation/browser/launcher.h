#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>

#include "automation/browser/browser.h"
#include "automation/browser/event_pump.h"

namespace quorvik::browser {

bool running_as_root();

// The standard places of a kind's executable, in the order they are tried.
// Firefox is looked up by name on PATH as well.
QStringList default_search_paths(BrowserKind kind);

// The first existing executable among search_paths (the standard places when
// empty). Raises LaunchError naming the browser and every place it looked.
QString find_browser_executable(BrowserKind kind, const QStringList& search_paths = {});

// The command line of a Chromium-family browser, without the executable.
// transport_switch is --remote-debugging-pipe or --remote-debugging-port=0.
QStringList chromium_arguments(const LaunchOptions& options, const QString& profile_dir,
                               const QString& transport_switch, bool as_root);

QStringList firefox_arguments(const LaunchOptions& options, const QString& profile_dir);

// The user.js written into a fresh Firefox profile.
QByteArray firefox_user_prefs(bool isolate_network);

// One browser process, started in its own process group so that ending it
// ends its helpers too. The owner reads its output; the last few kilobytes
// are kept for error texts. The destructor kills what is left.
class BrowserProcess : public QObject {
    Q_OBJECT
  public:
    explicit BrowserProcess(QObject* parent = nullptr);
    ~BrowserProcess() override;

    // Starts the program. When child_fd3 and child_fd4 are given, the child
    // gets them as its fds 3 and 4 (the DevTools pipe). Raises LaunchError.
    void start(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               int child_fd3 = -1, int child_fd4 = -1);

    bool is_running() const;
    qint64 pid() const { return m_pid.load(); }
    QString output_tail() const;

    // Thread-safe: SIGKILL to the process and its process group.
    void kill_all();

    // Owning thread: waits up to ms for the process to end by itself.
    bool wait_for_exit(int ms);

    // Owning thread: ends the process for good and sweeps its group.
    void terminate_all();

  signals:
    void output(const QByteArray& chunk);
    void finished();

  private:
    void read_output();

    QProcess m_process;
    std::atomic<qint64> m_pid{0};
    std::atomic<int> m_pidfd{-1};
    std::atomic<bool> m_exited{false};
    QByteArray m_tail;
};

// What every launched browser has: the pump its calls wait on, its process,
// its fresh profile folder and its link to a StopToken.
class BrowserRuntime {
  public:
    explicit BrowserRuntime(const LaunchOptions& options);
    ~BrowserRuntime();
    BrowserRuntime(const BrowserRuntime&) = delete;
    BrowserRuntime& operator=(const BrowserRuntime&) = delete;

    Pump& pump() { return *m_pump; }
    BrowserProcess& process() { return *m_process; }
    const LaunchOptions& options() const { return m_options; }
    QString profile_dir() const { return m_profile.path(); }
    QString name() const { return browser_kind_name(m_options.kind); }
    // The process id while the browser runs, else 0.
    qint64 running_pid() const { return m_process->is_running() ? m_process->pid() : 0; }

    // Thread-safe: kill the browser and fail every wait with kAbortedText.
    void abort();

    // Owning thread: waits up to grace_ms for the browser to end, kills what
    // remains, removes the profile. Idempotent.
    void shutdown(int grace_ms);

    // Turns a failure during start-up into a LaunchError with the browser's
    // own output appended.
    [[noreturn]] void fail_launch(const QString& reason) const;

    // Runs the start-up steps. A browser that ends or stays silent during
    // them becomes a LaunchError; a stop request stays as it is.
    void run_start_up(const std::function<void()>& steps);

  private:
    LaunchOptions m_options;
    std::unique_ptr<Pump> m_pump;
    std::unique_ptr<BrowserProcess> m_process;
    QTemporaryDir m_profile;
    int m_stop_hook = -1;
    bool m_shut_down = false;
};

}  // namespace quorvik::browser
