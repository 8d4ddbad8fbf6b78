/*
 * Runs one verification pass over a list of sites. Sites are grouped by the page URL they check,
 * so each page is fetched once. Every site on a page is judged from one parsed copy, its verdict
 * is applied to the shared record under the records lock, and a history row is queued on the
 * HistoryWriter. Pages the browser checker wants to review are set aside until every fetch ends,
 * and with hold_until_reached verdicts wait until some page answers, so a pass that reaches
 * nothing is reported offline. Writer callbacks fill in lost and change reasons through the shared
 * Written block on the writer's thread, and run waits for the writer before reading them and
 * before adding the pass row.
 */
#include "monitor/verification_pass.h"

#include <QHash>
#include <algorithm>
#include <utility>

#include "automation/polite_fetch.h"
#include "automation/robots_cache.h"
#include "automation/verification.h"
#include "monitor/history_writer.h"

namespace quorvik {

namespace {

QStringList to_qlist(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& s : items) out.append(qs(s));
    return out;
}

// The verdict's rules on the record, under the records lock.
void apply_verdict(BacklinkSite& site, const VerificationResult& r, qsizetype expected,
                   PassScope scope, const QDateTime& now) {
    site.backlink_verified = r.verified;
    // after_run verdicts use the "Automation completed" wording and leave last_processed alone;
    // other scopes stamp it with the pass clock.
    if (scope == PassScope::after_run) {
        if (r.verified) {
            site.status = "Verified";
            site.last_result = ss("Automation completed and verified on " + r.checked_url);
        } else {
            site.status = "Needs Follow-Up";
            site.last_result =
                r.error.isEmpty()
                    ? ss(QString("Automation completed. Verified %1 of %2 expected links on %3")
                             .arg(r.matched_urls.size())
                             .arg(expected)
                             .arg(r.checked_url))
                    : ss("Automation completed, but verification failed: " + r.error);
        }
        return;
    }
    site.last_processed = ss(now.toString("yyyy-MM-dd HH:mm:ss"));
    if (r.verified) {
        site.status = "Verified";
        site.last_result = ss("Verified links on " + r.checked_url);
    } else {
        site.status = "Needs Follow-Up";
        site.last_result = r.error.isEmpty() ? ss(QString("Matched %1 of %2 expected links on %3")
                                                      .arg(r.matched_urls.size())
                                                      .arg(expected)
                                                      .arg(r.checked_url))
                                             : ss("Verification failed: " + r.error);
    }
}

// One pass's state, on the pass's thread; only the writer's callbacks
// (on the writer's thread) take `written`.
class Pass {
  public:
    // m_in and m_cb are held by reference, so the input and callbacks must outlive the Pass;
    // run_verification_pass keeps both alive for its one call.
    Pass(const PassInput& in, std::shared_ptr<HistoryWriter> writer, const PassCallbacks& cb)
        : m_in(in), m_writer(std::move(writer)), m_cb(cb) {}

    PassReport run();

  private:
    struct Check {
        QString page_url;
        QStringList expected;
        QString name;
    };
    Check _check(size_t i) {
        // The brand and the record are read afresh on each call, so edits made while the pass runs
        // show in later verdicts.
        const Json brand = m_in.brand();
        std::lock_guard lock(*m_in.records_mutex);
        const BacklinkSite& site = *m_in.sites[i];
        return {pass_page_url(site, m_in.scope), to_qlist(site.all_target_urls(brand)),
                qs(site.name)};
    }
    void _settle(size_t i, const QString& page_url, const PageCheck& judged, RobotsAnswer robots,
                 bool write_row);
    void _settle_without_page(size_t i) {
        PageCheck none;
        // No history row is written for a site without a page; only its record and the report
        // change.
        none.result = verify_backlink_urls({}, _check(i).expected);  // no fetch: the error alone
        _settle(i, {}, none, RobotsAnswer::unknown, false);
    }
    void _progress() {
        if (m_cb.progress) m_cb.progress(m_report.done, m_report.total);
    }

