// Link health of pages served by the local server: each row is a page, what
// the brand expects on it, and what a search engine would make of it.
#include "automation/link_health.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <functional>

#include "automation/robots_cache.h"
#include "support/http_server.h"
#include "support/qt_printers.h"

using namespace quorvik;
using quorvik::test::HttpResponse;
using quorvik::test::TestHttpServer;

namespace {

const QString PRICING = "https://brand.test/pricing";
const QString HOME = "https://brand.test/";

// Builds an HTML response, then overwrites its status and headers. With the defaults (200, no
// headers) and an empty body it looks like an empty response, which the routing loop below skips.
HttpResponse page(const QByteArray& body, int status = 200,
                  QList<QPair<QByteArray, QByteArray>> headers = {}) {
    HttpResponse r = HttpResponse::html(body);
    r.status = status;
    r.headers = std::move(headers);
    return r;
}

// Always emits "Brand" as the visible text, which rows check as anchor_text. The attrs are placed
// after a space even when empty, so extra rel values drop straight in.
QByteArray link_to(const QString& url, const QByteArray& attrs = {}) {
    return "<a href=\"" + url.toUtf8() + "\" " + attrs + ">Brand</a>";
}

// Follows the URL through fetch_trace and asks about robots.txt for the final page rather than the
// requested one. A redirected row is therefore judged under the rules of where it landed. An empty
// final_url falls back to the URL asked for.
LinkHealth check(const QString& url, const QStringList& expected) {
    const FetchTrace trace = fetch_trace(url);
    const QString page = trace.final_url.isEmpty() ? url : trace.final_url;
    return assess_link_health(trace, expected, robots_answer(page, {}));
}

// One fixture: the path served, the response to serve there, the expected brand URLs, the health
// text the row must produce and optional extra checks on the result.
struct Row {
    const char* path;
    HttpResponse response;
    QStringList expected;
    QString code;
    // Left empty for rows whose health text is check enough; the loop calls it only when set.
    std::function<void(const LinkHealth&)> more = {};
};

}  // namespace

