// Many pages at once through the host gate: limits, Retry-After, Stop.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHash>
#include <chrono>
#include <thread>

#include "automation/host_gate.h"
#include "automation/polite_fetch.h"
#include "automation/verification.h"
#include "support/http_server.h"
#include "support/qt_printers.h"

using namespace quorvik;
using quorvik::test::HttpRequest;
using quorvik::test::HttpResponse;
using quorvik::test::TestHttpServer;

namespace {

// Builds a "busy" page with the given status; the Retry-After header is added only when a value is
// given, so a caller can test both an absent header and the value "0".
HttpResponse status_page(int status, const QByteArray& retry_after = {}) {
    HttpResponse r = HttpResponse::html("busy");
    r.status = status;
    if (!retry_after.isEmpty()) r.headers.append(qMakePair(QByteArray("Retry-After"), retry_after));
    return r;
}

// Answers with `first`, then with a page that links to the brand.
TestHttpServer::Handler busy_then_fine(HttpResponse first) {
    // The counter lives in a shared_ptr so every copy of the handler shares it, and it is atomic
    // because the server may answer from more than one thread. fetch_add returns the old value, so
    // only the first request gets `first`.
    auto calls = std::make_shared<std::atomic_int>(0);
    return [calls, first](const HttpRequest&) {
        if (calls->fetch_add(1) == 0) return first;
        return HttpResponse::html(R"(<a href="https://brand.test/docs">docs</a>)");
    };
}

// Each page's trace is keyed by its index in the URL list, next to the wall time of the whole
// pass.
struct Outcome {
    QHash<int, FetchTrace> pages;
    qint64 wall_ms = 0;
};

// fetch_politely reports each page through the callback with its index. The timer is read only
// after the call returns, so wall_ms covers the whole pass, and capturing out by reference lasts
// as long as the callback can be called. A page reported twice fails the test.
Outcome run_pass(const QStringList& urls, const PoliteOptions& options = {}) {
    Outcome out;
    QElapsedTimer t;
    t.start();
    fetch_politely(urls, options, [&](int i, FetchTrace trace) {
        EXPECT_FALSE(out.pages.contains(i)) << "page " << i << " reported twice";
        out.pages.insert(i, std::move(trace));
    });
    out.wall_ms = t.elapsed();
    return out;
}

}  // namespace

// Accepts delta-seconds, with surrounding spaces allowed, and the three HTTP date forms:
// IMF-fixdate, RFC 850 and asctime. Dates are measured from now, and one in the past gives 0. A
// negative number, a word or an empty value gives no wait at all, which is different from a wait
// of 0.
TEST(RetryAfter, SecondsAndHttpDates) {
    // A fixed now makes each date an exact count of seconds; for example 12:01:00 against 12:00:00
    // is 60.
    const QDateTime now = QDateTime::fromString("2026-01-10T12:00:00Z", Qt::ISODate);
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"2", 2},
        {" 120 ", 120},
        {"0", 0},
        {"Sat, 10 Jan 2026 12:00:30 GMT", 30},
        {"Saturday, 10-Jan-26 12:01:00 GMT", 60},
        {"Sat Jan 10 12:00:05 2026", 5},
        {"Fri, 09 Jan 2026 12:00:00 GMT", 0},  // in the past: now
        {"-5", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, seconds] : cases)
        EXPECT_EQ(parse_retry_after(value, now), seconds) << value;
}

