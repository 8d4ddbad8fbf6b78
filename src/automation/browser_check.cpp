/*
 * Decides which plainly fetched pages need a second look in a headless browser, renders those
 * pages there, and turns the result into a verdict and a history row. needs_browser_check is the
 * filter. BrowserChecker::review applies it, enforces the per-pass page budget, renders each URL
 * at most once through _render, caches the result in m_rendered, and rebuilds the verdict from the
 * rendered trace. _render starts the browser on first use and, for a page the plain fetch saw as a
 * challenge, polls until the challenge clears or challenge_wait_ms runs out. A failed launch is
 * kept in m_launch_error, so later pages of the pass get that error without another launch.
 */
#include "automation/browser_check.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>

namespace quorvik {

namespace {

// A page with fewer visible characters than this and at least one script counts as built on the
// client in needs_browser_check.
constexpr int MAX_VISIBLE_CHARS = 200;  // fewer, with a script: a page built on the client
// The interval between re-reads of a challenge page. The wait runs as a timer inside the page, not
// as a sleep here.
constexpr int CHALLENGE_POLL_MS = 250;

// Shared by every BrowserChecker in the process and read by launches_in_process().
std::atomic_int g_launches{0};

// The page as the browser left it, in the form the matcher and the analyser read.
FetchTrace rendered_trace(const QString& page_url, const browser::RenderedPage& shown) {
    FetchTrace t;
    t.requested_url = page_url;
    // When the browser reports no URL, the requested one stands in as the final URL.
    t.final_url = shown.url.isEmpty() ? page_url : shown.url;
    // A document the browser showed without naming its status was answered.
    t.status = shown.status > 0 ? shown.status : 200;
    t.body = shown.html.toUtf8();
    // For example, a rendered 403 gets the error "The page answered HTTP 403 in the browser.", so
    // the trace reads as failed like a plain one would.
    if (t.status >= 400)
        t.error = QString("The page answered HTTP %1 in the browser.").arg(t.status);
    return t;
}

// A challenge page, or the refusal that a challenge answers with.
bool shows_challenge(const FetchTrace& trace, const PageFacts& facts) {
    // 403, 429 and 503 count as a challenge even without challenge markers in the body. Any other
    // status is left to the page content through shows_bot_challenge.
    return trace.status == 403 || trace.status == 429 || trace.status == 503 ||
           shows_bot_challenge(trace, facts);
}

}  // namespace

std::shared_ptr<const PageFacts> trace_facts(const FetchTrace& trace) {
    // Invalid UTF-8 is dropped before parsing. Each call parses again, so callers keep the result
    // in PageCheck::facts rather than calling twice.
    return std::make_shared<const PageFacts>(read_page_facts(drop_invalid_utf8(trace.body)));
}

std::shared_ptr<const PageFacts> PageCheck::read_facts() const {
    // Returns the cached facts when set. Otherwise it parses now without storing the result, since
    // this method is const.
    return facts ? facts : trace_facts(trace);
}

bool needs_browser_check(const FetchTrace& trace, const LinkHealth& health,
                         const VerificationResult& plain) {
    // Parses the facts itself, then defers to the full overload.
    return needs_browser_check(trace, *trace_facts(trace), health, plain);
}

bool needs_browser_check(const FetchTrace& trace, const PageFacts& facts, const LinkHealth& health,
                         const VerificationResult& plain) {
    // Gone, unreachable (DNS, TLS, refused) or cut short: a browser sees no more.
    if (trace.cancelled || plain.cancelled || trace.status == 0 || trace.status == 404 ||
        trace.status == 410)
        return false;
    // A blocked page gets a browser only when the block is a challenge; rendering adds nothing to
    // a plain block.
    if (health.code == Health::blocked) return health.challenge;
    // Otherwise only a clean 200 whose plain verdict failed can qualify.
    if (trace.status != 200 || !trace.error.isEmpty() || plain.verified) return false;
    const RenderSigns& signs = facts.signs;
    // For example, 120 visible characters and 3 scripts give true, and 120 characters with no
    // scripts give false unless there is a noscript notice. 500 characters with scripts also give
    // false.
    return (signs.visible_chars < MAX_VISIBLE_CHARS && signs.scripts > 0) || signs.noscript_notice;
}

PageCheck plain_page_check(const QString& page_url, FetchTrace trace, const QStringList& expected) {
    PageCheck check;
    // The facts are parsed once here and reused by the verdict and by a later review().
    check.facts = trace_facts(trace);
    check.result = verdict_from_trace(page_url, trace, *check.facts, expected);
    // The trace is moved in last because verdict_from_trace reads it first.
    check.trace = std::move(trace);
    return check;
}

HistoryRow page_check_row(const PageCheck& check, const QString& page_url,
                          const QStringList& expected, const QString& status, RobotsAnswer robots,
                          qint64 when_ms) {
    const LinkHealth health =
        assess_link_health(check.trace, *check.read_facts(), expected, robots);
    HistoryRow row = history_row(health, page_url, expected, status, when_ms);
    QStringList parts{row.summary};
    // Each URL that matched only after scripts adds a mark when health has a finding for it. For
    // example, summary "A" plus after_scripts [u] with a finding for u gives "A; <label of u> seen
    // after scripts ran".
    for (const QString& url : check.after_scripts)
        for (const LinkFinding& f : health.links)
            if (f.expected == url) parts.append(link_label(url) + " " + SEEN_AFTER_SCRIPTS);
    row.summary = parts.join("; ");
    // A browser note joins with a space, giving "… (checked in the browser)". A plain note, such
    // as a skip or a failure, joins with "; ".
    if (!check.note.isEmpty()) row.summary += (check.by_browser ? " " : "; ") + check.note;
    row.source = check.source();
    return row;
}

// ---------------------------------------------------------------------------

BrowserChecker::BrowserChecker(BrowserCheckOptions options) : m_options(std::move(options)) {
    // Headless is forced whatever the caller set.
    m_options.launch.headless = true;
}

int BrowserChecker::launches_in_process() {
    return g_launches.load();
}

BrowserChecker::~BrowserChecker() {
    close();
}

void BrowserChecker::close() {
    // The page is released before the browser is closed.
    m_page.reset();
    if (m_browser) m_browser->close();
    m_browser.reset();
}

PageCheck BrowserChecker::review(const QString& page_url, const QStringList& expected,
                                 PageCheck plain) {
    // The facts are filled once, so health, the need test and the rendered comparison all share
    // them.
    if (!plain.facts) plain.facts = trace_facts(plain.trace);
    const LinkHealth health =
        assess_link_health(plain.trace, *plain.facts, expected, RobotsAnswer::unknown);
    if (!needs_browser_check(plain.trace, *plain.facts, health, plain.result)) return plain;
    // The budget counts distinct rendered URLs. With max_pages 25 and 25 cached, a new URL is
    // skipped with a note, while a cached one still gets its verdict.
    if (!m_rendered.contains(page_url) && m_rendered.size() >= m_options.max_pages) {
        skip(plain);
        return plain;
    }
    if (!m_rendered.contains(page_url))
        m_rendered.insert(page_url, _render(page_url, health.challenge));
    const Rendered& shown = m_rendered[page_url];
    if (shown.stopped) {
        // A stop returns the plain check, with both the result and the trace marked cancelled.
        plain.result.cancelled = true;
        plain.trace.cancelled = true;
        return plain;
    }
    if (!shown.error.isEmpty()) {
        // A render error keeps the plain verdict and only adds a note saying why.
        plain.note = "browser check failed: " + shown.error;
        return plain;
    }

    PageCheck check;
    check.by_browser = true;
    check.note = CHECKED_IN_BROWSER;
    check.trace = shown.trace;
    check.facts = shown.facts;
    // A still-challenged render counts as a failure only when the plain fetch saw a challenge. The
    // result stays at its defaults apart from the URL and the error, so it gives no verdict on the
    // links.
    if (health.challenge && shows_challenge(check.trace, *check.facts)) {
        // It did not clear: no verdict on the links, as before.
        check.result.checked_url = page_url;
        check.result.error = "The page still shows a bot challenge in the browser.";
        return check;
    }
    // The same document as the plain fetch: its headers (robots, canonical) hold.
    if (plain.trace.status == 200 && plain.trace.final_url == check.trace.final_url) {
        // rendered_trace sets no headers or redirects. When the browser ended on the same URL as a
        // 200 plain fetch, the plain fetch's are carried over so robots and canonical checks still
        // see them.
        check.trace.headers = plain.trace.headers;
        check.trace.redirects = plain.trace.redirects;
    }
    check.result = verdict_from_trace(page_url, check.trace, *check.facts, expected);
    // after_scripts collects the URLs the browser verdict matched that the plain verdict had not.
    for (const QString& url : check.result.matched_urls)
        if (!plain.result.matched_urls.contains(url)) check.after_scripts.append(url);
    return check;
}

bool BrowserChecker::wants(const QStringList& expected, const PageCheck& plain) const {
    const std::shared_ptr<const PageFacts> facts = plain.read_facts();
    // Repeats review's first step, without the budget or any rendering.
    return needs_browser_check(
        plain.trace, *facts,
        assess_link_health(plain.trace, *facts, expected, RobotsAnswer::unknown), plain.result);
}

void BrowserChecker::skip(PageCheck& plain) const {
    // For example: "browser check skipped: 25 pages per pass".
    plain.note = QString("browser check skipped: %1 pages per pass").arg(m_options.max_pages);
}

BrowserChecker::Rendered BrowserChecker::_render(const QString& url, bool challenge) {
    Rendered out;
    const auto stopped = [this] {
        // With no stop token set, the render is never considered stopped.
        return m_options.launch.stop && m_options.launch.stop->is_stopped();
    };
    try {
        // The browser starts only when none is running and no launch has failed this pass. The
        // counters rise before the launch, so an attempt that throws is still counted.
        if (!m_browser && m_launch_error.isEmpty()) {
            ++m_launches;
            ++g_launches;
            m_browser = browser::launch_browser(m_options.launch);
            m_page = m_browser->new_page();
        }
        if (!m_launch_error.isEmpty()) {
            out.error = m_launch_error;
            return out;
        }
        // Navigation waits for network idle, bounded by navigation_timeout_ms.
        m_page->goto_url(url, browser::WaitUntil::NetworkIdle, m_options.navigation_timeout_ms);
        out.trace = rendered_trace(url, m_page->rendered());
        out.facts = trace_facts(out.trace);
        // A challenge clears itself with a script, then loads the page.
        QElapsedTimer waited;
        waited.start();
        // Runs only for a challenged page. It re-reads every 250 ms until the challenge clears or
        // challenge_wait_ms passes; 10000 ms allows about 40 polls.
        while (challenge && shows_challenge(out.trace, *out.facts) &&
               waited.elapsed() < m_options.challenge_wait_ms) {
            try {
                // Waits in the page, so the browser's messages keep flowing.
                m_page->evaluate(
                    QString("new Promise(r => setTimeout(() => r(0), %1))").arg(CHALLENGE_POLL_MS));
                out.trace = rendered_trace(url, m_page->rendered());
                out.facts = trace_facts(out.trace);
            } catch (const browser::BrowserClosedError&) {
                throw;
            } catch (const browser::BrowserError&) {
                QThread::msleep(50);  // between two documents
                continue;
            }
            if (!shows_challenge(out.trace, *out.facts)) {
                // The page it gave way to, loaded and quiet.
                m_page->evaluate(
                    "document.readyState === 'complete' ? 0 : new Promise(r => "
                    "addEventListener('load', () => r(0), {once: true}))");
                // Once the challenge clears, the code waits for load and then for idle, up to a
                // third of the navigation timeout (10000 of 30000 ms), before the final read.
                m_page->wait_for_idle(m_options.navigation_timeout_ms / 3);
                out.trace = rendered_trace(url, m_page->rendered());
                out.facts = trace_facts(out.trace);
            }
        }
    } catch (const browser::BrowserError& e) {
        // A stop is recorded so review() returns a cancelled check.
        out.stopped = stopped();
        out.error = e.text();
        // A browser that failed to start or died is not started again this pass.
        if (!m_browser || m_browser->is_closed()) {
            if (!out.stopped) m_launch_error = e.text();
            close();
        }
    }
    return out;
}

}  // namespace quorvik