TEST(LinkHealth, FixtureTable) {
    // The robots cache is a process-wide instance, so it is cleared first. Answers kept from
    // another test would otherwise skip the robots.txt fetch counted at the end.
    RobotsCache::instance().clear();
    TestHttpServer server;
    TestHttpServer other;  // another host: "localhost" beside "127.0.0.1"
    // The /private/ rule is what makes /private/page Hidden with a disallowed robots answer.
    server.route("/robots.txt",
                 HttpResponse{200, "text/plain", {}, "User-agent: *\nDisallow: /private/\n"});
    // /hop1 answers 301 to /hop2, which answers 302 to /plain. That gives the 301, 302, 200 chain
    // the /hop1 row checks, and the brand links found on /plain.
    server.route("/hop1", HttpResponse::redirect("/hop2", 301));
    server.route("/hop2", HttpResponse::redirect("/plain", 302));
    // /away lands on the second server under the name localhost, a different origin from the first
    // server. Its row then finds the localhost pricing URL as an anchor and the first server's
    // pricing only as a path on another host.
    server.route(
        "/away",
        HttpResponse::redirect(
            other.url(other.port(), "/landing").toUtf8().replace("127.0.0.1", "localhost")));
    other.route("/landing", page(R"(<a href="/pricing">Pricing</a>)"));

    const QString elsewhere = "https://elsewhere.test/copy";
    // Same port and path as the landing page's resolved link, with the host spelled as in the
    // final URL so the two compare equal.
    const QString localhost_pricing =
        other.url(other.port(), "/pricing").replace("127.0.0.1", "localhost");
    const Row rows[] = {
        {"/plain",
         page(link_to(PRICING) + link_to(HOME)),
         {PRICING, HOME},
         "Counts",
         [](const LinkHealth& h) {
             EXPECT_EQ(h.links[0].presence, Presence::anchor);
             EXPECT_EQ(h.links[0].anchor_text, "Brand");
             EXPECT_EQ(h.links[0].href, PRICING);
             EXPECT_EQ(h.links[0].moved_to, "");
             // Summary reads: health text, found/expected links, indexability, canonical state,
             // then the final status.
             EXPECT_EQ(h.summary, "Counts, 2/2 links; indexable; no canonical; 200");
         }},
        {"/ugc",
         page(link_to(PRICING, R"(rel="ugc nofollow")")),
         {PRICING},
         "Weak",
         [](const LinkHealth& h) {
             // The expected list has nofollow before ugc, the reverse of their order in the
             // attribute.
             EXPECT_EQ(h.links[0].weak_rel, QStringList({"nofollow", "ugc"}));
             EXPECT_EQ(h.summary,
                       "Weak, 1/1 links; pricing rel=nofollow ugc; indexable; no canonical; 200");
         }},
        {"/sponsored", page(link_to(PRICING, R"(rel="nofollow,sponsored")")), {PRICING}, "Weak"},
        // One followed anchor is enough.
        {"/mixed",
         page(link_to(PRICING, "rel=nofollow") + link_to(PRICING + "/")),
         {PRICING},
         "Counts"},
        {"/noindex",
         page(R"(<meta name="robots" content="noindex">)" + link_to(PRICING)),
         {PRICING},
         "Hidden"},
        {"/googlebot-none",
         page(R"(<meta name="GoogleBot" content="none">)" + link_to(PRICING)),
         {PRICING},
         "Hidden"},
        {"/header-noindex",
         page(link_to(PRICING), 200, {{"X-Robots-Tag", "googlebot: noindex"}}),
         {PRICING},
         "Hidden",
         [](const LinkHealth& h) { EXPECT_TRUE(h.noindex); }},
        {"/otherbot-noindex",
         page(link_to(PRICING), 200, {{"X-Robots-Tag", "otherbot: noindex"}}),
         {PRICING},
         "Counts"},
        {"/canonical-elsewhere",
         page("<link rel=canonical href=\"" + elsewhere.toUtf8() + "\">" + link_to(PRICING)),
         {PRICING},
         "Hidden",
         [&](const LinkHealth& h) {
             // A canonical on another host means this page is not its own canonical, which is why
             // the row is Hidden.
             EXPECT_FALSE(h.canonical_self);
             EXPECT_TRUE(h.summary.contains("canonical " + elsewhere)) << h.summary.toStdString();
         }},
        {"/canonical-header",
         page(link_to(PRICING), 200, {{"Link", "<" + elsewhere.toUtf8() + ">; rel=\"canonical\""}}),
         {PRICING},
         "Hidden"},
        {"/canonical-self",
         page(R"(<link rel="canonical" href="/canonical-self/">)" + link_to(PRICING)),
         {PRICING},
         "Counts",
         [](const LinkHealth& h) { EXPECT_TRUE(h.canonical_self); }},
        {"/private/page",
         page(link_to(PRICING)),
         {PRICING},
         "Hidden",
         [](const LinkHealth& h) { EXPECT_EQ(h.robots, RobotsAnswer::disallowed); }},
        {"/hop1",
         {},
         {PRICING, HOME},
         "Counts",
         [](const LinkHealth& h) {
             // One status per hop, ending with the final page's status; the summary ends with the
             // same chain joined by arrows.
             EXPECT_EQ(h.chain, QList<int>({301, 302, 200}));
             EXPECT_TRUE(h.summary.endsWith(QString::fromUtf8("301→302→200")))
                 << h.summary.toStdString();
         }},
        {"/refresh",
         page(R"(<meta http-equiv="Refresh" content="0; URL='/next'">)" + link_to(PRICING)),
         {PRICING},
         "Counts",
         [&](const LinkHealth& h) {
             // A delay of 0 counts as immediate, and the target is resolved against the page URL.
             // The /slow-refresh row shows that a 5-second delay does not.
             EXPECT_TRUE(h.refresh_now);
             EXPECT_EQ(h.refresh_url, server.url("/next"));
         }},
        {"/slow-refresh",
         page(R"(<meta http-equiv="refresh" content="5; url=/next">)"),
         {},
         "",
         [](const LinkHealth& h) { EXPECT_FALSE(h.refresh_now); }},
        {"/noscript",
         page("<body><noscript>" + link_to(PRICING) + "</noscript>"),
         {PRICING},
         "Counts",
         [](const LinkHealth& h) {
             // A link only inside noscript still counts, but is flagged both on the link and in
             // the summary.
             EXPECT_TRUE(h.links[0].in_noscript);
             EXPECT_TRUE(h.summary.contains("pricing in noscript")) << h.summary.toStdString();
         }},
        {"/canonical-only",
         page("<link rel=canonical href=\"" + PRICING.toUtf8() + "\">"),
         {PRICING},
         "Text only",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[0].presence, Presence::other_element); }},
        {"/script-only",
         page("<script src=\"" + PRICING.toUtf8() + "\"></script>"),
         {PRICING},
         "Text only",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[0].presence, Presence::other_element); }},
        {"/text-only",
         page("<p>See " + PRICING.toUtf8() + " today</p>"),
         {PRICING},
         "Text only",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[0].presence, Presence::text_only); }},
        {"/other-host",
         page(R"(<a href="https://mirror.test/pricing">x</a>)"),
         {PRICING},
         "Missing",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[0].presence, Presence::path_on_other_host); }},
        {"/one-missing", page(link_to(PRICING)), {PRICING, "https://brand.test/docs"}, "Missing"},
        {"/away",
         {},
         {localhost_pricing, server.url("/pricing")},
         "Missing",
         [](const LinkHealth& h) {
             // links follows the order of the expected list: the localhost URL is a real anchor,
             // while the first server's pricing matches only by path.
             EXPECT_EQ(h.links[0].presence, Presence::anchor);
             EXPECT_EQ(h.links[1].presence, Presence::path_on_other_host);
         }},
        {"/base",
         page(R"(<base href="https://brand.test/"><a href="pricing">p</a>)"),
         {PRICING},
         "Counts",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[0].href, "pricing"); }},
        {"/area-and-alt",
         page(R"(<map><area href="https://brand.test/pricing" alt="map"></map>)"
              R"(<a href="https://brand.test/"><img alt="Logo"></a>)"),
         {PRICING, HOME},
         "Counts",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[1].anchor_text, "Logo"); }},
        {"/challenge",
         page("<title>x</title>" + link_to(PRICING), 403, {{"cf-mitigated", "challenge"}}),
         {PRICING},
         "Blocked",
         [](const LinkHealth& h) {
             // The 403 with the challenge header is reported as a bot challenge in problem, not
             // just as a forbidden status.
             EXPECT_TRUE(h.problem.contains("bot challenge")) << h.problem.toStdString();
         }},
        {"/challenge-title", page("<title>Just a moment...</title>"), {PRICING}, "Blocked"},
        {"/forbidden", page("no", 403), {PRICING}, "Blocked"},
        {"/too-many", page("slow down", 429), {PRICING}, "Blocked"},
        {"/gone", page(link_to(PRICING), 410), {PRICING}, "Missing"},
        {"/broken",
         page(link_to(PRICING), 500),
         {PRICING},
         "Error",
         [](const LinkHealth& h) {
             // An error verdict leads its summary with the status code.
             EXPECT_TRUE(h.summary.startsWith("Error: 500")) << h.summary.toStdString();
         }},
        {"/created", page(link_to(PRICING), 203), {PRICING}, "Hidden"},
        {"/page-nofollow",
         page(R"(<meta name="robots" content="nofollow">)" + link_to(PRICING)),
         {PRICING},
         "Weak"},
        {"/no-expected", page(link_to(PRICING)), {}, ""},
        // URLs compare with their percent-encoding normalised.
        {"/my%20page",
         page(R"(<link rel="canonical" href="/my%20page">)" + link_to(PRICING)),
         {PRICING},
         "Counts",
         [](const LinkHealth& h) { EXPECT_TRUE(h.canonical_self) << h.summary.toStdString(); }},
        {"/accented",
         page(R"(<a href="/café">Café</a><a href="https://brand.test/%7Eteam/%c3%a9">t</a>)"),
         {server.url("/caf%C3%A9"), "https://brand.test/~team/%C3%A9"},
         "Counts",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[0].href, QString::fromUtf8("/café")); }},
        // Each X-Robots-Tag header on its own, though they arrive joined.
        {"/two-robots-headers",
         page(link_to(PRICING), 200,
              {{"X-Robots-Tag", "otherbot: noarchive"}, {"X-Robots-Tag", "noindex"}}),
         {PRICING},
         "Hidden",
         [](const LinkHealth& h) { EXPECT_TRUE(h.noindex); }},
        // href="" is the page itself; tabs and line breaks are not part of a URL.
        {"/self", page(R"(<a href="">here</a>)"), {server.url("/self")}, "Counts"},
        {"/broken-href",
         page("<a href=\"https://brand.test/pri\n\tcing\r\n\">Brand</a>"),
         {PRICING},
         "Counts",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[0].href, PRICING); }},
        // A refusal that is no block: the page is there, not indexed.
        {"/legal", page(link_to(PRICING), 451), {PRICING}, "Hidden"},
        {"/bad-request", page(link_to(PRICING), 400), {PRICING}, "Hidden"},
        // A challenge title is the marker, alone or before the site's name.
        {"/article-title",
         page("<title>Access denied errors: what they mean</title>" + link_to(PRICING)),
         {PRICING},
         "Counts"},
        {"/challenge-site-title",
         page("<title> Attention Required! | Forum </title>" + link_to(PRICING)),
         {PRICING},
         "Blocked"},
        // Script text as HTML reads it: "<!--<script>" hides the inner end tag.
        {"/escaped-script",
         page("<script><!--<script>var s='</script>" + link_to(PRICING) + "';--></script><p>x</p>"),
         {PRICING},
         "Text only",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[0].presence, Presence::text_only); }},
        {"/nul",
         page(QByteArray("<a href=\"https://brand.test/pricing\">Br\0and</a>", 47)),
         {PRICING},
         "Counts",
         [](const LinkHealth& h) {
             // The NUL byte comes back as U+FFFD, the replacement character. The explicit length
             // 47 keeps the QByteArray from stopping at the NUL.
             EXPECT_EQ(h.links[0].anchor_text, QString::fromUtf8("Br\xEF\xBF\xBD"
                                                                 "and"));
         }},
        // Where a lost link points now: another URL on its host, no other expected one.
        {"/moved",
         page(link_to(HOME) + R"(<a href="https://mirror.test/x">m</a>)" +
              R"(<a href="https://WWW.Brand.test/plans?a=1#top">Plans</a>)"),
         {PRICING, HOME},
         "Missing",
         [](const LinkHealth& h) {
             EXPECT_EQ(h.links[0].moved_to, "https://WWW.Brand.test/plans?a=1");
             EXPECT_EQ(h.links[1].moved_to, "");
         }},
        {"/gone-with-a-menu",
         page(R"(<a href="https://brand.test/plans">Plans</a>)", 404),
         {PRICING},
         "Missing",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[0].moved_to, ""); }},
        {"/not-moved",
         page(link_to(HOME)),
         {PRICING, HOME},
         "Missing",
         [](const LinkHealth& h) { EXPECT_EQ(h.links[0].moved_to, ""); }},
    };
    // Only responses with a non-200 status, a body or headers are routed. This leaves the redirect
    // routes set up above for /hop1 and /away, whose rows carry {}, in place.
    for (const Row& row : rows)
        if (row.response.status != 200 || !row.response.body.isEmpty() ||
            !row.response.headers.isEmpty())
            server.route(row.path, row.response);
    // Routing happens first in its own loop so every path exists before any row is checked.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Each row goes through the same fetch, robots lookup and assessment, and compares the
        // health text. The summary is printed on mismatch.
        const LinkHealth h = check(server.url(row.path), row.expected);
        EXPECT_EQ(health_text(h.code), row.code) << h.summary.toStdString();
        if (row.more) row.more(h);
    }
    // Every origin's robots.txt was asked for once.
    EXPECT_EQ(server.hits("/robots.txt"), 1);
}

