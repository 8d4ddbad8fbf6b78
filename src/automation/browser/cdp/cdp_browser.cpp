/*
 * Drives a Chromium browser over the DevTools protocol. CdpBrowser starts the process and connects
 * either through a pipe pair or through the WebSocket address the browser writes into its profile,
 * then hands out pages, each attached to one target through a flat session. The browser and its
 * pages share one CdpCore, whose connection passes every incoming event to CdpCore::dispatch.
 * Target lifecycle events are handled there, and session events go to the page registered under
 * that session id. Pages record requests and load events, which lets goto_url and the idle waits
 * see when loading ends. Every page call first checks that the pump, the page and its session are
 * still open.
 */
#include "automation/browser/cdp/cdp_browser.h"

#include <QProcessEnvironment>
#include <algorithm>

#include "automation/browser/actionability.h"
#include "automation/browser/cdp/pipe_transport.h"
#include "automation/browser/error_texts.h"

namespace quorvik::browser::cdp {

namespace {

// Deadline for short page calls: inserting text, key events, blur, reading the URL and closing a
// tab.
constexpr int kShortCallMs = 10000;
// Grace passed to runtime.shutdown after Browser.close has been posted.
constexpr int kCloseGraceMs = 5000;
// Upper bound on waiting for the start-up tab's announcement when Target.getTargets lists no page.
constexpr int kStartUpTabWaitMs = 10000;

}  // namespace

// Target lifecycle events are handled here whatever their session. Every other event goes to the
// page registered under session_id. Events with no session, or for an unregistered session, are
// dropped.
void CdpCore::dispatch(const std::string& method, const Json& params,
                       const std::string& session_id) {
    if (method == "Target.targetCreated") {
        const Json info = params.value("targetInfo", Json::object());
        // Only the first page target is kept, so tabs announced later cannot overwrite the
        // start-up tab that start() may be waiting for.
        if (first_page_target.empty() && info.value("type", std::string()) == "page")
            first_page_target = info.value("targetId", std::string());
        return;
    }
    if (method == "Target.targetDestroyed" || method == "Target.targetCrashed") {
        const std::string target = params.value("targetId", std::string());
        // Every registered session attached to the destroyed or crashed target is marked gone, so
        // that page's pending and later calls fail instead of running to their deadline.
        for (auto& [session, weak] : pages) {
            if (auto page = weak.lock(); page && page->target_id() == target)
                connection->mark_session_gone(session);
        }
        return;
    }
    if (session_id.empty()) return;
    const auto it = pages.find(session_id);
    if (it == pages.end()) return;
    if (auto page = it->second.lock()) {
        page->on_event(method, params);
    } else {
        // The owner released the page; its weak entry is pruned on the first event that arrives
        // for it afterwards.
        pages.erase(it);
    }
}

// ---------------------------------------------------------------------------

std::unique_ptr<CdpBrowser> CdpBrowser::launch(const LaunchOptions& options) {
    // The browser is built through the private constructor. If start throws, the unique_ptr
    // destroys the half-started browser, and its destructor runs close().
    std::unique_ptr<CdpBrowser> browser(new CdpBrowser(options.kind));
    browser->start(options);
    return browser;
}

void CdpBrowser::start(const LaunchOptions& options) {
    const QString executable = find_browser_executable(options.kind, options.search_paths);
    m_core = std::make_shared<CdpCore>();
    m_core->runtime = std::make_unique<BrowserRuntime>(options);
    BrowserRuntime& runtime = *m_core->runtime;
    Pump& pump = runtime.pump();
    pump.throw_if_closed();  // stopped before it started

    // One deadline covers the whole start-up: process start, port discovery, the connection and
    // the first protocol replies.
    const QDeadlineTimer deadline(options.launch_timeout_ms);
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<Transport> transport;
    runtime.run_start_up([&] {
        if (!options.use_debugging_port) {
            auto pipe = std::make_unique<PipeTransport>();
            // In pipe mode the child gets the two pipe ends as its fds 3 and 4, and the flag tells
            // the browser to speak DevTools over them.
            runtime.process().start(
                executable,
                chromium_arguments(options, runtime.profile_dir(), "--remote-debugging-pipe",
                                   running_as_root()),
                env, pipe->child_fd3(), pipe->child_fd4());
            pipe->close_child_ends();
            transport = std::move(pipe);
        } else {
            runtime.process().start(
                executable,
                chromium_arguments(options, runtime.profile_dir(), "--remote-debugging-port=0",
                                   running_as_root()),
                env);
            // The browser writes its port and path once it listens.
            std::optional<QUrl> url;
            // Polls every 20 ms until the file holds a valid port and path. Once the shared launch
            // deadline has expired, fail_launch is called.
            while (!(url = read_devtools_active_port(runtime.profile_dir()))) {
                if (deadline.hasExpired())
                    runtime.fail_launch("it did not open its debugging port.");
                pump.sleep(20);
            }
            auto socket = std::make_unique<WebSocketTransport>();
            if (!socket->connect_to(*url, pump, deadline)) {
                runtime.fail_launch(
                    QString("its debugging port did not answer (%1).").arg(socket->error_text()));
            }
            transport = std::move(socket);
        }
        // The connection takes ownership of the transport. The handler captures a raw pointer to
        // the core, which itself owns this connection.
        m_core->connection = std::make_unique<CdpConnection>(std::move(transport), pump);
        CdpCore* core = m_core.get();
        m_core->connection->set_event_handler(
            [core](const std::string& method, const Json& params, const std::string& session) {
                core->dispatch(method, params, session);
            });

        CdpConnection& c = *m_core->connection;
        // The first reply means the browser is ready.
        c.call("Browser.getVersion", Json::object(), {}, deadline);
        // Both requests go out before either reply is awaited. Discovery must be on, or the
        // Target.targetCreated events that dispatch relies on would not arrive.
        const int discover = c.send("Target.setDiscoverTargets", {{"discover", true}});
        const int targets = c.send("Target.getTargets");
        c.wait_reply(discover, deadline);
        for (const Json& info :
             c.wait_reply(targets, deadline).value("targetInfos", Json::array())) {
            // Newer builds also list browser_ui targets; the start-up tab is a page.
            if (info.value("type", std::string()) == "page") {
                // The start-up tab is reused by the first new_page() rather than left open beside
                // a second tab.
                m_spare_target = info.value("targetId", std::string());
                break;
            }
        }
        if (m_spare_target.empty()) {
            // On a slow machine the pipe answers before the first window
            // exists, and a new tab is then refused ("Failed to open a new
            // tab"); the start-up tab is announced once it is there.
            const QDeadlineTimer tab_deadline(
                deadline.isForever()
                    ? kStartUpTabWaitMs
                    : std::min<qint64>(deadline.remainingTime(), kStartUpTabWaitMs));
            // The wait is the smaller of the launch deadline's remaining time and
            // kStartUpTabWaitMs: 3000 ms left gives 3000 ms, and an endless deadline gives 10000
            // ms. If the wait returns with nothing announced, m_spare_target stays empty and
            // new_page() creates a tab instead.
            pump.wait_until([core] { return !core->first_page_target.empty(); }, tab_deadline);
            m_spare_target = core->first_page_target;
        }
    });
}

// The browser closes first; then the handler is cleared, so no later event reaches dispatch
// through this browser's core pointer.
CdpBrowser::~CdpBrowser() {
    close();
    if (m_core && m_core->connection) m_core->connection->set_event_handler(nullptr);
}

// Uses the spare start-up tab once, afterwards creating an about:blank target, then attaches to it
// with a flat session. The target and session ids are read from the replies.
std::shared_ptr<Page> CdpBrowser::new_page() {
    if (m_closed) throw BrowserClosedError(kClosedText);
    Pump& pump = m_core->runtime->pump();
    pump.throw_if_closed();
    CdpConnection& c = *m_core->connection;
    const QDeadlineTimer deadline(kDefaultNavigationTimeoutMs);
    std::string target = std::exchange(m_spare_target, std::string());
    if (target.empty()) {
        target = c.call("Target.createTarget", {{"url", "about:blank"}}, {}, deadline)
                     .value("targetId", std::string());
    }
    const std::string session =
        c.call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, {}, deadline)
            .value("sessionId", std::string());
    auto page = std::make_shared<CdpPage>(m_core, target, session);
    // The page is registered before init(), because enabling Page and Network starts events that
    // dispatch routes by this session id.
    m_core->pages[session] = page;
    page->init(deadline);
    return page;
}