    const PassInput& m_in;
    std::shared_ptr<HistoryWriter> m_writer;
    const PassCallbacks& m_cb;
    PassReport m_report;
    // Until a page answers (hold_until_reached): the pages and page-less
    // sites whose verdicts wait.
    bool m_reached = false;
    struct Held {
        int page = -1;  // -1: a site with no page
        size_t site = 0;
        FetchTrace trace;
        RobotsAnswer robots = RobotsAnswer::unknown;
    };
    std::vector<Held> m_held;
    struct Written {
        std::mutex mutex;
        std::vector<SiteVerdict>* sites = nullptr;
        int lost = 0;
        int not_saved = 0;
        QString error;
    };
    // The queued callbacks capture this shared_ptr, so the block outlives the Pass for any late
    // callback; sites is cleared before run returns, so such a callback touches only the counters.
    std::shared_ptr<Written> m_written = std::make_shared<Written>();
};

void Pass::_settle(size_t i, const QString& page_url, const PageCheck& judged, RobotsAnswer robots,
                   bool write_row) {
    const Check check = _check(i);  // the brand values as they stand now
    const VerificationResult& r = judged.result;
    SiteVerdict v;
    v.index = i;
    v.name = check.name;
    v.page_url = page_url;
    v.expected = check.expected;
    v.result = r;
    {
        std::lock_guard lock(*m_in.records_mutex);
        BacklinkSite& site = *m_in.sites[i];
        v.status_before = qs(site.status);
        // The status is read before and after the verdict under one lock, so status_before and
        // status form a consistent pair.
        apply_verdict(site, r, check.expected.size(), m_in.scope, m_in.clock());
        v.status = qs(site.status);
        if (!r.verified) m_report.failures.append(check.name + ": " + qs(site.last_result));
    }
    ++m_report.done;
    if (r.verified) ++m_report.verified;
    // Rows are written only for a fetched page whose trace was not cancelled; _settle_without_page
    // always passes false.
    const bool write = write_row && !judged.trace.cancelled && !page_url.isEmpty();
    HistoryRow row;
    if (write) {
        row = page_check_row(judged, page_url, check.expected, v.status, robots,
                             m_in.clock().toMSecsSinceEpoch());
        v.health = row.health;
    }
    size_t slot = 0;
    {
        // The writer's thread fills in the reasons of earlier sites meanwhile.
        std::lock_guard lock(m_written->mutex);
        // Pushed under the Written mutex because a callback may be indexing m_report.sites on the
        // writer's thread while push_back grows it; slot is this verdict's index.
        slot = m_report.sites.size();
        m_report.sites.push_back(std::move(v));
    }
    if (!write) return;
    std::shared_ptr<Written> written = m_written;
    m_writer->append(std::move(row),
                     [written, slot](const HistoryRow& stored, const QString& error) {
                         std::lock_guard lock(written->mutex);
                         if (!error.isEmpty()) {
                             ++written->not_saved;
                             if (written->error.isEmpty()) written->error = error;
                             return;
                         }
                         // Only rows that were saved count as lost, judged by the reason the
                         // history stored; a failed save adds to not_saved instead.
                         written->lost += !stored.lost_reason.isEmpty();
                         // A null sites pointer means run has already read the results, so the
                         // reasons are dropped.
                         if (written->sites && slot < written->sites->size()) {
                             SiteVerdict& s = (*written->sites)[slot];
                             s.lost_reason = stored.lost_reason;
                             s.change_reason = stored.change_reason;
                             s.history_saved = true;
                         }
                     });
}

PassReport Pass::run() {
    const qint64 started_ms = m_in.clock().toMSecsSinceEpoch();
    m_report.total = int(m_in.sites.size());
    {
        std::lock_guard lock(m_written->mutex);
        m_report.sites.reserve(m_in.sites.size());
        // Set before any _settle so callbacks always find the report's vector; reserve sizes it
        // for one verdict per site.
        m_written->sites = &m_report.sites;
    }

    // A page that several sites share is fetched once.
    QStringList pages;
    QHash<QString, int> page_of;
    std::vector<std::vector<size_t>> sites_of;
    for (size_t i = 0; i < m_in.sites.size(); ++i) {
        const Check check = _check(i);
        if (check.page_url.isEmpty()) {
            if (m_in.hold_until_reached) {
                m_held.push_back({-1, i, {}, RobotsAnswer::unknown});
                continue;
            }
            _settle_without_page(i);
            continue;
        }
        auto it = page_of.constFind(check.page_url);
        if (it == page_of.constEnd()) {
            // Each new URL gets the next index: sites 0 and 2 on page P and site 1 on Q give pages
            // [P, Q] and sites_of [[0, 2], [1]].
            it = page_of.insert(check.page_url, int(pages.size()));
            pages.append(check.page_url);
            sites_of.emplace_back();
        }
        sites_of[size_t(it.value())].push_back(i);
    }
    // Reports the sites settled without a page before the first fetch.
    if (m_report.done > 0) _progress();

    PoliteOptions options;
    options.fetch = m_in.fetch;
    std::optional<BrowserCheckOptions> second_look = m_in.second_look;
    std::unique_ptr<BrowserChecker> browser;
    if (second_look) browser = std::make_unique<BrowserChecker>(std::move(*second_look));

    // Pages for the browser wait until every fetch is done: its calls must
    // not run inside the fetches' event loop. Their sites are done after.
    struct Deferred {
        size_t site;
        int page;
        VerificationResult plain;
    };
    std::vector<Deferred> deferred;
    QHash<int, std::pair<PageCheck, RobotsAnswer>> deferred_pages;
    auto judge_page = [&](int page, FetchTrace trace, RobotsAnswer robots) {
        ++m_report.pages;
        // Read once for every site on the page, the browser's decision and the history.
        const QByteArray html = drop_invalid_utf8(trace.body);
        PageCheck judged;
        judged.trace = std::move(trace);
        judged.facts = std::make_shared<const PageFacts>(read_page_facts(html));
        for (size_t i : sites_of[size_t(page)]) {
            const Check check = _check(i);
            VerificationResult& r = judged.result;
            // A fetch error gives every site on the page the same error result, carrying the
            // trace's cancelled flag.
            if (judged.trace.error.isEmpty()) {
                r = match_expected_links(pages[page], *judged.facts, html, check.expected);
            } else {
                r = VerificationResult{};
                r.checked_url = pages[page];
                r.error = judged.trace.error;
                r.cancelled = judged.trace.cancelled;
            }
            // A cancelled site is not settled, so done stays below total and the pass can end as
            // stopped.
            if (r.cancelled) continue;  // no verdict: the record stays as it was
            if (browser && browser->wants(check.expected, judged)) {
                // max_pages caps distinct pages, not sites. With max_pages 2 and two pages already
                // waiting, a site on one of them still joins, while a site on a third page is
                // settled at once through a copy passed to browser->skip.
                if (deferred_pages.contains(page) ||
                    deferred_pages.size() < browser->options().max_pages) {
                    // insert replaces the entry for a page already waiting, so its stored result
                    // is that of the last site deferred there; each Deferred keeps its own plain
                    // result.
                    deferred_pages.insert(page, {judged, robots});
                    deferred.push_back({i, page, r});
                    continue;
                }
                PageCheck skipped = judged;
                browser->skip(skipped);
                _settle(i, pages[page], skipped, robots, true);
                continue;
            }
            _settle(i, pages[page], judged, robots, true);
        }
        _progress();
    };

    // A page with no answer at all waits while no page has answered yet.
    auto take_page = [&](int page, FetchTrace trace, RobotsAnswer robots) {
        if (m_in.hold_until_reached && !m_reached) {
            // A status of 0 on a trace that was not cancelled means no answer; such a page is
            // counted and held, not judged.
            if (trace.status == 0 && !trace.cancelled) {
                ++m_report.pages;
                m_held.push_back({page, 0, std::move(trace), robots});
                _progress();
                return;
            }
            // A cancelled trace neither releases the held work nor marks the network reached.
            if (trace.cancelled) return;
            m_reached = true;
            // The first page that answers releases everything held, in arrival order, before that
            // page is judged itself.
            for (Held& held : std::exchange(m_held, {})) {
                if (held.page < 0) {
                    _settle_without_page(held.site);
                } else {
                    --m_report.pages;  // counted when it was held
                    judge_page(held.page, std::move(held.trace), held.robots);
                }
            }
        }
        judge_page(page, std::move(trace), robots);
    };

    if (m_in.scope == PassScope::all) {
        // fetch_missing_robots runs before the pages are fetched; each page's robots answer is
        // then looked up in RobotsCache by its final URL.
        fetch_missing_robots(pages, options);
        fetch_politely(pages, options, [&](int page, FetchTrace trace) {
            const QString final_url = trace.final_url.isEmpty() ? pages[page] : trace.final_url;
            // An origin reached only by a redirect was not asked before the pass.
            const RobotsAnswer robots =
                RobotsCache::instance().answer(final_url).value_or(RobotsAnswer::unknown);
            take_page(page, std::move(trace), robots);
        });
    } else {
        // One site: the page at once, robots.txt after it when the page is there.
        for (int page = 0; page < pages.size() && !options.fetch.cut_short(); ++page) {
            FetchTrace trace = fetch_trace_gated(pages[page], options.fetch);
            if (trace.cancelled) break;
            const QString final_url = trace.final_url.isEmpty() ? pages[page] : trace.final_url;
            // robots.txt is asked only for a page fetched without error or answering 404 or 410; a
            // page failing with any other error leaves robots unknown and makes no further
            // request.
            const RobotsAnswer robots =
                trace.error.isEmpty() || trace.status == 404 || trace.status == 410
                    ? robots_answer(final_url, options.fetch)
                    : RobotsAnswer::unknown;
            take_page(page, std::move(trace), robots);
        }
    }
    // When the pass was cut short, the held work stays as it is: the pass is not marked offline,
    // the held sites are not settled, and stopped covers them.
    if (!m_held.empty() && !options.fetch.cut_short()) {
        // Pages were asked and none answered: offline. With no page asked at
        // all, the page-less sites get their verdicts as usual.
        const bool asked =
            std::any_of(m_held.begin(), m_held.end(), [](const Held& h) { return h.page >= 0; });
        if (asked) {
            m_report.offline = true;
        } else {
            for (const Held& held : std::exchange(m_held, {})) _settle_without_page(held.site);
        }
    }
    for (const Deferred& d : deferred) {
        if (options.fetch.cut_short()) break;
        const auto& [page_check, robots] = deferred_pages[d.page];
        PageCheck plain = page_check;
        // Puts back this site's own plain result, since the stored PageCheck holds that of the
        // last site deferred on the page.
        plain.result = d.plain;
        const Check check = _check(d.site);
        const PageCheck judged = browser->review(pages[d.page], check.expected, std::move(plain));
        // A cancelled review ends the loop; the remaining deferred sites get no verdict.
        if (judged.result.cancelled) break;
        _settle(d.site, pages[d.page], judged, robots, true);
        _progress();
    }
    if (browser) {
        m_report.browser_error = browser->launch_error();
        browser->close();
    }
    // Stopped only when a stop left sites without a verdict: a pass cut short after all 5 of 5
    // sites settled is not stopped.
    m_report.stopped = options.fetch.cut_short() && m_report.done < m_report.total;

    // Waits until every row's callback has run, so lost, not_saved and the reasons read next are
    // final.
    m_writer->wait_idle();
    {
        std::lock_guard lock(m_written->mutex);
        m_written->sites = nullptr;
        m_report.lost = m_written->lost;
        m_report.rows_not_saved = m_written->not_saved;
        m_report.history_error = m_written->error;
    }
    // Nothing of an offline pass is kept, not even its row.
    if (m_report.offline) return m_report;
    PassRow row;
    row.started_at_ms = started_ms;
    row.ended_at_ms = m_in.clock().toMSecsSinceEpoch();
    row.started_by = pass_origin_text(m_in.origin);
    row.scope = pass_scope_text(m_in.scope);
    row.sites = m_report.done;
    row.pages = m_report.pages;
    row.lost = m_report.lost;
    row.stopped = m_report.stopped;
    std::shared_ptr<Written> written = m_written;
    m_writer->append_pass(row, [written](const QString& error) {
        std::lock_guard lock(written->mutex);
        if (!error.isEmpty() && written->error.isEmpty()) written->error = error;
    });
    // Waits again so that a failure writing the pass row joins history_error, which keeps the
    // first error, whether from a row or the pass.
    m_writer->wait_idle();
    std::lock_guard lock(m_written->mutex);
    m_report.history_error = m_written->error;
    return m_report;
}

}  // namespace