// A 301 then a 307 are followed; each hop is recorded with the URL it led to and its status, and
// the trace ends at the last URL. The header lookup ignores case, since the header is sent as
// "X-Served-By".
TEST(FetchTrace, StatusRedirectsHeadersAndFinalUrl) {
    TestHttpServer server;
    server.route("/old", HttpResponse::redirect("/mid", 301));
    server.route("/mid", HttpResponse::redirect("/new", 307));
    HttpResponse page = HttpResponse::html("<p>here</p>");
    page.headers.append(qMakePair(QByteArray("X-Served-By"), QByteArray("test")));
    server.route("/new", page);
    const FetchTrace t = fetch_trace(server.url("/old"));
    EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
    EXPECT_EQ(t.requested_url, server.url("/old"));
    EXPECT_EQ(t.final_url, server.url("/new"));
    EXPECT_EQ(t.status, 200);
    ASSERT_EQ(t.redirects.size(), 2);
    EXPECT_EQ(t.redirects[0].url, server.url("/mid"));
    EXPECT_EQ(t.redirects[0].status, 301);
    EXPECT_EQ(t.redirects[1].url, server.url("/new"));
    EXPECT_EQ(t.redirects[1].status, 307);
    EXPECT_EQ(t.header("x-served-by"), "test");
    EXPECT_EQ(t.body, "<p>here</p>");
    EXPECT_GE(t.elapsed_ms, 0);

    // A 503 keeps its status and its parsed Retry-After, and it fills error with the text format
    // that the pass tests below also expect.
    server.route("/busy", status_page(503, "7"));
    const FetchTrace busy = fetch_trace(server.url("/busy"));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.retry_after_s, 7);
    EXPECT_EQ(busy.error, "503 Server Error: Service Unavailable for url: " + server.url("/busy"));
}

// The slow host answers its one page first with a 429 asking for 2 s, then with a page linking to
// the brand. The other host has six pages that each take 300 ms, so three rounds of two finish in
// about 900 ms, well inside the 2 s hold.
TEST(PolitePass, RetryAfterHoldsOnlyThatAuthority) {
    TestHttpServer slow_host;
    TestHttpServer other_host;
    slow_host.route("/busy", busy_then_fine(status_page(429, "2")));
    HttpResponse late = HttpResponse::html("<p>other</p>");
    late.delay_ms = 300;
    QStringList urls{slow_host.url("/busy")};
    for (int i = 0; i < 6; ++i) {
        other_host.route(QString("/p%1").arg(i), late);
        urls.append(other_host.url(QString("/p%1").arg(i)));
    }
    const Outcome out = run_pass(urls);

    ASSERT_EQ(out.pages.size(), urls.size());
    // Exactly two requests reach the slow host: the refused one and a single retry.
    const QList<HttpRequest> asked = slow_host.requests();
    ASSERT_EQ(asked.size(), 2);
    // The second request waits the 2 s the server asked for.
    EXPECT_GE(asked[1].received_ms - asked[0].received_ms, 1950);
    // Meanwhile the other host is served at full pace: 6 pages, 2 at a time.
    for (const HttpRequest& r : other_host.requests()) EXPECT_LT(r.received_ms, 1500);
    // The page's verdict is that of its second answer.
    const FetchTrace& busy = out.pages[0];
    // The page is reported once, with the 200 of its retry and no error, not with the 429 that
    // came before it.
    EXPECT_EQ(busy.status, 200);
    EXPECT_TRUE(busy.error.isEmpty());
    EXPECT_TRUE(match_expected_links(urls[0], busy.body, {"https://brand.test/docs"}).verified);
}