// A robots.txt answering 503 gives an unknown robots answer. The verdict still counts the link,
// and the summary says robots.txt is unknown.
TEST(LinkHealth, RobotsTxtThatCannotBeReadIsUnknownNotHidden) {
    RobotsCache::instance().clear();
    TestHttpServer busy;
    busy.route("/robots.txt", page("down", 503));
    busy.route("/page", page(link_to(PRICING)));
    const LinkHealth h = check(busy.url("/page"), {PRICING});
    EXPECT_EQ(h.robots, RobotsAnswer::unknown);
    EXPECT_EQ(h.code, Health::counts);
    EXPECT_TRUE(h.summary.contains("robots.txt unknown")) << h.summary.toStdString();

    // The second server has no robots.txt route, so its 404 reads as everything allowed.
    TestHttpServer missing;  // no robots.txt at all: 404, everything allowed
    missing.route("/page", page(link_to(PRICING)));
    EXPECT_EQ(check(missing.url("/page"), {PRICING}).robots, RobotsAnswer::allowed);
}

// Uses its own cache instance with explicit times in milliseconds, so expiry is tested without
// waiting.
TEST(RobotsCache, OneDayPerOrigin) {
    RobotsCache cache;
    FetchTrace trace;
    trace.status = 200;
    trace.body = "User-agent: Googlebot\nDisallow: /x\n";
    const QString robots = RobotsCache::robots_url("HTTPS://Host.test/a?b");
    // The origin key is lowercased, gets the default port 443, and loses path and query.
    EXPECT_EQ(robots, "https://host.test:443/robots.txt");
    cache.store(robots, trace, 1000);
    // The Googlebot group's Disallow /x covers /x/y; /z on the same origin, written with an
    // explicit :443, is allowed.
    EXPECT_EQ(cache.answer("https://host.test/x/y", 1000), RobotsAnswer::disallowed);
    EXPECT_EQ(cache.answer("https://host.test:443/z", 1000), RobotsAnswer::allowed);
    // nullopt means no cached answer: the http origin was never stored.
    EXPECT_EQ(cache.answer("http://host.test/x", 1000), std::nullopt);  // another origin
    // At exactly KEEP_MS after storing, the entry no longer answers.
    EXPECT_EQ(cache.answer("https://host.test/x", 1000 + RobotsCache::KEEP_MS), std::nullopt);
    FetchTrace cut;
    cut.cancelled = true;
    // A cancelled fetch stores no answer, so the origin is still unknown to the cache afterwards.
    cache.store(RobotsCache::robots_url("https://cut.test/"), cut, 1000);
    EXPECT_EQ(cache.answer("https://cut.test/", 1000), std::nullopt);
}

