// Whole passes of the link monitor, without a window, against pages served
// on 127.0.0.1: verdicts on the records, one fetch a page, history rows with
// their reasons, and the pass's own row.
#include "monitor/verification_pass.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <mutex>

#include "monitor/link_monitor.h"
#include "support/http_server.h"
#include "support/qt_printers.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Brand settings handed to every pass; the first test expects one expected link per page, as its
// "Matched 0 of 1" result shows.
const Json BRAND = Json{{"site_name", "Brand Co"},
                        {"default_target_url", "https://brand.test"},
                        {"extra_link_1_url", ""},
                        {"extra_link_2_url", ""}};

// Records are shared_ptrs, so the test reads the status and last_result the pass writes into the
// same objects; the mutex is shared as well and goes to each input as records_mutex.
struct Queue {
    std::vector<std::shared_ptr<BacklinkSite>> sites;
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();

    // Each site starts as "Submitted", so a later "Verified" or "Needs Follow-Up" shows the pass
    // wrote the record, and the stopped test can check that nothing changed.
    void add(const QString& name, const QString& profile) {
        auto s = std::make_shared<BacklinkSite>();
        s->name = ss(name);
        s->profile_url = ss(profile);
        s->status = "Submitted";
        sites.push_back(s);
    }
    // Each call builds a fresh PassInput over the same records and lock; the default scope is all,
    // which the history records as "all".
    PassInput input(PassScope scope = PassScope::all) const {
        PassInput in;
        in.sites = sites;
        in.records_mutex = lock;
        in.brand = [] { return BRAND; };
        // A fixed clock, so every call returns the same moment.
        in.clock = [] { return QDateTime(QDate(2026, 12, 16), QTime(9, 0)); };
        in.scope = scope;
        in.fetch.timeout_ms = 5000;
        return in;
    }
};

// Title and paragraph carry no links, so only the anchors passed in can match.
QByteArray page(const QByteArray& anchors) {
    return "<html><head><title>Profile</title></head><body><p>About us.</p>" + anchors +
           "</body></html>";
}

}  // namespace

