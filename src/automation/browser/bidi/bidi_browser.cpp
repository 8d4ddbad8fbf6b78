/*
 * Drives Firefox through WebDriver BiDi. start() writes the profile's prefs, launches the process,
 * reads the WebSocket address from its output, opens a session, subscribes to events and keeps one
 * new tab as the spare for the first new_page(). The browser and its pages share a BidiCore. The
 * connection hands every event to BidiCore::dispatch, which finds the event's top-level tab and
 * passes it to that tab's BidiPage through a weak pointer. Pages send their commands over the same
 * connection and wait on the same pump. A page's waits end early once dispatch marks its tab gone.
 */
#include "automation/browser/bidi/bidi_browser.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "automation/browser/actionability.h"
#include "automation/browser/error_texts.h"

namespace quorvik::browser::bidi {

namespace {

// Deadline for quick commands such as closing a tab or blurring, and the base of the typing
// deadline in type_text().
constexpr int kShortCallMs = 10000;
constexpr int kCloseGraceMs = 5000;

// The events start() subscribes to: the network ones feed each page's idle tracker, and the
// context ones maintain BidiCore::parents and the gone flags.
const char* const kEvents[] = {
    "network.beforeRequestSent",      "network.responseCompleted",        "network.fetchError",
    "browsingContext.contextCreated", "browsingContext.contextDestroyed",
};

// The first line of an error, without the stack trace Firefox appends.
QString first_line(const QString& text) {
    // section() keeps the text before the first newline; a text without a newline is kept whole,
    // then trimmed.
    return text.section('\n', 0, 0).trimmed();
}

}  // namespace

// Follows parent links upward for at most 64 steps, so even a cyclic parents map ends. With
// parents {"f2"->"f1", "f1"->"t"}, top_of("f2") returns "t" after two steps; a context with no
// entry, known or not, returns itself.
std::string BidiCore::top_of(std::string context) const {
    for (int depth = 0; depth < 64; ++depth) {
        const auto it = parents.find(context);
        if (it == parents.end()) break;
        context = it->second;
    }
    return context;
}

void BidiCore::dispatch(const std::string& method, const Json& params) {
    // Events without a context get an empty string, which has no parent and matches no page, so
    // they are dropped below.
    const std::string context = params.value("context", std::string());
    if (method == "browsingContext.contextCreated") {
        const Json parent = params.value("parent", Json());
        // Only child frames carry a string parent, so top-level tabs never enter parents and
        // top_of() stops at them.
        if (parent.is_string()) parents[context] = parent.get<std::string>();
        return;
    }
    // top is found before a destroyed context's link is erased, so a destroyed frame still
    // resolves to its tab.
    const std::string top = top_of(context);
    if (method == "browsingContext.contextDestroyed") parents.erase(context);
    const auto it = pages.find(top);
    if (it == pages.end()) return;
    if (auto page = it->second.lock()) {
        // Only the destruction of the tab itself marks the page gone; a destroyed child frame
        // reaches on_event(), which ignores it because it has no request id.
        if (method == "browsingContext.contextDestroyed" && context == top) {
            page->mark_gone();
        } else {
            page->on_event(method, params);
        }
    } else {
        // A page the caller has released is pruned here, the first time an event arrives for it.
        pages.erase(it);
    }
}

// ---------------------------------------------------------------------------

std::unique_ptr<BidiBrowser> BidiBrowser::launch(const LaunchOptions& options) {
    // The constructor is private, so this is the only way in; if start() throws, the unique_ptr
    // destroys the half-built browser and its destructor runs close().
    std::unique_ptr<BidiBrowser> browser(new BidiBrowser());
    browser->start(options);
    return browser;
}

void BidiBrowser::start(const LaunchOptions& options) {
    const QString executable = find_browser_executable(BrowserKind::Firefox, options.search_paths);
    m_core = std::make_shared<BidiCore>();
    m_core->runtime = std::make_unique<BrowserRuntime>(options);
    BrowserRuntime& runtime = *m_core->runtime;
    Pump& pump = runtime.pump();
    pump.throw_if_closed();  // stopped before it started

    // user.js is written into the profile before the process starts, so Firefox reads these prefs
    // at start-up; a failed open or write goes to fail_launch().
    QFile prefs(runtime.profile_dir() + "/user.js");
    if (!prefs.open(QIODevice::WriteOnly) ||
        prefs.write(firefox_user_prefs(options.isolate_network)) < 0) {
        runtime.fail_launch("its profile could not be written.");
    }
    prefs.close();

    // The child inherits the caller's environment, plus the variables inserted here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MOZ_CRASHREPORTER_DISABLE", "1");
    // Without it, release builds ignore services.settings.server.
    if (options.isolate_network) env.insert("MOZ_REMOTE_SETTINGS_DEVTOOLS", "1");

    // Firefox announces its WebSocket on its output.
    QString endpoint;
    // Output arrives in chunks that may split the announcement line, so chunks are appended and
    // the whole buffer is searched each time.
    QByteArray seen;
    // A local context object for the connection below: disconnecting by this receiver removes only
    // this lambda, and its destruction at the end of start() drops the connection anyway.
    QObject listener;
    QObject::connect(&runtime.process(), &BrowserProcess::output, &listener,
                     [&](const QByteArray& chunk) {
                         seen += chunk;
                         const QRegularExpression re("WebDriver BiDi listening on (ws://[^\\s]+)");
                         const auto match = re.match(QString::fromLocal8Bit(seen));
                         if (match.hasMatch()) endpoint = match.captured(1);
                         // Bounds the buffer while keeping a tail in which a split line can still
                         // complete: 70000 bytes of output shrink to the last 4096.
                         if (seen.size() > 65536) seen = seen.right(4096);
                         // Wakes the wait_until() below so that it re-checks endpoint.
                         pump.notify();
                     });

    // One deadline for every start-up step, so launch_timeout_ms bounds the whole start and not
    // each step separately.
    const QDeadlineTimer deadline(options.launch_timeout_ms);
    runtime.run_start_up([&] {
        runtime.process().start(executable, firefox_arguments(options, runtime.profile_dir()), env);
        pump.wait_until([&] { return !endpoint.isEmpty(); }, deadline);
        // wait_until() also returns at the deadline, so an empty endpoint here means the
        // announcement never came.
        if (endpoint.isEmpty()) runtime.fail_launch("it did not open its WebDriver BiDi port.");
        QObject::disconnect(&runtime.process(), nullptr, &listener, nullptr);

        auto socket = std::make_unique<WebSocketTransport>();
        if (!socket->connect_to(QUrl(endpoint + "/session"), pump, deadline)) {
            runtime.fail_launch(
                QString("its WebDriver BiDi port did not answer (%1).").arg(socket->error_text()));
        }
        m_core->connection = std::make_unique<BidiConnection>(std::move(socket), pump);
        // The connection lives inside the core, so the raw core pointer captured by its handler
        // stays valid for as long as the handler can run.
        BidiCore* core = m_core.get();
        m_core->connection->set_event_handler(
            [core](const std::string& method, const Json& params) {
                core->dispatch(method, params);
            });

        BidiConnection& c = *m_core->connection;
        // Asks that user prompts be left alone rather than handled automatically by the remote
        // end.
        c.call("session.new",
               {{"capabilities",
                 {{"alwaysMatch", {{"unhandledPromptBehavior", {{"default", "ignore"}}}}}}}},
               deadline);
        Json events = Json::array();
        for (const char* e : kEvents) events.push_back(e);
        // All three commands go out before any reply is awaited, so their round trips overlap;
        // each reply is then collected by its id.
        const int subscribe = c.send("session.subscribe", {{"events", events}});
        // maxDepth 0 lists only top-level contexts, which are the tabs to close below.
        const int tree = c.send("browsingContext.getTree", {{"maxDepth", 0}});
        // A fresh tab of our own: the start-up tab keeps the keyboard in the
        // address bar, and its page would never see focus or change events.
        const int create =
            c.send("browsingContext.create", {{"type", "tab"}, {"background", false}});
        c.wait_reply(subscribe, deadline);
        const Json contexts = c.wait_reply(tree, deadline).value("contexts", Json::array());
        // A reply without a context leaves the spare empty, and new_page() then creates a tab
        // itself.
        m_spare_context = c.wait_reply(create, deadline).value("context", std::string());
        // Closes every other top-level tab, the start-up tab included; post() does not wait for
        // the replies.
        for (const Json& context : contexts) {
            const std::string id = context.value("context", std::string());
            if (!id.empty() && id != m_spare_context)
                c.post("browsingContext.close", {{"context", id}});
        }
        // Maximised like the Chromium family. Without a window manager the
        // request never completes, so nobody waits for it.
        if (options.headless) return;
        // Closed and timeout errors are rethrown so that they end the launch; only other
        // BrowserErrors are swallowed. The derived types must be caught before BrowserError, or it
        // would swallow them too.
        try {
            const Json windows = c.call("browser.getClientWindows", Json::object(), deadline)
                                     .value("clientWindows", Json::array());
            for (const Json& window : windows) {
                c.post("browser.setClientWindowState",
                       {{"clientWindow", window.value("clientWindow", std::string())},
                        {"state", "maximized"}});
            }
        } catch (const BrowserClosedError&) {
            throw;
        } catch (const TimeoutError&) {
            throw;
        } catch (const BrowserError&) {
            // A Firefox without window commands keeps its own size.
        }
    });
}

// Pages hold the core and may outlive the browser; clearing the handler stops later events from
// reaching dispatch().
BidiBrowser::~BidiBrowser() {
    close();
    if (m_core && m_core->connection) m_core->connection->set_event_handler(nullptr);
}

// The first call takes the spare tab and std::exchange empties it, so every later call creates a
// tab with the default navigation deadline.
std::shared_ptr<Page> BidiBrowser::new_page() {
    if (m_closed) throw BrowserClosedError(kClosedText);
    m_core->runtime->pump().throw_if_closed();
    std::string context = std::exchange(m_spare_context, std::string());
    if (context.empty()) {
        context = m_core->connection
                      ->call("browsingContext.create", {{"type", "tab"}, {"background", false}},
                             QDeadlineTimer(kDefaultNavigationTimeoutMs))
                      .value("context", std::string());
    }
    auto page = std::make_shared<BidiPage>(m_core, context);
    // Registers a weak pointer under the tab's context, so dispatch() can route events to the page
    // while only the caller owns it.
    m_core->pages[context] = page;
    return page;
}

void BidiBrowser::close() {
    // m_closed is set first, so a second call, or one after a failed start without a core, returns
    // at once.
    if (m_closed || !m_core) return;
    m_closed = true;
    BrowserRuntime& runtime = *m_core->runtime;
    // The polite browser.close is only tried while the socket is open and the pump is still
    // running; it gets at most 2 s.
    if (m_core->connection && m_core->connection->transport().is_open() &&
        !runtime.pump().is_closed()) {
        try {
            m_core->connection->call("browser.close", Json::object(), QDeadlineTimer(2000));
        } catch (const BrowserError&) {
            // It is going anyway; what remains is killed below.
        }
    }
    // Closing the socket alone would leave Firefox running.
    runtime.shutdown(kCloseGraceMs);
    // The socket is closed only after shutdown() has dealt with the process.
    if (m_core->connection) m_core->connection->transport().close();
}

bool BidiBrowser::is_closed() const {
    // Also true when the pump is closed, for instance after abort() or once the browser has died.
    return m_closed || !m_core || m_core->runtime->pump().is_closed();
}

void BidiBrowser::abort() {
    if (m_core) m_core->runtime->abort();
}

qint64 BidiBrowser::process_id() const {
    // Without a core there is no process, so 0.
    return m_core ? m_core->runtime->running_pid() : 0;
}

// ---------------------------------------------------------------------------

BidiPage::BidiPage(std::shared_ptr<BidiCore> core, std::string context)
    : m_core(std::move(core)),
      m_connection(*m_core->connection),
      m_pump(m_core->runtime->pump()),
      m_context(std::move(context)) {}

void BidiPage::mark_gone() {
    m_gone = true;
    // Wakes any wait in progress so that its gone() check sees the flag.
    m_pump.notify();
}

bool BidiPage::is_closed() const {
    return m_closed || m_gone || m_pump.is_closed();
}

void BidiPage::check_open() const {
    // The pump's own error is raised first, so an aborted run reports that and not a closed
    // window.
    m_pump.throw_if_closed();
    if (m_closed || m_gone) throw BrowserClosedError(kClosedText);
}

Json BidiPage::call(const std::string& method, const Json& params, const QDeadlineTimer& deadline) {
    check_open();
    // The gone() predicate ends the wait when the tab is destroyed while the command is pending.
    return m_connection.call(method, params, deadline, [this] { return m_gone; });
}

void BidiPage::on_event(const std::string& method, const Json& params) {
    const Json request = params.value("request", Json::object());
    const std::string id = request.value("request", std::string());
    // Events are paired by request id; an event without one, such as contextDestroyed, is ignored.
    if (id.empty()) return;
    if (method == "network.beforeRequestSent") {
        // Favicon requests are never started in the tracker, so their ends do not change it.
        if (!NetworkIdleTracker::is_favicon(request.value("url", std::string())))
            m_idle.request_started(id);
    } else if (method == "network.responseCompleted" || method == "network.fetchError") {
        m_idle.request_ended(id);
    }
}

void BidiPage::goto_url(const QString& url, WaitUntil wait, int timeout_ms) {
    check_open();
    // A negative timeout is clamped to 0. The same deadline covers both the load and the
    // network-idle wait that follows, so idle gets only the time left.
    const QDeadlineTimer deadline(std::max(0, timeout_ms), Qt::PreciseTimer);
    // Cleared before navigating, so requests of the previous document do not hold up idle.
    m_idle.reset();
    try {
        call("browsingContext.navigate",
             {{"context", m_context}, {"url", url.toStdString()}, {"wait", "complete"}}, deadline);
    } catch (const TimeoutError&) {
        // A load that misses the deadline is reported as a navigation failure, with the URL and
        // timeout in the text.
        throw NavigationError(navigation_timeout_text(url, timeout_ms));
    } catch (const BrowserClosedError&) {
        throw;
    } catch (const BrowserError& e) {
        QString reason = first_line(e.text());
        // "The browser refused browsingContext.navigate: unknown error: Error:
        // NS_ERROR_CONNECTION_REFUSED": only the last part says anything.
        reason.remove(QRegularExpression("^The browser refused browsingContext\\.navigate: "));
        reason.remove(QRegularExpression("^(unknown error: )?(Error: )?"));
        if (!reason.endsWith('.')) reason += '.';
        throw NavigationError(QString("Could not open %1: %2").arg(url, reason));
    }
    // Reached only once navigate has replied after the load, with wait "complete".
    m_idle.load_fired();
    if (wait == WaitUntil::NetworkIdle) wait_for_network_idle(deadline);
}

void BidiPage::wait_for_idle(int timeout_ms) {
    check_open();
    wait_for_network_idle(QDeadlineTimer(std::max(0, timeout_ms), Qt::PreciseTimer));
}

void BidiPage::wait_for_network_idle(const QDeadlineTimer& deadline) {
    browser::wait_for_network_idle(
        m_idle, m_pump, deadline, [this] { return m_gone; }, [this] { check_open(); });
}

std::string BidiPage::call_function(const QString& function, const Json& arguments,
                                    const QDeadlineTimer& deadline) {
    // awaitPromise makes async functions resolve before the reply; resultOwnership "none" asks the
    // browser to keep no handle to the result.
    const Json reply = call("script.callFunction",
                            {{"functionDeclaration", function.toStdString()},
                             {"awaitPromise", true},
                             {"target", {{"context", m_context}}},
                             {"arguments", arguments},
                             {"resultOwnership", "none"}},
                            deadline);
    if (reply.value("type", std::string()) == "exception") {
        const Json details = reply.value("exceptionDetails", Json::object());
        throw BrowserError(QString("The page's script failed: %1")
                               .arg(qs(details.value("text", std::string("script error")))));
    }
    const Json result = reply.value("result", Json::object());
    // Any result that is not a string becomes the text "null", so callers that parse it get JSON
    // null.
    if (result.value("type", std::string()) != "string") return "null";
    return result.value("value", std::string("null"));
}

Json BidiPage::run_script(const QString& selector, int nth, const QString& mode,
                          const QString& text, const QDeadlineTimer& deadline) {
    // The four positional arguments of actionability::kScript, as BiDi typed values: selector,
    // nth, mode and text.
    const Json arguments = Json::array({
        {{"type", "string"}, {"value", selector.toStdString()}},
        {{"type", "number"}, {"value", nth}},
        {{"type", "string"}, {"value", mode.toStdString()}},
        {{"type", "string"}, {"value", text.toStdString()}},
    });
    // Parsing with exceptions off yields a discarded value for bad text, which the object check
    // turns into BrowserError.
    const Json parsed =
        Json::parse(call_function(QString::fromUtf8(actionability::kScript), arguments, deadline),
                    nullptr, false);
    if (!parsed.is_object()) throw BrowserError("The page returned no answer to a query.");
    return parsed;
}

int BidiPage::count(const QString& selector) {
    // Counting needs no match index or text, so nth is 0 and text is empty.
    return actionability::count(selector, [&](const QString& mode, const QDeadlineTimer& d) {
        return run_script(selector, 0, mode, {}, d);
    });
}

std::vector<ElementInfo> BidiPage::query_all(const QString& selector) {
    return actionability::query_all(selector, [&](const QString& mode, const QDeadlineTimer& d) {
        return run_script(selector, 0, mode, {}, d);
    });
}

void BidiPage::type_text(const QString& text, bool multiline) {
    // Key presses, one per character, are what gives the page trusted
    // keydown, input and keyup events.
    Json keys = Json::array();
    auto press = [&keys](const std::string& key) {
        keys.push_back({{"type", "keyDown"}, {"value", key}});
        keys.push_back({{"type", "keyUp"}, {"value", key}});
    };
    // With empty text, a single Delete press is sent, so typing nothing still removes whatever is
    // selected.
    if (text.isEmpty()) press("\xEE\x80\x97");  // U+E017 Delete
    for (const char32_t c : text.toUcs4()) {
        // A carriage return is always dropped; a newline becomes Enter only when multiline, and is
        // dropped otherwise.
        if (c == U'\r' || (c == U'\n' && !multiline)) continue;
        if (c == U'\n') {
            press("\xEE\x80\x87");  // U+E007 Enter
        } else {
            press(QString::fromUcs4(&c, 1).toStdString());
        }
    }
    // Typing takes about 10 ms a key; allow for long texts.
    const QDeadlineTimer deadline(kShortCallMs + 50 * static_cast<qint64>(keys.size()));
    // All presses go as one key input source in a single command, so they are typed in order
    // without a round trip each.
    call("input.performActions",
         {{"context", m_context},
          {"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", keys}}})}},
         deadline);
}