TEST(LinkHealth, HistoryRowCarriesAnchorsHrefsAndMoves) {
    FetchTrace t;
    t.requested_url = t.final_url = "https://forum.test/u/brand";
    t.status = 200;
    t.body = R"(<a href="/go?to=x">x</a><a href=" https://brand.test/pricing/ ">Our prices</a>)"
             R"(<a href="https://www.brand.test/new-docs">Docs</a>)";
    // The empty entry in the middle is dropped from the history row. That leaves two rows, for
    // PRICING and docs, in each list below.
    const QStringList expected = {PRICING, "", "https://brand.test/docs"};
    const LinkHealth h = assess_link_health(t, expected, RobotsAnswer::allowed);
    EXPECT_EQ(h.code, Health::missing);
    const HistoryRow row = history_row(h, t.final_url, expected, "Needs Follow-Up", 1);
    EXPECT_EQ(row.health, Health::missing);
    EXPECT_EQ(row.expected, PRICING + "\nhttps://brand.test/docs");
    EXPECT_EQ(row.anchor_texts, QStringList({"Our prices", ""}));
    // hrefs keep the attribute text as written, spaces included, while anchor_texts and moved_to
    // are empty where nothing applies.
    EXPECT_EQ(row.hrefs, QStringList({" https://brand.test/pricing/ ", ""}));
    EXPECT_EQ(row.moved_to, QStringList({"", "https://www.brand.test/new-docs"}));
    EXPECT_TRUE(row.lost_reason.isEmpty());
    EXPECT_TRUE(row.change_reason.isEmpty());

    // No expected URL: no verdict on links.
    EXPECT_EQ(assess_link_health(t, {}, RobotsAnswer::allowed).code, Health::none);
}

