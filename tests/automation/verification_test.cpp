/*
 * Tests the backlink checker end to end: URL normalization and relative resolution, two HTML link
 * extractors, UTF-8 cleaning, and verify_backlink_urls and fetch_page against a local
 * TestHttpServer. The pure-function tests are tables of input and expected output, and each input
 * is streamed into the failure message so a failing row can be found. In the Verify fixture each
 * test registers routes on its own server before fetching server.url(path), so every fetch stays
 * on the local machine. The later tests cover HTTP errors, redirects, a size cap, cancellation
 * from another thread and a total deadline.
 */
#include "automation/verification.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <chrono>
#include <thread>

#include "automation/tag_scanner.h"
#include "automation/url_parts.h"
#include "core/thread_handoff.h"
#include "support/http_server.h"
#include "support/qt_printers.h"

using namespace quorvik;
using quorvik::test::HttpResponse;
using quorvik::test::TestHttpServer;

namespace {

// Returns the process's resident memory in kibibytes from the VmRSS line of /proc/self/status, or
// 0 when the file cannot be opened or has no such line; in that case the memory check in the
// huge-body test compares 0 with 0.
qint64 resident_kib() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // For "VmRSS:\t  51234 kB", mid(6) leaves "\t  51234 kB", trimmed() gives "51234 kB" and
        // the first space-separated field converts to 51234.
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

}  // namespace

// The rows pin the rules: surrounding spaces are trimmed, the scheme is lowercased but the host
// keeps its case, query and fragment are dropped and every trailing slash is removed, while user
// info, port and inner spaces stay; text without a scheme and host, relative paths, mailto and
// javascript URLs, an empty host and empty input give an empty string.
TEST(NormalizeUrl, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://Brand.Test/Pricing/", "https://Brand.Test/Pricing"},
        {"  HTTPS://brand.test/a//?q=1#f ", "https://brand.test/a"},
        {"https://brand.test", "https://brand.test"},
        {"https://brand.test/", "https://brand.test"},
        {"http://user@brand.test:8080/x", "http://user@brand.test:8080/x"},
        {"brand.test/pricing", ""},
        {"www.brand.test", ""},
        {"mailto:hi@brand.test", ""},
        {"javascript:void(0)", ""},
        {"/relative/path", ""},
        {"https:///nohost", ""},
        {"https://brand.test/with space/", "https://brand.test/with space"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_url(in), out) << in;
}

// A bare name replaces the last base segment, "../" climbs one level but never above the root, a
// leading "//" replaces the authority, and "?y" or an empty reference keeps the base path.
TEST(ResolveUrl, RelativeReferences) {
    const UrlParts base = UrlParts::split("http://a.test/b/c/d;p?q");
    const std::pair<const char*, const char*> cases[] = {
        {"g", "http://a.test/b/c/g"},      {"./g", "http://a.test/b/c/g"},
        {"g/", "http://a.test/b/c/g"},     {"/g", "http://a.test/g"},
        {"//G.test/x", "http://G.test/x"}, {"?y", "http://a.test/b/c/d;p"},
        {"../g", "http://a.test/b/g"},     {"../../../g", "http://a.test/g"},
        {"/./g/../h", "http://a.test/h"},  {"https://o.test/p/", "https://o.test/p"},
        {"", "http://a.test/b/c/d;p"},
    };
    for (const auto& [ref, expected] : cases) {
        const UrlParts r = UrlParts::split(ref).resolved_against(base);
        // Only scheme, authority and path are joined, so no query of the resolved URL is compared;
        // normalize_url then removes trailing slashes, which is why "g/" expects ".../g".
        const QString joined = r.scheme + "://" + r.authority + r.path;
        EXPECT_EQ(normalize_url(joined), expected) << ref;
    }
}