// Runs once, guarded by m_closed. Browser.close is posted only while the transport and the pump
// still work. The runtime then gets kCloseGraceMs to shut down before the transport is closed.
void CdpBrowser::close() {
    if (m_closed || !m_core) return;
    m_closed = true;
    BrowserRuntime& runtime = *m_core->runtime;
    if (m_core->connection && m_core->connection->transport().is_open() &&
        !runtime.pump().is_closed()) {
        m_core->connection->post("Browser.close");
    }
    runtime.shutdown(kCloseGraceMs);
    if (m_core->connection) m_core->connection->transport().close();
}

bool CdpBrowser::is_closed() const {
    return m_closed || !m_core || m_core->runtime->pump().is_closed();
}

void CdpBrowser::abort() {
    if (m_core) m_core->runtime->abort();
}

qint64 CdpBrowser::process_id() const {
    return m_core ? m_core->runtime->running_pid() : 0;
}

// ---------------------------------------------------------------------------

CdpPage::CdpPage(std::shared_ptr<CdpCore> core, std::string target_id, std::string session_id)
    : m_core(std::move(core)),
      m_connection(*m_core->connection),
      m_pump(m_core->runtime->pump()),
      m_target_id(std::move(target_id)),
      m_session_id(std::move(session_id)) {}

