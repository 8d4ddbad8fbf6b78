#pragma once

// The browser engine: drives a visible (or headless) Chromium, Chrome, Edge
// or Firefox.
//
// Use from a worker thread:
//
//   quorvik::browser::LaunchOptions options;
//   options.kind = quorvik::browser::BrowserKind::Chromium;
//   auto browser = quorvik::browser::launch_browser(options);  // throws LaunchError
//   auto page = browser->new_page();
//   page->goto_url(url);                                        // waits for network idle
//   if (page->count(selector) > 0) page->fill(selector, text, 2500);
//   page->blur();
//   browser->close();
//
// Every call blocks its thread and spins a local QEventLoop until the reply,
// the time-out or the end of the browser, so the thread needs no running
// event loop of its own (a QThread, or any thread Qt adopts, will do). A
// browser and its pages belong to the thread that launched them: call them
// and destroy them there. To end a run from another thread (the main thread
// at shutdown), give the launch a StopToken and call its stop(); unlike
// Browser::abort(), the token stays safe to use after the browser is gone.
// While a call waits, the thread's other events (timers, queued calls) run
// in its local loop; they should not call the engine themselves.
//
// Errors are exceptions derived from BrowserError; what() is a sentence meant
// for the user. Destroying a Browser ends its process and removes its profile.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_text.h"

namespace quorvik::browser {

// Texts of the lifecycle errors, so that callers and tests can recognise them.
inline constexpr const char* kClosedText = "The browser window was closed.";
inline constexpr const char* kAbortedText = "The browser run was stopped.";

inline constexpr int kDefaultNavigationTimeoutMs = 30000;

class BrowserError : public std::runtime_error {
  public:
    explicit BrowserError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The browser could not be found or started.
class LaunchError : public BrowserError {
    using BrowserError::BrowserError;
};

// The window was closed by the user, the browser died, or abort() was called.
class BrowserClosedError : public BrowserError {
    using BrowserError::BrowserError;
};

// A page could not be loaded: a network error or a document that never loaded.
class NavigationError : public BrowserError {
    using BrowserError::BrowserError;
};

// An operation did not finish within its time-out.
class TimeoutError : public BrowserError {
    using BrowserError::BrowserError;
};

enum class BrowserKind {
    Chromium,  // the program's own Chromium (Debian's chromium)
    Chrome,    // an installed Google Chrome
    Edge,      // an installed Microsoft Edge
    Firefox,   // firefox-esr or firefox
};

// "Chromium", "Google Chrome", "Microsoft Edge", "Firefox".
QString browser_kind_name(BrowserKind kind);

// Lets another thread end a run at any moment, also while the browser is
// still starting: the main thread at shutdown, for instance. Create one per
// run, keep a copy, and pass it in LaunchOptions. stop() kills the browser at
// once; calls in progress and later calls, and later launches with this
// token, fail with kAbortedText. Unlike Browser::abort(), it stays valid
// after the browser is gone.
class StopToken {
  public:
    void stop();
    bool is_stopped() const;

    // For the engine: run hook on stop(), or now if already stopped. Hooks
    // run under the token's lock and must not call back into it.
    int add_hook(std::function<void()> hook);
    void remove_hook(int id);

  private:
    mutable std::mutex m_mutex;
    bool m_stopped = false;
    int m_next_id = 0;
    std::map<int, std::function<void()>> m_hooks;
};

struct LaunchOptions {
    BrowserKind kind = BrowserKind::Chromium;
    // Extra command-line switches. Chromium-family browsers always get
    // --start-maximized; several --disable-features switches are merged.
    QStringList args;
    // Where to look for the executable; empty means the standard places.
    QStringList search_paths;
    // Turn off every feature that reaches for outside hosts (tests use this).
    bool isolate_network = false;
    // Chromium family only: talk over a loopback WebSocket on
    // --remote-debugging-port=0 in place of the DevTools pipe.
    bool use_debugging_port = false;
    // No window: Chromium's new headless mode, Firefox's -headless. Pages
    // render and run their scripts as in a window.
    bool headless = false;
    // From the start of the process until the first page can be opened.
    int launch_timeout_ms = 60000;
    // Optional: lets another thread stop this run.
    std::shared_ptr<StopToken> stop;
};

// One element that matched a selector, in document order.
struct ElementInfo {
    int index = 0;  // position among the matches; pass it as fill()'s nth
    QString tag;    // lower-case local name: "input", "textarea", ...
    QString type;   // the input's type ("text" by default); empty otherwise
    QString name;
    QString id;
    QString placeholder;
    bool visible = false;
    bool enabled = false;
    bool editable = false;  // typeable, enabled and not read-only
};

// The document as the page's scripts have left it.
struct RenderedPage {
    QString url;   // after redirects and script navigations
    QString html;  // document.documentElement.outerHTML
    QString title;
    int status = 0;  // of the document's own response; 0 when the browser does not say
};

enum class WaitUntil {
    Load,         // the load event of the new document
    NetworkIdle,  // load, then no request in flight for 500 ms (best effort)
};

class Page {
  public:
    virtual ~Page() = default;

    // Navigates and waits. A network error, or a document that has not loaded
    // when the time-out passes, raises NavigationError. Network idle that is
    // not reached within the time-out is not an error.
    virtual void goto_url(const QString& url, WaitUntil wait = WaitUntil::NetworkIdle,
                          int timeout_ms = kDefaultNavigationTimeoutMs) = 0;

    // After goto_url(..., WaitUntil::Load): waits at most timeout_ms more for
    // network idle, so that a page that never goes quiet costs a bounded time.
    virtual void wait_for_idle(int timeout_ms) = 0;

    // Matches now, without waiting. Open shadow roots are searched too.
    virtual int count(const QString& selector) = 0;
    virtual std::vector<ElementInfo> query_all(const QString& selector) = 0;

    // Fills the nth match: waits until it is attached, visible, editable,
    // enabled and not read-only, retrying on a short back-off; then focuses
    // it, selects its content and inserts the text as trusted input. Returns
    // the field's value afterwards. Raises TimeoutError when the element is
    // not ready within timeout_ms.
    virtual QString fill(const QString& selector, const QString& text, int timeout_ms,
                         int nth = 0) = 0;

    // Takes focus from the focused field, so that the page sees its change
    // event before the run pauses.
    virtual void blur() = 0;

    // The current document's URL.
    virtual QString url() = 0;

    // Evaluates a script expression in the page and returns its value as JSON.
    // A promise is awaited.
    virtual Json evaluate(const QString& expression) = 0;

    // The current document, serialised now: what a crawler that runs
    // scripts reads.
    RenderedPage rendered();

    // Closes this tab. Closing the last tab may end the browser.
    virtual void close() = 0;

    virtual bool is_closed() const = 0;
};

class Browser {
  public:
    virtual ~Browser() = default;

    virtual BrowserKind kind() const = 0;

    // Opens a tab. The first call takes the tab the browser started with.
    virtual std::shared_ptr<Page> new_page() = 0;

    // Closes the browser politely, kills it if it lingers and removes its
    // profile. Safe to call twice; never throws.
    virtual void close() = 0;

    virtual bool is_closed() const = 0;

    // Thread-safe: kills the browser at once. Calls in progress on the owning
    // thread and all later calls fail with kAbortedText.
    virtual void abort() = 0;

    // The browser's process id, 0 when it has ended.
    virtual qint64 process_id() const = 0;
};

// Launches a browser of options.kind. Raises LaunchError with a readable text,
// naming the browser and the places searched when it is not installed.
std::unique_ptr<Browser> launch_browser(const LaunchOptions& options);

}  // namespace quorvik::browser