namespace {

// ru_maxrss is the peak resident size in KiB on Linux, so a later difference measures only growth
// of the peak. It reads zero if an earlier page already raised the peak higher.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray repeated(const QByteArray& piece, int times) {
    return piece.repeated(times);
}

}  // namespace

// Pages built to break tree builders: each is read in one linear pass,
// within 150 ms per MB (asserted loosely) and 4x its size plus 16 MB.
TEST(LinkHealth, HostilePagesStayLinear) {
    const QByteArray link = link_to(PRICING);
    // 5 bytes × 400,000 = 2,000,000 bytes of text, used to hit the 1,000-character caps checked
    // below.
    const QByteArray huge_text = repeated("word ", 400'000);
    const struct {
        const char* name;
        QByteArray html;
        Health code;
        std::function<void(const PageFacts&, const LinkHealth&)> more = {};
    } pages[] = {
        {"unclosed b i u", repeated("<b><i><u>", 5'000) + "text" + link, Health::counts},
        {"unclosed font", repeated("<font size=2>", 20'000) + link, Health::counts},
        {"nested spans", repeated("<span>", 300'000) + link + repeated("</span>", 300'000),
         Health::counts},
        {"nested anchors", repeated("<a href=/x>x", 100'000) + link, Health::counts,
         [](const PageFacts& f, const LinkHealth& h) {
             // 100,000 repeated anchors plus the final link give 100,001, each new <a> ending the
             // one before.
             EXPECT_EQ(f.anchors.size(), 100'001u);
             EXPECT_EQ(f.text(f.text_of(f.anchors[0])), "x");  // closed by the next <a>
             EXPECT_EQ(h.links[0].anchor_text, "Brand");
         }},
        {"nested noscript", repeated("<noscript>", 100'000) + link, Health::counts,
         [](const PageFacts&, const LinkHealth& h) { EXPECT_TRUE(h.links[0].in_noscript); }},
        {"nested templates", repeated("<template>", 100'000) + link, Health::counts},
        {"unterminated comment", link + "<!--" + repeated("<a href=/z>", 200'000), Health::counts,
         [](const PageFacts& f, const LinkHealth&) { EXPECT_EQ(f.anchors.size(), 1u); }},
        {"unterminated attribute", link + "<a title=\"" + huge_text, Health::counts},
        {"unclosed anchor over a long text", "<a href=\"" + PRICING.toUtf8() + "\">" + huge_text,
         Health::counts,
         [](const PageFacts&, const LinkHealth& h) {
             // Anchor text is capped at 1,000 characters even though the anchor runs over about 2
             // MB of text.
             EXPECT_EQ(h.links[0].anchor_text.size(), 1000);
         }},
        {"unclosed title", "<title>" + huge_text + link, Health::counts,
         [](const PageFacts& f, const LinkHealth&) { EXPECT_EQ(f.title.size(), 1000); }},
        {"many attributes", "<a" + repeated(" x", 200'000) + " href=" + PRICING.toUtf8() + ">",
         Health::counts},
        {"script escape never closed",
         "<script><!--" + repeated("<script><a href=/s></script>", 50'000) + link,
         Health::text_only,
         [](const PageFacts& f, const LinkHealth&) { EXPECT_TRUE(f.anchors.empty()); }},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        FetchTrace t;
        t.requested_url = t.final_url = "https://forum.test/u/brand";
        t.status = 200;
        t.body = p.html;
        const long rss_before = peak_rss_kib();
        QElapsedTimer clock;
        clock.start();
        const PageFacts facts = read_page_facts(t.body);
        // This overload takes the facts parsed just above, so parsing and assessment fall inside
        // the same timing.
        const LinkHealth h = assess_link_health(t, facts, {PRICING}, RobotsAnswer::allowed);
        const qint64 ms = clock.elapsed();
        const double mb = double(p.html.size()) / (1024 * 1024);
        EXPECT_LT(ms, 2000) << mb << " MB";
        // Example: the 2 MB text page allows 4 × 2,000,000 / 1024 ≈ 7,812 KiB plus 16,384 KiB,
        // about 24,196 KiB of peak growth.
        EXPECT_LT(peak_rss_kib() - rss_before, long(4 * p.html.size() / 1024) + 16 * 1024);
        EXPECT_EQ(h.code, p.code) << h.summary.toStdString();
        if (p.more) p.more(facts, h);
    }
}