// Sends the four enable commands and the frame-tree request back to back, then waits for each
// reply in order. The root frame's id becomes m_main_frame, which load and navigation events are
// compared against.
void CdpPage::init(const QDeadlineTimer& deadline) {
    const int ids[] = {
        m_connection.send("Page.enable", Json::object(), m_session_id),
        m_connection.send("Network.enable", Json::object(), m_session_id),
        m_connection.send("Page.setLifecycleEventsEnabled", {{"enabled", true}}, m_session_id),
        // The page behaves as focused even when another window is in front.
        m_connection.send("Emulation.setFocusEmulationEnabled", {{"enabled", true}}, m_session_id),
    };
    const int tree = m_connection.send("Page.getFrameTree", Json::object(), m_session_id);
    try {
        for (int id : ids) m_connection.wait_reply(id, deadline);
        const Json frames = m_connection.wait_reply(tree, deadline);
        m_main_frame = frames.value("frameTree", Json::object())
                           .value("frame", Json::object())
                           .value("id", std::string());
    } catch (...) {
        // On any failure every id is discarded, so replies that arrive later are dropped; the
        // error is then rethrown.
        for (int id : ids) m_connection.discard(id);
        m_connection.discard(tree);
        throw;
    }
}

// Raises when the pump has closed, when close() has run, or when a detach, destroy or crash event
// has marked the session gone.
void CdpPage::check_open() const {
    m_pump.throw_if_closed();
    if (m_closed || m_connection.is_session_gone(m_session_id))
        throw BrowserClosedError(kClosedText);
}

bool CdpPage::is_closed() const {
    return m_closed || m_pump.is_closed() || m_connection.is_session_gone(m_session_id);
}

Json CdpPage::call(const std::string& method, const Json& params, const QDeadlineTimer& deadline) {
    check_open();
    return m_connection.call(method, params, m_session_id, deadline);
}

