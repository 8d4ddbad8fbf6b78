/*
 * Holds the engine's shared code: the stop token, Page::rendered() and the launcher that chooses a
 * driver by browser kind.
 */
#include "automation/browser/browser.h"

#include "automation/browser/bidi/bidi_browser.h"
#include "automation/browser/cdp/cdp_browser.h"

namespace quorvik::browser {

void StopToken::stop() {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    m_stopped = true;
    // Hooks run under the lock, so a hook added concurrently cannot miss the stop or run twice.
    for (auto& [id, hook] : m_hooks) hook();
}

bool StopToken::is_stopped() const {
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

int StopToken::add_hook(std::function<void()> hook) {
    std::lock_guard lock(m_mutex);
    // On an already stopped token the hook runs at once, but it is still registered and can be
    // removed by its id.
    if (m_stopped) hook();
    const int id = m_next_id++;
    m_hooks.emplace(id, std::move(hook));
    return id;
}

void StopToken::remove_hook(int id) {
    std::lock_guard lock(m_mutex);
    m_hooks.erase(id);
}

RenderedPage Page::rendered() {
    // responseStatus of the navigation entry is the document's own status,
    // also after a redirect; older builds lack it.
    const Json v = evaluate(
        "(() => { const n = performance.getEntriesByType('navigation')[0];"
        " const e = document.documentElement;"
        " return {url: location.href, html: e ? e.outerHTML : '', title: document.title,"
        " status: n && typeof n.responseStatus === 'number' ? n.responseStatus : 0}; })()");
    // evaluate() yields a discarded value for unparseable results, so only an object passes.
    if (!v.is_object()) throw BrowserError("The page returned no answer to a query.");
    RenderedPage page;
    page.url = QString::fromStdString(v.value("url", std::string()));
    page.html = QString::fromStdString(v.value("html", std::string()));
    page.title = QString::fromStdString(v.value("title", std::string()));
    page.status = v.value("status", 0);
    return page;
}

std::unique_ptr<Browser> launch_browser(const LaunchOptions& options) {
    // Every kind other than Firefox, Chrome and Edge included, goes to the CDP driver.
    if (options.kind == BrowserKind::Firefox) return bidi::BidiBrowser::launch(options);
    return cdp::CdpBrowser::launch(options);
}

}  // namespace quorvik::browser
