/*
 * Fetches a list of URLs on the calling thread by running a local event loop until every job is
 * reported or the fetch options' flags stop the pass. Jobs wait in m_pending. _dispatch runs once
 * at the start and then on each 20 ms tick, and it starts every job whose authority is past its
 * wait and gets a slot from the shared host gate. A finished PageFetch queues _ended, which frees
 * the slot and then either reports the trace through done or, after a first 429 or 503, marks the
 * authority slowed and puts the job back at the front. m_hosts keeps that per-authority state for
 * this pass only.
 */
#include "automation/polite_fetch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <list>
#include <map>
#include <memory>

#include "automation/host_gate.h"

namespace quorvik {

namespace {

// How often waiting jobs are looked at again: the end of a retry wait, or a slot freed by another
// pass on the shared gate, is only noticed on a tick.
constexpr int TICK_MS = 20;

struct Job {
    int index = 0;
    QString url;
    QString authority;
    // Set when the single second attempt is queued; a later 429 or 503 for this job is then
    // reported as its result.
    bool retried = false;
};

struct Authority {
    bool slowed = false;    // one in flight from now on
    qint64 not_before = 0;  // no request until then (pass clock)
};

class PolitePass {
  public:
    PolitePass(const QStringList& urls, const PoliteOptions& options,
               const std::function<void(int, FetchTrace)>& done)
        : m_options(options), m_done(done) {
        // The index is the URL's position in urls, and it is what done receives.
        for (int i = 0; i < urls.size(); ++i)
            m_pending.push_back({i, urls[i], authority_of(QUrl(urls[i])), false});
        m_clock.start();
    }

    void run() {
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [this] { _dispatch(); });
        tick.start(TICK_MS);
        // This first round runs right away, so work starts without waiting for a tick. When it
        // already ends everything (no URLs, or only invalid ones), exec is skipped and the call
        // returns at once.
        _dispatch();
        if (!_finished()) m_loop.exec();
        // Cut short: fetches still in flight end here, unreported.
        m_running.clear();
    }

  private:
    struct Running {
        Job job;
        HostGate::Slot slot;
        std::unique_ptr<PageFetch> fetch;
    };

    bool _finished() const { return m_pending.empty() && m_running.empty(); }

    void _dispatch() {
        if (m_options.fetch.cut_short()) {
            m_loop.quit();
            return;
        }
        HostGate& gate = HostGate::instance();
        const qint64 now = m_clock.elapsed();
        // Every pending job is looked at in each round, so a host that is waiting or at its limit
        // does not hold back jobs for other hosts.
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (!invalid_url_error(it->url).isEmpty()) {
                // Nothing to ask a server: the fetch reports the error itself.
                FetchTrace trace = fetch_trace(it->url, m_options.fetch);
                const int index = it->index;
                it = m_pending.erase(it);
                m_done(index, std::move(trace));
                continue;
            }
            Authority& host = m_hosts[it->authority];
            if (now < host.not_before) {
                ++it;
                continue;
            }
            // A slowed authority is allowed one request in flight. Otherwise the pass adds no
            // limit of its own, and only the gate's limits apply.
            auto slot = gate.try_acquire(it->authority, host.slowed ? 1 : INT_MAX);
            if (!slot) {
                ++it;
                continue;
            }
            _start(std::move(*it), std::move(*slot));
            it = m_pending.erase(it);
        }
        if (_finished()) m_loop.quit();
    }

    void _start(Job job, HostGate::Slot slot) {
        auto fetch = std::make_unique<PageFetch>(m_manager, job.url, m_options.fetch);
        auto run =
            std::make_unique<Running>(Running{std::move(job), std::move(slot), std::move(fetch)});
        Running* raw = run.get();
        // The connection goes through m_context, so a signal that arrives after the pass is gone
        // reaches nothing.
        QObject::connect(raw->fetch.get(), &PageFetch::done, &m_context, [this, raw] {
            // Ends after this signal returns: the fetch is its sender.
            QTimer::singleShot(0, &m_context, [this, raw] { _ended(raw); });
        });
        m_running.push_back(std::move(run));
        raw->fetch->start();
    }

    void _ended(Running* raw) {
        auto it = std::find_if(m_running.begin(), m_running.end(),
                               [raw](const auto& r) { return r.get() == raw; });
        // The entry is missing when the job was already dropped, so a late call does nothing.
        if (it == m_running.end()) return;
        std::unique_ptr<Running> run = std::move(*it);
        m_running.erase(it);
        FetchTrace trace = run->fetch->take();
        Job job = std::move(run->job);
        run.reset();  // the slot is free again
        if (trace.cancelled) {
            _dispatch();
            return;
        }
        // Example: a Retry-After of 30 gives 30,000 ms, which is within the default 120 s limit,
        // so the job waits and is tried again. A Retry-After of 300 gives 300,000 ms, so the 503
        // becomes the page's result, though the authority stays slowed.
        if (trace.status == 429 || trace.status == 503) {
            Authority& host = m_hosts[job.authority];
            host.slowed = true;
            const qint64 wait_ms = trace.retry_after_s ? *trace.retry_after_s * 1000
                                                       : qint64(m_options.default_retry_ms);
            if (!job.retried && wait_ms <= qint64(m_options.max_retry_after_s) * 1000) {
                job.retried = true;
                // max keeps a longer wait that another job of the same authority has already set.
                host.not_before = std::max(host.not_before, m_clock.elapsed() + wait_ms);
                // The job goes to the front, so it starts before jobs that have not been tried
                // yet.
                m_pending.push_front(std::move(job));
                _dispatch();
                return;
            }
        }
        m_done(job.index, std::move(trace));
        _dispatch();
    }

    // Both are references into fetch_politely's arguments; they stay valid because the pass lives
    // only inside that call.
    const PoliteOptions& m_options;
    const std::function<void(int, FetchTrace)>& m_done;
    QNetworkAccessManager m_manager;  // one for the pass: connections are kept alive
    QEventLoop m_loop;
    QObject m_context;  // calls queued to this pass die with it
    QElapsedTimer m_clock;
    std::list<Job> m_pending;
    // Declared after m_manager, so running fetches are destroyed before the manager they use.
    std::list<std::unique_ptr<Running>> m_running;
    std::map<QString, Authority> m_hosts;
};

}  // namespace

void fetch_politely(const QStringList& urls, const PoliteOptions& options,
                    const std::function<void(int, FetchTrace)>& done) {
    PolitePass pass(urls, options, done);
    pass.run();
}

}  // namespace quorvik
