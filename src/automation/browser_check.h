#pragma once

// A second look, in a real browser, at pages that a plain fetch cannot
// judge: those behind a bot challenge and those whose links are built by
// scripts. Search engines render pages; this sees what they see.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

#include "automation/browser/browser.h"
#include "automation/fetch_trace.h"
#include "automation/link_health.h"
#include "automation/verification.h"

namespace quorvik {

inline constexpr const char* CHECKED_IN_BROWSER = "(checked in the browser)";
inline constexpr const char* SEEN_AFTER_SCRIPTS = "seen after scripts ran";

// Whether the page should be looked at in the browser: Blocked by a bot
// challenge, or a 200 that lacks expected links and looks rendered by
// scripts. Never a page that is gone, or one that could not be reached.
bool needs_browser_check(const FetchTrace& trace, const PageFacts& facts, const LinkHealth& health,
                         const VerificationResult& plain);
// The same, reading the body's facts first.
bool needs_browser_check(const FetchTrace& trace, const LinkHealth& health,
                         const VerificationResult& plain);

// One page as a verification judged it.
struct PageCheck {
    VerificationResult result;
    FetchTrace trace;           // the plain fetch, or the page as the browser rendered it
    bool by_browser = false;    // the verdict came from the browser
    QString note;               // for the health line; empty for a plain verdict
    QStringList after_scripts;  // expected URLs matched only in the browser
    // The facts of `trace`'s body, read once for every look at it; null
    // when not read yet.
    std::shared_ptr<const PageFacts> facts;

    QString source() const { return by_browser ? "browser" : "http"; }
    // `facts`, read now when nobody has.
    std::shared_ptr<const PageFacts> read_facts() const;
};

// The facts of a trace's body (its valid UTF-8), shared.
std::shared_ptr<const PageFacts> trace_facts(const FetchTrace& trace);

// The plain verdict of a fetched trace.
PageCheck plain_page_check(const QString& page_url, FetchTrace trace, const QStringList& expected);

// The history row of a check, with its note and marks in the summary.
HistoryRow page_check_row(const PageCheck& check, const QString& page_url,
                          const QStringList& expected, const QString& status, RobotsAnswer robots,
                          qint64 when_ms);

struct BrowserCheckOptions {
    browser::LaunchOptions launch;  // kind and stop token; headless is forced
    int max_pages = 25;             // per pass; later pages keep their plain verdict
    int navigation_timeout_ms = 30000;
    // How long a challenge may take to clear itself once the page is idle.
    int challenge_wait_ms = 10000;
};

// One pass's browser: launched on the first page that needs it, one tab,
// pages one after another. Lives on one thread; close() or the destructor
// ends the browser and removes its profile. A stop of the launch's token
// kills it from any thread.
class BrowserChecker {
  public:
    explicit BrowserChecker(BrowserCheckOptions options);
    ~BrowserChecker();
    BrowserChecker(const BrowserChecker&) = delete;
    BrowserChecker& operator=(const BrowserChecker&) = delete;

    // The plain check when the page needs no browser; else the browser's
    // verdict, or the plain one with a note why the browser could not help.
    // Cut short by the stop token: result.cancelled.
    PageCheck review(const QString& page_url, const QStringList& expected, PageCheck plain);
    // Whether review() would look at the page in the browser, budget aside.
    bool wants(const QStringList& expected, const PageCheck& plain) const;
    // The plain check of a page beyond the pass's budget, with the note why.
    void skip(PageCheck& plain) const;
    const BrowserCheckOptions& options() const { return m_options; }

    void close();
    int launches() const { return m_launches; }
    // Why the pass's browser could not start or ended early; empty if it did not.
    QString launch_error() const { return m_launch_error; }
    // Launches by every checker of this process, for tests and benchmarks.
    static int launches_in_process();
    int pages() const { return int(m_rendered.size()); }

  private:
    struct Rendered {
        FetchTrace trace;
        std::shared_ptr<const PageFacts> facts;  // of trace's body
        QString error;                           // why the page could not be rendered
        bool stopped = false;
    };
    // challenge: wait a while for a challenge page to clear itself.
    Rendered _render(const QString& url, bool challenge);

    BrowserCheckOptions m_options;
    std::unique_ptr<browser::Browser> m_browser;
    std::shared_ptr<browser::Page> m_page;
    QString m_launch_error;  // one launch per pass: a failed one is not retried
    int m_launches = 0;
    QHash<QString, Rendered> m_rendered;  // a page shared by several sites renders once
};

}  // namespace quorvik