// Keeps m_requests and m_idle in step. Each tracked request start is matched by an end, either
// reported by the browser or inferred from a main-frame navigation or a frame detach.
void CdpPage::on_event(const std::string& method, const Json& params) {
    if (method == "Network.requestWillBeSent") {
        const std::string id = params.value("requestId", std::string());
        // Requests the tracker classifies as favicons are never tracked, so they cannot hold off
        // network idle.
        if (NetworkIdleTracker::is_favicon(
                params.value("request", Json::object()).value("url", std::string())))
            return;
        m_requests[id] = Request{params.value("frameId", std::string()),
                                 params.value("loaderId", std::string())};
        m_idle.request_started(id);
    } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
        const std::string id = params.value("requestId", std::string());
        m_requests.erase(id);
        m_idle.request_ended(id);
    } else if (method == "Page.lifecycleEvent") {
        // Only the main frame's load events count. Each loader id is remembered, so goto_url can
        // still see a load that arrived before Page.navigate replied.
        if (params.value("name", std::string()) != "load") return;
        if (params.value("frameId", std::string()) != m_main_frame) return;
        const std::string loader = params.value("loaderId", std::string());
        m_loaded_loaders.insert(loader);
        if (loader == m_expected_loader) m_idle.load_fired();
    } else if (method == "Page.frameNavigated") {
        const Json frame = params.value("frame", Json::object());
        // Child frames carry parentId; only main-frame navigations update m_main_frame and end
        // requests.
        if (frame.contains("parentId")) return;
        m_main_frame = frame.value("id", m_main_frame);
        // Requests of the document that was replaced never report an end.
        const std::string loader = frame.value("loaderId", std::string());
        // For example, a main-frame request with loader A is ended when the frame navigates to
        // loader B. Requests with an empty loader id are kept.
        end_requests([&](const Request& r) {
            return r.frame_id == m_main_frame && !r.loader_id.empty() && r.loader_id != loader;
        });
    } else if (method == "Page.frameDetached") {
        const std::string frame = params.value("frameId", std::string());
        // Every request of the detached frame is counted as ended.
        end_requests([&](const Request& r) { return r.frame_id == frame; });
    }
}

// Erases each request the predicate picks and reports its end to the tracker. erase returns the
// next iterator, so removing entries during the walk stays valid.
void CdpPage::end_requests(const std::function<bool(const Request&)>& which) {
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (which(it->second)) {
            m_idle.request_ended(it->first);
            it = m_requests.erase(it);
        } else {
            ++it;
        }
    }
}

void CdpPage::goto_url(const QString& url, WaitUntil wait, int timeout_ms) {
    check_open();
    // A negative timeout is clamped to 0, which gives a deadline that has already expired.
    const QDeadlineTimer deadline(std::max(0, timeout_ms), Qt::PreciseTimer);
    // Tracking restarts for this navigation, so requests and loads of the previous document do not
    // count toward it.
    m_idle.reset();
    m_requests.clear();
    m_loaded_loaders.clear();
    m_expected_loader.clear();

    Json result;
    // A timeout becomes the navigation timeout text, and a closed browser passes through
    // unchanged. Any other protocol error becomes a NavigationError naming the URL.
    try {
        result = call("Page.navigate", {{"url", url.toStdString()}}, deadline);
    } catch (const TimeoutError&) {
        throw NavigationError(navigation_timeout_text(url, timeout_ms));
    } catch (const BrowserClosedError&) {
        throw;
    } catch (const BrowserError& e) {
        throw NavigationError(QString("Could not open %1: %2").arg(url, e.text()));
    }
    // A navigation the browser refuses comes back as a successful reply carrying errorText.
    const std::string error = result.value("errorText", std::string());
    if (!error.empty())
        throw NavigationError(QString("Could not open %1: %2.").arg(url, qs(error)));
    const std::string loader = result.value("loaderId", std::string());
    if (loader.empty()) return;  // same document: nothing loads

    m_expected_loader = loader;
    // Covers a load of this loader that arrived before the Page.navigate reply.
    if (m_loaded_loaders.count(loader)) m_idle.load_fired();
    // Waits until the expected load fires or the page closes. check_open then raises for a closed
    // page, before the timeout check runs.
    m_pump.wait_until([&] { return m_idle.loaded() || is_closed(); }, deadline);
    check_open();
    if (!m_idle.loaded()) throw NavigationError(navigation_timeout_text(url, timeout_ms));
    // The network-idle wait reuses the same deadline, so the whole call stays within timeout_ms.
    if (wait == WaitUntil::NetworkIdle) wait_for_network_idle(deadline);
}

void CdpPage::wait_for_idle(int timeout_ms) {
    check_open();
    wait_for_network_idle(QDeadlineTimer(std::max(0, timeout_ms), Qt::PreciseTimer));
}

void CdpPage::wait_for_network_idle(const QDeadlineTimer& deadline) {
    browser::wait_for_network_idle(
        m_idle, m_pump, deadline, [this] { return is_closed(); }, [this] { check_open(); });
}