// A Retry-After of 3600 s is over the two-minute limit, so the page fails on its first answer with
// one hit. A Retry-After of 0 gets one more request, and a second refusal fails the page after two
// hits. Each error text ends with the page's own URL.
TEST(PolitePass, SlowDownAnswersThatFailThePage) {
    TestHttpServer server;
    struct Case {
        const char* path;
        HttpResponse first;
        HttpResponse second;
        int hits;
        const char* error;
    };
    const Case cases[] = {
        // A wait past two minutes: the server's own error at once.
        {"/long", status_page(429, "3600"), status_page(200), 1,
         "429 Client Error: Too Many Requests for url: "},
        // Asked once more, and refused again.
        {"/twice", status_page(503, "0"), status_page(503, "0"), 2,
         "503 Server Error: Service Unavailable for url: "},
    };
    QStringList urls;
    for (const auto& c : cases) {
        // Each route gets its own counter, so the two cases count their requests separately.
        auto calls = std::make_shared<std::atomic_int>(0);
        server.route(c.path, [calls, first = c.first, second = c.second](const HttpRequest&) {
            return calls->fetch_add(1) == 0 ? first : second;
        });
        urls.append(server.url(c.path));
    }
    const Outcome out = run_pass(urls);
    for (int i = 0; i < urls.size(); ++i) {
        EXPECT_EQ(server.hits(cases[i].path), cases[i].hits) << cases[i].path;
        EXPECT_EQ(out.pages[i].error, cases[i].error + urls[i]);
    }
    // Neither case waits: the 3600 s is not honoured and the 0 s costs nothing, so the pass ends
    // well under the hold that either answer could have caused.
    EXPECT_LT(out.wall_ms, 1500);
}

// Four ports on one server make four authorities with six slow pages each. The gate is capped at 5
// in flight overall, and each port still never sees more than 2 at once.
TEST(PolitePass, NeverMoreInFlightThanTheGateAllows) {
    TestHttpServer server;
    HttpResponse late = HttpResponse::html("<p>x</p>");
    late.delay_ms = 60;
    QStringList urls;
    for (int p = 0; p < 4; ++p) {
        // The first port is the server's own; each further one is added to it, and a 0 from
        // add_port means it could not bind, which ends the test.
        const quint16 port = p == 0 ? server.port() : server.add_port();
        ASSERT_NE(port, 0);
        for (int i = 0; i < 6; ++i) {
            const QString path = QString("/%1/%2").arg(p).arg(i);
            server.route(path, late);
            urls.append(server.url(port, path));
        }
    }
    HostGate::instance().set_limits(0, 5);
    const Outcome out = run_pass(urls);
    // HostGate is one instance for the whole process, so its default limits are put back before
    // anything else runs.
    HostGate::instance().set_limits(HostGate::MAX_PER_AUTHORITY, HostGate::MAX_IN_FLIGHT);
    EXPECT_EQ(out.pages.size(), urls.size());
    EXPECT_EQ(server.requests().size(), urls.size());  // each page once
    EXPECT_EQ(server.peak_in_flight_per_port(), 2);
    EXPECT_EQ(server.peak_in_flight(), 5);
    // After the pass the gate has released every slot and every held byte.
    EXPECT_EQ(HostGate::instance().in_flight(), 0);
    EXPECT_EQ(HostGate::instance().held_bytes(), 0);
}

// Twenty 400 ms pages on one authority run two at a time. The stop comes at 600 ms, so the first
// pair (done by about 400 ms) is reported, and the second pair, started at 400 ms, is cut short
// and never reported. The pass ends before the 800 ms the second pair would need.
TEST(PolitePass, StopEndsThePassAndReportsNoPageCutShort) {
    TestHttpServer server;
    HttpResponse late = HttpResponse::html("<p>x</p>");
    late.delay_ms = 400;
    QStringList urls;
    for (int i = 0; i < 20; ++i) {
        server.route(QString("/%1").arg(i), late);
        urls.append(server.url(QString("/%1").arg(i)));
    }
    PoliteOptions options;
    // The stop flag is a shared atomic so the stopper thread can set it while the pass runs on
    // this thread.
    options.fetch.stop = std::make_shared<std::atomic_bool>(false);
    std::thread stopper([flag = options.fetch.stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        flag->store(true);
    });
    const Outcome out = run_pass(urls, options);
    // The stopper is joined before the checks, so it has finished whatever the outcome.
    stopper.join();
    EXPECT_EQ(out.pages.size(), 2);  // the first two; the next two were cut short
    for (const FetchTrace& t : out.pages) EXPECT_TRUE(t.error.isEmpty());
    EXPECT_LT(out.wall_ms, 1000);
    EXPECT_EQ(HostGate::instance().in_flight(), 0);
}
