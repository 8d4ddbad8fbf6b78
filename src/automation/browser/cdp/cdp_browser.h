#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "automation/browser/browser.h"
#include "automation/browser/cdp/cdp_connection.h"
#include "automation/browser/launcher.h"
#include "automation/browser/network_idle.h"

namespace quorvik::browser::cdp {

class CdpPage;

// What a browser and its pages share. Pages keep it alive, so that a page
// that outlives its browser fails cleanly instead of touching freed memory.
struct CdpCore {
    std::unique_ptr<BrowserRuntime> runtime;
    std::unique_ptr<CdpConnection> connection;
    std::map<std::string, std::weak_ptr<CdpPage>> pages;  // by session id
    std::string first_page_target;  // the first page target the browser announced

    void dispatch(const std::string& method, const Json& params, const std::string& session_id);
};

// Chromium, Chrome or Edge over the DevTools protocol.
class CdpBrowser : public Browser {
  public:
    static std::unique_ptr<CdpBrowser> launch(const LaunchOptions& options);
    ~CdpBrowser() override;

    BrowserKind kind() const override { return m_kind; }
    std::shared_ptr<Page> new_page() override;
    void close() override;
    bool is_closed() const override;
    void abort() override;
    qint64 process_id() const override;

  private:
    explicit CdpBrowser(BrowserKind kind) : m_kind(kind) {}
    void start(const LaunchOptions& options);

    BrowserKind m_kind;
    std::shared_ptr<CdpCore> m_core;
    std::string m_spare_target;  // the tab the browser started with
    bool m_closed = false;
};

class CdpPage : public Page {
  public:
    CdpPage(std::shared_ptr<CdpCore> core, std::string target_id, std::string session_id);

    // Enables the domains the page needs.
    void init(const QDeadlineTimer& deadline);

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

    const std::string& target_id() const { return m_target_id; }
    const std::string& session_id() const { return m_session_id; }
    void on_event(const std::string& method, const Json& params);

  private:
    struct Request {
        std::string frame_id;
        std::string loader_id;
    };

    void check_open() const;
    Json call(const std::string& method, const Json& params, const QDeadlineTimer& deadline);
    // The value of a script expression; raises BrowserError on a script error.
    Json evaluate_value(const QString& expression, const QDeadlineTimer& deadline);
    Json run_script(const QString& selector, int nth, const QString& mode, const QString& text,
                    const QDeadlineTimer& deadline);
    void wait_for_network_idle(const QDeadlineTimer& deadline);
    void end_requests(const std::function<bool(const Request&)>& which);

    std::shared_ptr<CdpCore> m_core;
    CdpConnection& m_connection;
    Pump& m_pump;
    std::string m_target_id;
    std::string m_session_id;
    std::string m_main_frame;
    bool m_closed = false;

    NetworkIdleTracker m_idle;
    std::map<std::string, Request> m_requests;
    std::string m_expected_loader;
    std::set<std::string> m_loaded_loaders;
};

}  // namespace quorvik::browser::cdp