// Within each tag href comes before src whatever their order, so the x-y tag yields "/5" then
// "/4". Attribute names match in any case, character references are decoded, and empty values and
// the contents of scripts, styles and comments give nothing. A link written inside a table is
// still found.
TEST(LinkCollector, HrefThenSrcInDocumentOrder) {
    struct Case {
        const char* html;
        QStringList links;
    };
    const Case cases[] = {
        {R"(<a href="/1">x</a><img src="/2"><link HREF="/3"><x-y src="/4" href="/5"/>)",
         {"/1", "/2", "/3", "/5", "/4"}},
        {R"(<script>var s = '<a href="/no">';</script><style>a[href="/no2"]{}</style><a href="/yes">)",
         {"/yes"}},
        {R"(<a href="/a?x=1&amp;y=2">)", {"/a?x=1&y=2"}},
        {R"(<a href="">empty</a><a>none</a><iframe src="/f">)", {"/f"}},
        {R"(<a href="/first" href="/second">)", {"/second"}},  // the last value counts
        {R"(<!-- <a href="/comment"> --><table><a href="/fostered"></a></table>)", {"/fostered"}},
    };
    for (const auto& c : cases) {
        // A new collector for each case, so links from one page cannot carry into the next.
        LinkCollector collector;
        collector.feed(c.html);
        EXPECT_EQ(collector.links, c.links) << c.html;
    }
}