QString BidiPage::fill(const QString& selector, const QString& text, int timeout_ms, int nth) {
    // actionability::fill() does the waiting and retrying; it calls back into run_script() with
    // the match index and text, and into type_text() for the typing.
    check_open();
    return actionability::fill(
        m_pump, selector, text, timeout_ms,
        [&](const QString& mode, const QDeadlineTimer& d) {
            return run_script(selector, nth, mode, text, d);
        },
        [&](const QString& value, bool multiline) { type_text(value, multiline); });
}

void BidiPage::blur() {
    // The empty selector and "blur" mode let the shared script take focus from the focused field.
    run_script({}, 0, "blur", {}, QDeadlineTimer(kShortCallMs));
}

QString BidiPage::url() {
    const Json value = evaluate("location.href");
    // A non-string value, including null from an unreadable reply, gives an empty URL.
    return value.is_string() ? qs(value.get<std::string>()) : QString();
}

Json BidiPage::evaluate(const QString& expression) {
    // The expression sits on its own lines inside the parentheses, so a trailing line comment in
    // it cannot swallow the closing part. undefined becomes 'null'; anything else is stringified,
    // so evaluate("1+1") returns the JSON number 2.
    const QString function =
        QString(
            "async () => { const v = await (\n%1\n); return v === undefined ? 'null' : "
            "JSON.stringify(v); }")
            .arg(expression);
    const std::string text =
        call_function(function, Json::array(), QDeadlineTimer(kDefaultNavigationTimeoutMs));
    return Json::parse(text, nullptr, false);
}

void BidiPage::close() {
    // A tab already closed, gone or on a stopped pump sends no command; the flag is still set.
    if (is_closed()) {
        m_closed = true;
        return;
    }
    try {
        call("browsingContext.close", {{"context", m_context}}, QDeadlineTimer(kShortCallMs));
    } catch (const BrowserError&) {
        // Gone already, or the browser went with it.
    }
    // Set whether or not the close command succeeded, so later calls fail with kClosedText.
    m_closed = true;
}

}  // namespace quorvik::browser::bidi