// With awaitPromise a returned promise is awaited, and with returnByValue the result comes back as
// JSON.
Json CdpPage::evaluate_value(const QString& expression, const QDeadlineTimer& deadline) {
    const Json reply = call(
        "Runtime.evaluate",
        {{"expression", expression.toStdString()}, {"returnByValue", true}, {"awaitPromise", true}},
        deadline);
    // The exception's description is preferred, then the details' text, then the fixed 'script
    // error'.
    if (const auto ex = reply.find("exceptionDetails"); ex != reply.end()) {
        std::string text =
            ex->value("exception", Json::object()).value("description", std::string());
        if (text.empty()) text = ex->value("text", std::string("script error"));
        throw BrowserError(QString("The page's script failed: %1").arg(qs(text)));
    }
    // A result without a value field, such as undefined, gives a null Json.
    return reply.value("result", Json::object()).value("value", Json());
}

Json CdpPage::run_script(const QString& selector, int nth, const QString& mode, const QString& text,
                         const QDeadlineTimer& deadline) {
    const Json value =
        evaluate_value(actionability::script_call(selector, nth, mode, text), deadline);
    // The actionability script answers with a JSON text inside a string. Any other value, or text
    // that does not parse to an object, is reported as no answer.
    if (!value.is_string()) throw BrowserError("The page returned no answer to a query.");
    // With exceptions off, parse returns a discarded value on bad input, which the is_object check
    // rejects.
    const Json parsed = Json::parse(value.get<std::string>(), nullptr, false);
    if (!parsed.is_object()) throw BrowserError("The page returned no answer to a query.");
    return parsed;
}

int CdpPage::count(const QString& selector) {
    return actionability::count(selector, [&](const QString& mode, const QDeadlineTimer& d) {
        return run_script(selector, 0, mode, {}, d);
    });
}

std::vector<ElementInfo> CdpPage::query_all(const QString& selector) {
    return actionability::query_all(selector, [&](const QString& mode, const QDeadlineTimer& d) {
        return run_script(selector, 0, mode, {}, d);
    });
}

// actionability::fill gets two callbacks: one runs the page script for this selector, nth and
// text, and the other types a value through Input events.
QString CdpPage::fill(const QString& selector, const QString& text, int timeout_ms, int nth) {
    check_open();
    return actionability::fill(
        m_pump, selector, text, timeout_ms,
        [&](const QString& mode, const QDeadlineTimer& d) {
            return run_script(selector, nth, mode, text, d);
        },
        [&](const QString& value, bool multiline) {
            const QDeadlineTimer d(kShortCallMs);
            // Carriage returns are always removed, and newlines too unless the field is multiline.
            // So 'a\r\nb' becomes 'a\nb' in a multiline field and 'ab' in a single-line one.
            QString insert = value;
            insert.remove('\r');
            if (!multiline) insert.remove('\n');
            if (!insert.isEmpty()) {
                call("Input.insertText", {{"text", insert.toStdString()}}, d);
                return;
            }
            // Nothing to insert: delete the selection, as a user would.
            for (const char* type : {"keyDown", "keyUp"}) {
                call("Input.dispatchKeyEvent",
                     {{"type", type},
                      {"key", "Delete"},
                      {"code", "Delete"},
                      {"windowsVirtualKeyCode", 46}},
                     d);
            }
        });
}

void CdpPage::blur() {
    // Runs the actionability script in blur mode with an empty selector.
    run_script({}, 0, "blur", {}, QDeadlineTimer(kShortCallMs));
}

QString CdpPage::url() {
    const Json value = evaluate_value("location.href", QDeadlineTimer(kShortCallMs));
    // A non-string result gives an empty QString.
    return value.is_string() ? qs(value.get<std::string>()) : QString();
}

Json CdpPage::evaluate(const QString& expression) {
    return evaluate_value(expression, QDeadlineTimer(kDefaultNavigationTimeoutMs));
}

void CdpPage::close() {
    // A page that is already closed or gone is only marked closed; nothing is sent.
    if (is_closed()) {
        m_closed = true;
        return;
    }
    try {
        // Goes on the browser-level connection without the session id, because Target.closeTarget
        // addresses the target by its id.
        m_connection.call("Target.closeTarget", {{"targetId", m_target_id}}, {},
                          QDeadlineTimer(kShortCallMs));
    } catch (const BrowserError&) {
        // Gone already, or the browser went with it.
    }
    // Marked closed even when the close call failed.
    m_closed = true;
}

}  // namespace quorvik::browser::cdp