// Start tags as the rule reads them, not as a tree builder nests them.
TEST(TagScanner, StartTagsWhateverTheElement) {
    struct Case {
        const char* html;
        std::vector<std::string> links;
    };
    // scan_start_tag_links returns byte strings, so decoded references appear as UTF-8 bytes in
    // the expected values. href and src are kept apart: in the img row the empty last src yields
    // nothing while href still counts, and names such as xlink:href or data-href are not href.
    const Case cases[] = {
        // Inside elements whose content a tree builder keeps as text.
        {R"(<textarea><a href="/t"></textarea>)", {"/t"}},
        {R"(<title><a href="/ti"></title>)", {"/ti"}},
        {R"(<xmp><a href="/x"></xmp><noembed><a href="/ne"></noembed>)", {"/x", "/ne"}},
        {R"(<noframes><a href="/nf"></noframes><iframe><a href="/if"></iframe>)", {"/nf", "/if"}},
        {R"(<plaintext><a href="/p1"></plaintext><a href="/p2">)", {"/p1", "/p2"}},
        {R"(<noscript><img src="/ns"></noscript>)", {"/ns"}},
        // Only script and style are raw text, ended by their own end tag.
        {R"(<script><a href="/no"></SCRIPT ><a href="/s">)", {"/s"}},
        {R"(<style>a{}</styles><a href="/no"></style/><a href="/st">)", {"/st"}},
        {R"(<script src="/js"><a href="/never">)", {"/js"}},
        {R"(<script>x</script)", {}},
        // Attributes: the last of two counts, any letter case, quoting.
        {R"(<a HREF="/1" href='/2' Href=/3>)", {"/3"}},
        {R"(<img src="/s" SRC="" href="/h">)", {"/h"}},
        {R"(<a/href="/slash"/>)", {"/slash"}},
        {"<a\nhref\n=\n\"/nl\"\n>", {"/nl"}},
        {R"(<a href>x<a href="">y<a src=>)", {}},
        {R"(<svg><a xlink:href="/xl"></a></svg>)", {}},
        {R"(<a data-href="/d" =href="/e">)", {}},
        // Character references in values.
        {R"(<a href="/a?x=1&amp;y=2&#x2F;&#47;&sol;">)", {"/a?x=1&y=2///"}},
        {R"(<a href="/?a=1&copy=2&notit;&not;&amp">)", {"/?a=1&copy=2&notit;\xc2\xac&"}},
        {R"(<a href="&#0;&#x80;&#xD800;&#1114112;&#;&#x;">)",
         {"\xef\xbf\xbd\xe2\x82\xac\xef\xbf\xbd\xef\xbf\xbd&#;&#x;"}},
        // No tags in comments, doctypes, processing instructions or end tags.
        {R"(<!-- <a href="/c"> --><!--><a href="/c1"><!---><a href="/c2">)", {"/c1", "/c2"}},
        {R"(<!-- x --!><a href="/c3"><!DOCTYPE html><?xml v="<a href='/q'>"?><a href="/d">)",
         {"/c3", "/d"}},
        {R"(</a href="/end"><a href="/after">)", {"/after"}},
        {R"(<![CDATA[<a href="/cd">]]>)", {}},
        // Not a tag at all, or cut off by the end of the text.
        {R"(< a href="/sp"><3 <a href="/ok">)", {"/ok"}},
        {R"(<a href="/open)", {}},
        {R"(<a href="/x" )", {}},
        {"<", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_start_tag_links(c.html), c.links) << c.html;
}

TEST(DropInvalidUtf8, KeepsValidSequencesOnly) {
    // "a\xff" "b\xc3" is written as two literals because "\xffb" would be read as one longer hex
    // escape; the row shows a stray byte dropped mid-text and a lead byte cut off at the end
    // dropped too.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"a\xff"
         "b\xc3",
         "ab"},
        {"\xed\xa0\x80x", "x"},  // a surrogate is not UTF-8
        {"\xc0\xafy", "y"},      // overlong
        {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
    };
    // The input is printed in hex, since raw invalid bytes would not show readably in a failure
    // message.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(drop_invalid_utf8(in), out) << in.toHex().toStdString();
}

// gtest builds a new fixture for each test, so each test gets its own server with no routes left
// from another; fast limits the fetch time-out to 2000 ms so the failure cases end quickly.
class Verify : public ::testing::Test {
  protected:
    TestHttpServer server;
    FetchOptions fast = [] {
        FetchOptions o;
        o.timeout_ms = 2000;
        return o;
    }();

    // Fetches the given path of this test's server and checks the expected URLs with the fast
    // options.
    VerificationResult verify(const QString& path, const QStringList& expected) {
        return verify_backlink_urls(server.url(path), expected, fast);
    }
};

// Expected URLs are compared with the page's links after normalization and resolution against the
// page URL, and the same path on another host also counts. Per the row comments, a host differing
// only in letter case matches only through the page text; the entity-written host matches neither
// way.
TEST_F(Verify, MatchingRules) {
    server.route("/page", HttpResponse::html(R"(
        <a href="https://brand.test/docs/">docs</a>
        <a href="https://brand.test/pricing?ref=1#top">pricing</a>
        <a href="/features">relative</a>
        <a href="https://other.test/blog/">other host</a>
        <a href="https://BRAND.test">home, other case</a>
        <a href="https://B&#82;AND2.test">entity-written host</a>)"));
    struct Case {
        const char* expected;
        bool matched;
    };
    const Case cases[] = {
        {"https://brand.test/docs", true},      // trailing "/" on the page
        {"https://brand.test/pricing", true},   // query and fragment appended
        {"https://brand.test/features", true},  // relative link, same path
        {"https://elsewhere.test/blog", true},  // same path on any host
        {"https://brand.test", true},           // other case: only as text in the page
        {"https://brand2.test", false},         // other case, not in the text either
        {"brand.test/docs", false},             // no scheme never matches
        {"https://brand.test/missing", false},
    };
    for (const auto& c : cases) {
        const auto r = verify("/page", {c.expected});
        // Every row must fetch without error, so a false verdict comes from matching alone.
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(r.verified, c.matched) << c.expected;
    }
    // With several expected URLs the verdict needs all of them; matched_urls lists only those
    // found, in the order given, and checked_url is the URL requested.
    const auto r = verify("/page", {"https://brand.test/docs", "https://brand.test/nope",
                                    "https://brand.test/pricing"});
    EXPECT_FALSE(r.verified);
    EXPECT_EQ(r.matched_urls,
              (QStringList{"https://brand.test/docs", "https://brand.test/pricing"}));
    EXPECT_EQ(r.checked_url, server.url("/page"));
    EXPECT_TRUE(verify("/page", {}).verified);  // nothing expected: a fetched page verifies

    // The last request is the one made by the verify call just above; the loop compares header
    // names in any case and keeps the result of the last User-Agent header seen.
    const auto headers = server.requests().last().headers;
    bool agent = false;
    for (const auto& [name, value] : headers) {
        if (name.toLower() == "user-agent") agent = value == "Mozilla/5.0";
    }
    EXPECT_TRUE(agent);
}

// Each failure must give no verdict, an error containing the listed text, checked_url equal to the
// input and an answer within 6000 ms; the self-redirect must stop at a redirect limit and the
// hanging route at the 2000 ms time-out.
TEST_F(Verify, FailuresCarryReadableErrors) {
    HttpResponse gone = HttpResponse::html("gone");
    gone.status = 404;
    HttpResponse boom = HttpResponse::html("boom");
    boom.status = 500;
    server.route("/404", gone);
    server.route("/500", boom);
    server.route("/loop", HttpResponse::redirect("/loop"));
    server.route("/slow", HttpResponse::hanging());
    struct Case {
        QString url;
        const char* contains;
    };
    const Case cases[] = {
        {server.url("/404"), "404 Client Error: Not Found for url: "},
        {server.url("/500"), "500 Server Error: Internal Server Error for url: "},
        {server.url("/loop"), "Too many redirects"},
        {server.url("/slow"), "Timed out"},
        {QString("http://127.0.0.1:%1/").arg(quorvik::test::closed_port()), "Connection refused"},
        {"not a url", "Invalid URL"},
    };
    for (const auto& c : cases) {
        QElapsedTimer t;
        t.start();
        const auto r = verify_backlink_urls(c.url, {"https://brand.test"}, fast);
        EXPECT_FALSE(r.verified);
        EXPECT_TRUE(r.error.contains(c.contains))
            << c.url.toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(r.checked_url, c.url);
        EXPECT_LT(t.elapsed(), 6000) << c.url.toStdString();
    }
    // With no options and an empty URL the call returns a fixed message and an empty checked_url.
    const auto none = verify_backlink_urls("", {"https://brand.test"});
    EXPECT_EQ(none.error, "No profile URL available for verification.");
    EXPECT_EQ(none.checked_url, "");
}

// The redirect to "/new/" is followed and its target fetched once, yet checked_url stays "/old";
// resolving against "/new/" instead would give "/new/pricing" and fail the check.
TEST_F(Verify, RedirectIsFollowedButTheRequestedUrlIsReported) {
    server.route("/old", HttpResponse::redirect("/new/"));
    server.route("/new/", HttpResponse::html(R"(<a href="pricing">rel</a>)"));
    const auto r = verify("/old", {"https://brand.test/pricing"});
    EXPECT_EQ(r.checked_url, server.url("/old"));
    // Relative links resolve against the requested URL, so "pricing" is /pricing.
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(server.hits("/new/"), 1);
}

TEST_F(Verify, InvalidUtf8IsDropped) {
    server.route("/bytes", HttpResponse::html("<a href=\"https://brand.test/\xff"
                                              "docs\">x</a>\xc3"));
    EXPECT_TRUE(verify("/bytes", {"https://brand.test/docs"}).verified);
}

// The server streams 1 GiB; with an 8 MiB cap fetch_page must stop at exactly 8 MiB, mark the
// result truncated without an error, grow resident memory by under 100 * 1024 KiB, that is 100
// MiB, and finish within 20 s.
TEST_F(Verify, HugeBodyStopsAtTheCapWithoutGrowingMemory) {
    HttpResponse huge = HttpResponse::html("<p>padding padding padding</p>\n");
    huge.stream_bytes = qint64(1) << 30;  // 1 GiB
    server.route("/huge", huge);
    server.route("/small", HttpResponse::html("<a href=\"https://brand.test/x\">x</a>"));
    const qint64 before = resident_kib();
    QElapsedTimer t;
    t.start();
    FetchOptions capped;
    capped.timeout_ms = 5000;
    capped.max_body_bytes = 8 * 1024 * 1024;
    const FetchResult page = fetch_page(server.url("/huge"), capped);
    EXPECT_TRUE(page.truncated);
    EXPECT_TRUE(page.error.isEmpty()) << page.error.toStdString();
    EXPECT_EQ(page.body.size(), 8 * 1024 * 1024);
    EXPECT_LT(resident_kib() - before, 100 * 1024);
    EXPECT_LT(t.elapsed(), 20000);
    // The verdict uses what was read.
    const auto r = verify_backlink_urls(server.url("/huge"), {"https://brand.test/x"}, capped);
    // The capped body holds only padding, so truncation gives no error and no verdict, because the
    // link is never read.
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_FALSE(r.verified);
}

TEST_F(Verify, FetchCutShortIsNoVerdict) {
    // A page that trickles in: nothing of it may be judged once the fetch is cut short.
    HttpResponse drip =
        HttpResponse::html(QByteArray(4000, ' ') + "<a href=\"https://brand.test/a\">");
    // The 4031-byte body in 100-byte chunks every 200 ms takes about 41 chunks, roughly 8 s, so
    // the link has not arrived when either cancellation comes at 800 ms, while each 200 ms gap
    // stays well under the 2000 ms time-out.
    drip.chunk_size = 100;
    drip.chunk_delay_ms = 200;
    server.route("/drip", drip);
    const QStringList expected{"https://brand.test/a", "https://brand.test/b",
                               "https://brand.test/c"};

    // The thread's loops are told to quit (shut-down of a worker).
    VerificationResult by_quit;
    // by_quit is written on the worker; handoff_release follows that write, and handoff_acquire on
    // this thread runs only after wait() has returned true.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        by_quit = verify_backlink_urls(server.url("/drip"), expected, fast);
        handoff_release(&by_quit);
    }));
    worker->start();
    QThread::msleep(800);
    worker->quit();
    // If quitting did not end the fetch, the drip would run about 8 s and this 5000 ms wait would
    // fail.
    ASSERT_TRUE(worker->wait(5000));
    handoff_acquire(&by_quit);

    // The cancel flag is raised by another thread.
    FetchOptions cancellable = fast;
    // The flag is shared by the raiser thread and these options, so storing true at 800 ms reaches
    // the running fetch.
    cancellable.cancel = std::make_shared<std::atomic_bool>(false);
    std::thread raiser([flag = cancellable.cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        flag->store(true);
    });
    // This call blocks until the fetch stops; joining afterwards ensures the raiser has finished
    // before the test moves on.
    const auto by_flag = verify_backlink_urls(server.url("/drip"), expected, cancellable);
    raiser.join();

    const VerificationResult& quit_result = by_quit;
    // Both paths must report cancelled with an error and no matches, even though the link would
    // arrive later in the page.
    for (const auto* r : {&quit_result, &by_flag}) {
        EXPECT_TRUE(r->cancelled);
        EXPECT_FALSE(r->verified);
        EXPECT_TRUE(r->matched_urls.isEmpty());
        EXPECT_FALSE(r->error.isEmpty());
    }
}

// 200 bytes in 10-byte chunks every 2000 ms would take 20 chunks, about 40 s; each gap is under
// the 5000 ms idle time-out, so only the 3000 ms total deadline can stop it, and the message
// states it as 3 seconds.
TEST_F(Verify, SlowDripStopsAtTheTotalDeadline) {
    // Each piece comes well within the idle time-out, the whole page never does.
    HttpResponse drip = HttpResponse::html(QByteArray(200, 'x'));
    drip.chunk_size = 10;
    drip.chunk_delay_ms = 2000;
    server.route("/drip", drip);
    FetchOptions options;
    options.timeout_ms = 5000;
    options.total_timeout_ms = 3000;
    QElapsedTimer t;
    t.start();
    const auto r = verify_backlink_urls(server.url("/drip"), {"https://brand.test"}, options);
    EXPECT_LT(t.elapsed(), 6000);
    // Reaching the deadline is reported as an error, not as cancellation.
    EXPECT_FALSE(r.cancelled);
    EXPECT_FALSE(r.verified);
    EXPECT_EQ(r.error, "Timed out waiting for " + server.url("/drip") +
                           ": the page did not arrive within 3 seconds.");
}
