/*
 * Declares the Firefox engine. BidiCore holds the runtime, the connection, a weak registry of
 * pages and a frame-to-parent map; the browser and its pages share it through shared_ptr, so pages
 * keep the connection alive after the browser object is gone. BidiBrowser builds the core in
 * start(), and each BidiPage receives events from it by tab context.
 */
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "automation/browser/bidi/bidi_connection.h"
#include "automation/browser/browser.h"
#include "automation/browser/launcher.h"
#include "automation/browser/network_idle.h"

namespace quorvik::browser::bidi {

class BidiPage;

// What a browser and its pages share; pages keep it alive (see CdpCore).
struct BidiCore {
    std::unique_ptr<BrowserRuntime> runtime;
    std::unique_ptr<BidiConnection> connection;
    // Weak, so the registry never keeps a page alive; expired entries are pruned in dispatch().
    std::map<std::string, std::weak_ptr<BidiPage>> pages;  // by top-level context
    // Only frames whose creation event named a parent appear here; entries are erased when the
    // frame is destroyed.
    std::map<std::string, std::string> parents;            // child context -> parent

    // The top-level context that context belongs to.
    std::string top_of(std::string context) const;
    void dispatch(const std::string& method, const Json& params);
};

// Firefox over WebDriver BiDi.
class BidiBrowser : public Browser {
  public:
    static std::unique_ptr<BidiBrowser> launch(const LaunchOptions& options);
    ~BidiBrowser() override;

    BrowserKind kind() const override { return BrowserKind::Firefox; }
    std::shared_ptr<Page> new_page() override;
    void close() override;
    bool is_closed() const override;
    void abort() override;
    qint64 process_id() const override;

  private:
    // Private, so that a browser exists only through launch().
    BidiBrowser() = default;
    void start(const LaunchOptions& options);

    std::shared_ptr<BidiCore> m_core;
    // The tab created during start-up, handed out by the first new_page() and empty afterwards.
    std::string m_spare_context;
    bool m_closed = false;
};

class BidiPage : public Page {
  public:
    BidiPage(std::shared_ptr<BidiCore> core, std::string context);

    void goto_url(const QString& url, WaitUntil wait, int timeout_ms) override;
    int count(const QString& selector) override;
    std::vector<ElementInfo> query_all(const QString& selector) override;
    QString fill(const QString& selector, const QString& text, int timeout_ms, int nth) override;
    void wait_for_idle(int timeout_ms) override;
    void blur() override;
    QString url() override;
    Json evaluate(const QString& expression) override;
    void close() override;
    bool is_closed() const override;

    const std::string& context() const { return m_context; }
    void on_event(const std::string& method, const Json& params);
    void mark_gone();

  private:
    void check_open() const;
    Json call(const std::string& method, const Json& params, const QDeadlineTimer& deadline);
    // A script's string result; raises BrowserError on a script error.
    std::string call_function(const QString& function, const Json& arguments,
                              const QDeadlineTimer& deadline);
    Json run_script(const QString& selector, int nth, const QString& mode, const QString& text,
                    const QDeadlineTimer& deadline);
    void type_text(const QString& text, bool multiline);
    void wait_for_network_idle(const QDeadlineTimer& deadline);

    std::shared_ptr<BidiCore> m_core;
    // Bound once in the constructor to objects owned by the core; they stay valid while m_core
    // keeps it alive.
    BidiConnection& m_connection;
    Pump& m_pump;
    std::string m_context;
    bool m_closed = false;
    // Set by mark_gone() when the tab's own context is destroyed; m_closed is set by close()
    // instead.
    bool m_gone = false;
    NetworkIdleTracker m_idle;
};

}  // namespace quorvik::browser::bidi