// The text stored as the pass row's scope; a value outside the enum gives an empty string.
QString pass_scope_text(PassScope scope) {
    switch (scope) {
        case PassScope::selected:
            return "selected";
        case PassScope::after_run:
            return "after run";
        case PassScope::all:
            return "all";
    }
    return {};
}

QString pass_origin_text(PassOrigin origin) {
    switch (origin) {
        case PassOrigin::window:
            return "window";
        case PassOrigin::command_line:
            return "command line";
        case PassOrigin::schedule:
            return "schedule";
    }
    return {};
}

QString pass_page_url(const BacklinkSite& site, PassScope scope) {
    // After a run the backlink URL comes first, otherwise the profile URL; both orders fall back
    // to the signup URL and give an empty string when all three are empty.
    if (scope == PassScope::after_run)
        return qs(!site.backlink_url.empty()  ? site.backlink_url
                  : !site.profile_url.empty() ? site.profile_url
                                              : site.signup_url);
    return qs(!site.profile_url.empty()    ? site.profile_url
              : !site.backlink_url.empty() ? site.backlink_url
                                           : site.signup_url);
}

PassReport run_verification_pass(const PassInput& input,
                                 const std::shared_ptr<HistoryWriter>& writer,
                                 const PassCallbacks& callbacks) {
    // The Pass lives only for this call, which is what its reference members to the input and
    // callbacks require.
    return Pass(input, writer, callbacks).run();
}

}  // namespace quorvik
