/*
 * Finds a browser executable, builds its command line or Firefox prefs, and starts and ends its
 * process. BrowserProcess wraps a QProcess whose child runs in its own process group, keeps a tail
 * of its merged output, and kills through a pidfd plus a group signal. BrowserRuntime owns a Pump,
 * a BrowserProcess and a temporary profile folder. The process's finished signal closes the pump
 * so that every wait throws, and a StopToken hook calls abort. run_start_up turns a closed pump or
 * a time-out into a LaunchError carrying the browser's last output, and shutdown kills the group
 * before removing the profile.
 */
#include "automation/browser/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include "automation/browser/error_texts.h"
#include "core/stale_files.h"

namespace quorvik::browser {

namespace {

// Upper bound on m_tail: read_output keeps only the newest 8192 bytes.
constexpr qsizetype kTailBytes = 8192;

// Features that reach for outside hosts on their own; one switch, because
// Chromium honours only the last --disable-features.
const QStringList kIsolationFeatures = {
    "Translate",
    "OptimizationHints",
    "MediaRouter",
    "DialMediaRouteProvider",
    "AutofillServerCommunication",
    "CertificateTransparencyComponentUpdater",
    "InterestFeedContentSuggestions",
    "PrivacySandboxSettings4",
    "SafeBrowsing",
    "NetworkTimeServiceQuerying",
};

// isFile rules out directories, which also carry the execute bit.
bool is_executable_file(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Gives -1 when the headers lack the syscall number or the call fails; every user treats a
// negative fd as none.
int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Does nothing for a negative fd; the killpg in kill_all still reaches the group.
void pidfd_kill(int fd) {
#ifdef SYS_pidfd_send_signal
    if (fd >= 0) ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
#else
    (void)fd;
#endif
}

}  // namespace

// Checks the effective uid, so a setuid run counts as root too.
bool running_as_root() {
    return ::geteuid() == 0;
}

QString browser_kind_name(BrowserKind kind) {
    switch (kind) {
        case BrowserKind::Chromium:
            return "Chromium";
        case BrowserKind::Chrome:
            return "Google Chrome";
        case BrowserKind::Edge:
            return "Microsoft Edge";
        case BrowserKind::Firefox:
            return "Firefox";
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return "the browser";
}

QStringList default_search_paths(BrowserKind kind) {
    switch (kind) {
        case BrowserKind::Chromium:
            // The wrapper sources Debian's settings and then execs the binary.
            return {"/usr/bin/chromium", "/usr/lib/chromium/chromium"};
        case BrowserKind::Chrome:
#if defined(Q_OS_MACOS)
            return {"/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"};
#else
            return {"/opt/google/chrome/chrome"};
#endif
        case BrowserKind::Edge:
#if defined(Q_OS_MACOS)
            return {"/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge"};
#else
            return {"/opt/microsoft/msedge/msedge"};
#endif
        // Bare names come first and are looked up on PATH; the absolute paths after them are
        // fallbacks.
        case BrowserKind::Firefox:
            return {"firefox-esr", "firefox", "/usr/lib/firefox-esr/firefox-esr",
                    "/usr/lib/firefox/firefox"};
    }
    return {};
}

QString find_browser_executable(BrowserKind kind, const QStringList& search_paths) {
    // A non-empty list replaces the defaults entirely; the two are never merged.
    const QStringList places = search_paths.isEmpty() ? default_search_paths(kind) : search_paths;
    for (const QString& place : places) {
        // Absolute places are tested as they stand; other names go through
        // QStandardPaths::findExecutable, which searches PATH.
        if (QDir::isAbsolutePath(place)) {
            if (is_executable_file(place)) return place;
        } else {
            const QString found = QStandardPaths::findExecutable(place);
            if (!found.isEmpty()) return found;
        }
    }
    // The error lists every place in the order tried, e.g. "firefox (on PATH),
    // /usr/lib/firefox/firefox".
    QStringList shown;
    for (const QString& place : places)
        shown << (QDir::isAbsolutePath(place) ? place : place + " (on PATH)");
    throw LaunchError(QString("%1 is not installed: it was not found at %2.")
                          .arg(browser_kind_name(kind), shown.join(", ")));
}

// The defaults come first, then the caller's extras, then the window mode, the single merged
// --disable-features switch and the start page.
QStringList chromium_arguments(const LaunchOptions& options, const QString& profile_dir,
                               const QString& transport_switch, bool as_root) {
    QStringList args{
        transport_switch, "--user-data-dir=" + profile_dir, "--no-first-run",
        "--no-default-browser-check", "--disable-default-apps", "--disable-sync",
        "--disable-background-networking", "--disable-component-update", "--password-store=basic",
        // The window may sit behind the program's own window
        // while it is filled; keep its timers and painting going.
        "--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows",
        "--disable-renderer-backgrounding"};
    // Chromium needs --no-sandbox to start as root; --test-type hides the warning bar that flag
    // brings.
    if (as_root)
        args << "--no-sandbox"
             << "--test-type";

    // Collects every feature name to disable, so that only one --disable-features switch is
    // emitted at the end.
    QStringList features;
    if (options.isolate_network) {
        features = kIsolationFeatures;
        // Points the component updater at a loopback address, so any fetch it tries stays on the
        // machine.
        args << "--component-updater=url-source=http://127.0.0.1:9/";
    }
    const QString disable_prefix = "--disable-features=";
    // Each --disable-features in the caller's args is split up and its names merged without
    // duplicates; e.g. "--disable-features=Translate,Foo" with isolation adds only Foo. Any other
    // argument is appended unless the exact string is already present, so repeating a default has
    // no effect.
    for (const QString& arg : options.args) {
        if (arg.startsWith(disable_prefix)) {
            for (const QString& f : arg.mid(disable_prefix.size()).split(',', Qt::SkipEmptyParts))
                if (!features.contains(f)) features << f;
        } else if (!args.contains(arg)) {
            args << arg;
        }
    }
    // Headless uses the new mode; a visible window is maximized unless the caller already asked
    // for that.
    if (options.headless)
        args << "--headless=new";
    else if (!args.contains("--start-maximized"))
        args << "--start-maximized";
    // Emitted once and after all other arguments, so the merged list is the one Chromium keeps.
    if (!features.isEmpty()) args << disable_prefix + features.join(',');
    // The last argument is the page the browser opens first.
    args << "about:blank";
    return args;
}

// Port 0 lets Firefox pick a free port. Unlike the Chromium list, the caller's args are appended
// as they are, duplicates included, and about:blank comes last.
QStringList firefox_arguments(const LaunchOptions& options, const QString& profile_dir) {
    QStringList args{"--remote-debugging-port=0", "--profile", profile_dir, "--no-remote",
                     "--new-instance"};
    if (options.headless) args << "--headless";
    args << options.args << "about:blank";
    return args;
}

// Each call appends one user_pref line. String values carry their own quotes while booleans and
// numbers stay bare: pref("browser.startup.page", "0") gives user_pref("browser.startup.page", 0);
QByteArray firefox_user_prefs(bool isolate_network) {
    QByteArray prefs;
    auto pref = [&prefs](const char* name, const QByteArray& value) {
        prefs += "user_pref(\"" + QByteArray(name) + "\", " + value + ");\n";
    };
    // A quiet first start.
    pref("browser.shell.checkDefaultBrowser", "false");
    pref("browser.startup.homepage_override.mstone", "\"ignore\"");
    pref("browser.aboutwelcome.enabled", "false");
    pref("datareporting.policy.dataSubmissionPolicyBypassNotification", "true");
    pref("browser.startup.page", "0");
    pref("startup.homepage_welcome_url", "\"about:blank\"");
    pref("startup.homepage_welcome_url.additional", "\"\"");
    pref("browser.tabs.warnOnClose", "false");
    pref("browser.warnOnQuit", "false");
    pref("browser.warnOnQuitShortcut", "false");
    pref("browser.sessionstore.resume_from_crash", "false");
    pref("browser.uitour.enabled", "false");
    // WebDriver BiDi only, and focus events even when the window is not active.
    pref("remote.active-protocols", "1");
    pref("focusmanager.testmode", "true");
    // The run types the user's details; the browser must not keep them.
    pref("signon.rememberSignons", "false");
    pref("signon.autofillForms", "false");
    pref("browser.formfill.enable", "false");
    pref("extensions.formautofill.addresses.enabled", "false");
    pref("extensions.formautofill.creditCards.enabled", "false");
    if (isolate_network) {
        // Already quoted, because it is passed as a JavaScript string value.
        const QByteArray nowhere = "\"http://127.0.0.1:9/\"";
        pref("toolkit.telemetry.enabled", "false");
        pref("toolkit.telemetry.unified", "false");
        pref("toolkit.telemetry.server", nowhere);
        pref("datareporting.healthreport.uploadEnabled", "false");
        pref("datareporting.policy.dataSubmissionEnabled", "false");
        pref("app.normandy.enabled", "false");
        pref("app.normandy.api_url", "\"\"");
        pref("app.update.disabledForTesting", "true");
        pref("app.update.auto", "false");
        pref("browser.safebrowsing.malware.enabled", "false");
        pref("browser.safebrowsing.phishing.enabled", "false");
        pref("browser.safebrowsing.downloads.enabled", "false");
        pref("browser.safebrowsing.blockedURIs.enabled", "false");
        pref("browser.safebrowsing.update.enabled", "false");
        pref("network.connectivity-service.enabled", "false");
        pref("network.captive-portal-service.enabled", "false");
        pref("services.settings.server", nowhere);
        pref("browser.region.update.enabled", "false");
        pref("browser.region.network.url", "\"\"");
        pref("extensions.update.enabled", "false");
        pref("extensions.getAddons.cache.enabled", "false");
        pref("extensions.blocklist.enabled", "false");
        pref("browser.search.update", "false");
        pref("browser.topsites.contile.enabled", "false");
        pref("browser.newtabpage.activity-stream.feeds.telemetry", "false");
        pref("browser.newtabpage.activity-stream.telemetry", "false");
        pref("network.dns.disablePrefetch", "true");
        pref("network.prefetch-next", "false");
        pref("network.http.speculative-parallel-limit", "0");
        pref("media.gmp-manager.url", nowhere);
    }
    return prefs;
}

// ---------------------------------------------------------------------------

BrowserProcess::BrowserProcess(QObject* parent) : QObject(parent) {
    // Merging stderr into stdout lets one readAll fill the tail with both; stdin reads from the
    // null device.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyRead, this, &BrowserProcess::read_output);
    // Drains the last output before marking the exit, so fail_launch sees the browser's final
    // lines.
    connect(&m_process, &QProcess::finished, this, [this] {
        read_output();
        m_exited.store(true);
        emit finished();
    });
    // QProcess does not emit finished when the program fails to start, so it is emitted here. The
    // exchange skips it when the finished handler has already set m_exited.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && !m_exited.exchange(true)) emit finished();
    });
}

// Disconnects first so that the kill and reap in terminate_all emit no output or finished to
// listeners of an object being destroyed. The pidfd is taken out with exchange before closing it.
BrowserProcess::~BrowserProcess() {
    disconnect(&m_process, nullptr, this, nullptr);
    terminate_all();
    const int fd = m_pidfd.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void BrowserProcess::start(const QString& program, const QStringList& args,
                           const QProcessEnvironment& env, int child_fd3, int child_fd4) {
    m_process.setProgram(program);
    m_process.setArguments(args);
    m_process.setProcessEnvironment(env);
    m_process.setChildProcessModifier([child_fd3, child_fd4] {
        // Runs in the child between fork and exec: async-signal-safe calls only.
        ::setpgid(0, 0);
        // Should this thread die without cleaning up, the browser goes too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // dup2 places the given descriptors exactly at 3 and 4 and clears close-on-exec on the
        // copies, so they survive exec.
        if (child_fd3 >= 0) ::dup2(child_fd3, 3);
        if (child_fd4 >= 0) ::dup2(child_fd4, 4);
    });
    m_process.start();
    // Waits up to 15 s for the exec. On failure the LaunchError names only the program's file name
    // and gives Qt's error string.
    if (!m_process.waitForStarted(15000)) {
        throw LaunchError(QString("%1 could not be started: %2.")
                              .arg(QFileInfo(program).fileName(), m_process.errorString()));
    }
    // The pidfd is opened right after start, while the child cannot yet have been reaped, so it
    // refers to this child.
    const qint64 pid = m_process.processId();
    m_pid.store(pid);
    m_pidfd.store(pidfd_open(static_cast<pid_t>(pid)));
}

// False before start (pid 0) and after the finished handler or terminate_all has set m_exited.
bool BrowserProcess::is_running() const {
    return m_pid.load() > 0 && !m_exited.load();
}

QString BrowserProcess::output_tail() const {
    return QString::fromLocal8Bit(m_tail);
}

void BrowserProcess::read_output() {
    const QByteArray chunk = m_process.readAll();
    if (chunk.isEmpty()) return;
    m_tail += chunk;
    // E.g. a tail of 8000 bytes plus a 500-byte chunk makes 8500, cut back to the last 8192.
    if (m_tail.size() > kTailBytes) m_tail = m_tail.right(kTailBytes);
    emit output(chunk);
}

// Reads only atomics and makes syscalls, which is why another thread may call it. The group id
// equals the pid because the child called setpgid(0, 0).
void BrowserProcess::kill_all() {
    const qint64 pid = m_pid.load();
    if (pid <= 0) return;
    // The pidfd cannot hit a recycled pid; the group sweep takes the helpers.
    pidfd_kill(m_pidfd.load());
    ::killpg(static_cast<pid_t>(pid), SIGKILL);
}

// True at once when the process never started or has already ended; otherwise QProcess's own wait
// decides.
bool BrowserProcess::wait_for_exit(int ms) {
    if (!is_running()) return true;
    return m_process.waitForFinished(ms);
}

// Kills, reaps the main process for up to 10 s, sweeps the group a second time, then marks the
// exit.
void BrowserProcess::terminate_all() {
    if (m_pid.load() <= 0) return;
    kill_all();
    if (m_process.state() != QProcess::NotRunning) m_process.waitForFinished(10000);
    // Helpers forked while the first signal was on its way.
    ::killpg(static_cast<pid_t>(m_pid.load()), SIGKILL);
    // Set even when the wait above timed out, so is_running reports false from here on.
    m_exited.store(true);
}

// ---------------------------------------------------------------------------

BrowserRuntime::BrowserRuntime(const LaunchOptions& options)
    : m_options(options),
      m_pump(std::make_unique<Pump>()),
      m_process(std::make_unique<BrowserProcess>()),
      m_profile(browser_profile_template(QDir::tempPath())) {
    // Without a profile folder nothing can start; the error includes QTemporaryDir's own reason.
    if (!m_profile.isValid()) {
        throw LaunchError(QString("%1 could not be started: no temporary profile folder (%2).")
                              .arg(name(), m_profile.errorString()));
    }
    // Pump::close keeps the first text, so when abort ran first, the later exit leaves
    // kAbortedText in place.
    QObject::connect(m_process.get(), &BrowserProcess::finished, m_pump.get(),
                     [this] { m_pump->close(kClosedText); });
    // The hook may fire on any thread; abort only closes the pump and sends signals, both of which
    // are allowed there.
    if (m_options.stop) m_stop_hook = m_options.stop->add_hook([this] { abort(); });
}

BrowserRuntime::~BrowserRuntime() {
    // Removing the hook first means a stop request can no longer call abort on a runtime being
    // destroyed.
    if (m_options.stop && m_stop_hook >= 0) m_options.stop->remove_hook(m_stop_hook);
    shutdown(0);
}

void BrowserRuntime::abort() {
    // Closing before the kill means the aborted text is recorded before the exit can record
    // kClosedText.
    m_pump->close(kAbortedText);
    m_process->kill_all();
}

void BrowserRuntime::shutdown(int grace_ms) {
    // Makes repeated calls, including the one from the destructor, no-ops.
    if (m_shut_down) return;
    m_shut_down = true;
    // With a grace period the browser gets a chance to exit by itself before being killed.
    if (grace_ms > 0) m_process->wait_for_exit(grace_ms);
    m_process->terminate_all();
    m_pump->close(kClosedText);
    // Only one retry after 100 ms; a second failure is left as it is.
    if (!m_profile.remove()) {
        // A helper may still have been writing when it was killed.
        QThread::msleep(100);
        m_profile.remove();
    }
}

// E.g. a reason "it ended before it was ready." and a tail ending "\nERROR: bad flag\n" give
// "Chromium could not be started: it ended before it was ready. Its last output was: ERROR: bad
// flag".
void BrowserRuntime::fail_launch(const QString& reason) const {
    QString text = QString("%1 could not be started: %2").arg(name(), reason);
    // Output is added only once the process has ended, when the tail holds its final lines.
    if (!m_process->is_running()) {
        const QStringList lines = m_process->output_tail().trimmed().split('\n');
        // Splitting an empty tail yields one empty string, which this check skips; the line is cut
        // to 300 characters.
        if (!lines.isEmpty() && !lines.last().isEmpty())
            text += QString(" Its last output was: %1").arg(lines.last().trimmed().left(300));
    }
    throw LaunchError(text);
}

void BrowserRuntime::run_start_up(const std::function<void()>& steps) {
    try {
        steps();
    } catch (const BrowserClosedError&) {
        // A pump closed by abort carries kAbortedText and is rethrown unchanged, so a stop request
        // is not reported as a failed launch.
        if (m_pump->closed_text() == kAbortedText) throw;
        fail_launch("it ended before it was ready.");
    } catch (const TimeoutError&) {
        fail_launch(QString("it did not answer within %1.")
                        .arg(duration_text(m_options.launch_timeout_ms)));
    }
}

}  // namespace quorvik::browser