// A and B share /ok, so only two distinct pages are fetched (/ok and /none), with one hit on /ok;
// D has no URL, so nothing is fetched for it.
TEST(VerificationPass, JudgesEverySiteFetchesEachPageOnceAndRecordsThePass) {
    TestHttpServer server;
    server.route("/ok", HttpResponse::html(page(R"(<a href="https://brand.test/">Brand</a>)")));
    server.route("/none", HttpResponse::html(page("<p>nothing</p>")));
    QTemporaryDir dir;
    LinkMonitor monitor(dir.path(), [] { return QDateTime(QDate(2026, 12, 16), QTime(9, 0)); });
    Queue q;
    q.add("A", server.url("/ok"));
    q.add("B", server.url("/ok"));  // the same page
    q.add("C", server.url("/none"));
    q.add("D", "");  // nothing to fetch
    // Every (done, total) call is kept, but only the last one is checked, as (4, 4).
    std::vector<std::pair<int, int>> progress;
    PassCallbacks cb;
    cb.progress = [&](int done, int total) { progress.emplace_back(done, total); };
    const PassReport r = monitor.run(q.input(), cb);

    EXPECT_EQ(server.hits("/ok"), 1);
    EXPECT_EQ(r.total, 4);
    EXPECT_EQ(r.done, 4);
    EXPECT_EQ(r.verified, 2);
    EXPECT_EQ(r.pages, 2);
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(r.history_error.isEmpty());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(4, 4));
    EXPECT_EQ(q.sites[0]->status, "Verified");
    EXPECT_EQ(q.sites[2]->status, "Needs Follow-Up");
    EXPECT_EQ(q.sites[2]->last_result,
              ss("Matched 0 of 1 expected links on " + server.url("/none")));
    EXPECT_EQ(q.sites[3]->last_result,
              "Verification failed: No profile URL available for verification.");
    // D was never fetched, so it has no history to check; C's page lacked the link (missing),
    // while A and B count.
    for (const SiteVerdict& v : r.sites) {
        if (v.name == "D") continue;
        EXPECT_TRUE(v.history_saved) << v.name.toStdString();
        EXPECT_EQ(v.health, v.name == "C" ? Health::missing : Health::counts);
    }

    // A LinkHistory opened on the monitor's folder reads back what the pass wrote; the pass row is
    // expected to name "window" and to count four sites but only two pages.
    LinkHistory history(monitor.path());
    const auto pass = history.last_complete_pass();
    ASSERT_TRUE(pass.has_value());
    EXPECT_EQ(pass->started_by, "window");
    EXPECT_EQ(pass->scope, "all");
    EXPECT_EQ(pass->sites, 4);
    EXPECT_EQ(pass->pages, 2);
    // Rows are looked up by the page key and the target; anchor text and href are stored as the
    // page wrote them, trailing slash included.
    const HistoryRow row = history.rows(page_key(server.url("/ok")), "https://brand.test").first();
    EXPECT_EQ(row.anchor_texts, QStringList({"Brand"}));
    EXPECT_EQ(row.hrefs, QStringList({"https://brand.test/"}));
}

// The same page checked three times: an anchor's new text is a change, not
// a loss; a link moved to another page of the brand's host is a loss that
// says where it points now.
TEST(VerificationPass, AnchorChangesAndMovedLinksAcrossPasses) {
    TestHttpServer server;
    // The server thread reads body while the test thread replaces it, so m guards both sides.
    QByteArray body = page(R"(<a href="https://brand.test/">Brand</a>)");
    std::mutex m;
    // The handler reads body on each request, so every pass sees the page as it was last set.
    server.route("/p", [&](const HttpRequest&) {
        std::lock_guard lock(m);
        return HttpResponse::html(body);
    });
    QTemporaryDir dir;
    LinkMonitor monitor(dir.path(), [] { return QDateTime::currentDateTime(); });
    Queue q;
    q.add("Forum", server.url("/p"));
    // Swaps the page under the lock, runs a selected-scope pass, and returns its single verdict,
    // or an empty one so the checks fail instead of crashing.
    auto pass = [&](const QByteArray& next) {
        {
            std::lock_guard lock(m);
            body = next;
        }
        const PassReport r = monitor.run(q.input(PassScope::selected));
        EXPECT_EQ(r.sites.size(), 1u);
        return r.sites.empty() ? SiteVerdict{} : r.sites.front();
    };
    EXPECT_EQ(pass(page(R"(<a href="https://brand.test/">Brand</a>)")).lost_reason, "");
    // Whitespace and the line break inside the anchor are expected to collapse into "Cheap
    // plumbing".
    const SiteVerdict changed = pass(page(R"(<a href="https://brand.test/">  Cheap
        plumbing </a>)"));
    EXPECT_EQ(changed.lost_reason, "");
    EXPECT_EQ(changed.change_reason, "Anchor changed from \"Brand\" to \"Cheap plumbing\"");
    EXPECT_EQ(changed.status, "Verified");
    // The link now points to another path on an upper-case WWW host; the reason is expected to
    // quote the href exactly as the page wrote it.
    const SiteVerdict moved = pass(page(
        R"(<a href="https://WWW.brand.test/other">Brand</a><a href="https://elsewhere.test/">x</a>)"));
    EXPECT_EQ(moved.lost_reason,
              "Now links to https://WWW.brand.test/other");  // as the page wrote it
    EXPECT_EQ(moved.status, "Needs Follow-Up");
    // Lost once: the next pass over the same page gives no reason again.
    EXPECT_EQ(pass(page(R"(<a href="https://brand.test/other">Brand</a>)")).lost_reason, "");
    LinkHistory history(monitor.path());
    // All four runs used selected scope, so none counts as a complete pass over all sites.
    EXPECT_EQ(history.passes().size(), 4);
    EXPECT_EQ(history.passes().first().scope, "selected");
    EXPECT_EQ(history.last_complete_pass(), std::nullopt);  // no pass over all sites
}

// A stop before the fetches: nothing judged, no record touched, a stopped
// pass recorded.
TEST(VerificationPass, AStoppedPassLeavesTheRecordsAndSaysSo) {
    TestHttpServer server;
    // 3000 ms is far past the 300 ms stop, so the stop arrives while the fetches are still
    // waiting.
    HttpResponse slow = HttpResponse::html(page(""));
    slow.delay_ms = 3000;
    server.route("/slow", slow);
    QTemporaryDir dir;
    LinkMonitor monitor(dir.path(), [] { return QDateTime::currentDateTime(); });
    Queue q;
    for (int i = 0; i < 3; ++i)
        q.add(QString("S%1").arg(i), server.url(QString("/slow?%1").arg(i)));
    PassInput in = q.input();
    in.fetch.stop = std::make_shared<std::atomic_bool>(false);
    // The stopper sets the shared flag from another thread after 300 ms, while run() blocks.
    std::thread stopper([stop = in.fetch.stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop->store(true);
    });
    const PassReport r = monitor.run(in);
    // Joined before the checks so the thread never outlives the test.
    stopper.join();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.done, 0);
    for (const auto& s : q.sites) EXPECT_EQ(s->status, "Submitted");
    LinkHistory history(monitor.path());
    // Exactly one pass row, marked stopped, and it does not count as complete.
    ASSERT_EQ(history.passes().size(), 1);
    EXPECT_TRUE(history.passes().first().stopped);
    EXPECT_EQ(history.last_complete_pass(), std::nullopt);
}
