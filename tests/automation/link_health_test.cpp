// Link health of pages served by the local server: each row is a page, what
// the brand expects on it, and what a search engine would make of it.
#include "automation/link_health.h"

#include <gtest/gtest.h>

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

HttpResponse page(const QByteArray& body, int status = 200,
                  QList<QPair<QByteArray, QByteArray>> headers = {}) {
    HttpResponse r = HttpResponse::html(body);
    r.status = status;
    r.headers = std::move(headers);
    return r;
}

QByteArray link_to(const QString& url, const QByteArray& attrs = {}) {
    return "<a href=\"" + url.toUtf8() + "\" " + attrs + ">Brand</a>";
}

LinkHealth check(const QString& url, const QStringList& expected) {
    const FetchTrace trace = fetch_trace(url);
    const QString page = trace.final_url.isEmpty() ? url : trace.final_url;
    return assess_link_health(trace, expected, robots_answer(page, {}));
}

struct Row {
    const char* path;
    HttpResponse response;
    QStringList expected;
    QString code;
    std::function<void(const LinkHealth&)> more = {};
};

}  // namespace

TEST(LinkHealth, FixtureTable) {
    RobotsCache::instance().clear();
    TestHttpServer server;
    TestHttpServer other;  // another host: "localhost" beside "127.0.0.1"
    server.route("/robots.txt",
                 HttpResponse{200, "text/plain", {}, "User-agent: *\nDisallow: /private/\n"});
    server.route("/hop1", HttpResponse::redirect("/hop2", 301));
    server.route("/hop2", HttpResponse::redirect("/plain", 302));
    server.route(
        "/away",
        HttpResponse::redirect(
            other.url(other.port(), "/landing").toUtf8().replace("127.0.0.1", "localhost")));
    other.route("/landing", page(R"(<a href="/pricing">Pricing</a>)"));

    const QString elsewhere = "https://elsewhere.test/copy";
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
             EXPECT_EQ(h.summary, "Counts, 2/2 links; indexable; no canonical; 200");
         }},
        {"/ugc",
         page(link_to(PRICING, R"(rel="ugc nofollow")")),
         {PRICING},
         "Weak",
         [](const LinkHealth& h) {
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
             EXPECT_EQ(h.chain, QList<int>({301, 302, 200}));
             EXPECT_TRUE(h.summary.endsWith(QString::fromUtf8("301→302→200")))
                 << h.summary.toStdString();
         }},
        {"/refresh",
         page(R"(<meta http-equiv="Refresh" content="0; URL='/next'">)" + link_to(PRICING)),
         {PRICING},
         "Counts",
         [&](const LinkHealth& h) {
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
             EXPECT_EQ(h.links[0].presence, Presence::anchor);
             EXPECT_EQ(h.links[1].presence, Presence::path_on_other_host);
         }},
        {"/base",
         page(R"(<base href="https://brand.test/"><a href="pricing">p</a>)"),
         {PRICING},
         "Counts"},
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
             EXPECT_TRUE(h.summary.startsWith("Error: 500")) << h.summary.toStdString();
         }},
        {"/created", page(link_to(PRICING), 203), {PRICING}, "Hidden"},
        {"/page-nofollow",
         page(R"(<meta name="robots" content="nofollow">)" + link_to(PRICING)),
         {PRICING},
         "Weak"},
        {"/no-expected", page(link_to(PRICING)), {}, ""},
    };
    for (const Row& row : rows)
        if (row.response.status != 200 || !row.response.body.isEmpty() ||
            !row.response.headers.isEmpty())
            server.route(row.path, row.response);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const LinkHealth h = check(server.url(row.path), row.expected);
        EXPECT_EQ(h.code, row.code) << h.summary.toStdString();
        if (row.more) row.more(h);
    }
    // Every origin's robots.txt was asked for once.
    EXPECT_EQ(server.hits("/robots.txt"), 1);
}

TEST(LinkHealth, RobotsTxtThatCannotBeReadIsUnknownNotHidden) {
    RobotsCache::instance().clear();
    TestHttpServer busy;
    busy.route("/robots.txt", page("down", 503));
    busy.route("/page", page(link_to(PRICING)));
    const LinkHealth h = check(busy.url("/page"), {PRICING});
    EXPECT_EQ(h.robots, RobotsAnswer::unknown);
    EXPECT_EQ(h.code, "Counts");
    EXPECT_TRUE(h.summary.contains("robots.txt unknown")) << h.summary.toStdString();

    TestHttpServer missing;  // no robots.txt at all: 404, everything allowed
    missing.route("/page", page(link_to(PRICING)));
    EXPECT_EQ(check(missing.url("/page"), {PRICING}).robots, RobotsAnswer::allowed);
}

TEST(RobotsCache, OneDayPerOrigin) {
    RobotsCache cache;
    FetchTrace trace;
    trace.status = 200;
    trace.body = "User-agent: Googlebot\nDisallow: /x\n";
    const QString robots = RobotsCache::robots_url("HTTPS://Host.test/a?b");
    EXPECT_EQ(robots, "https://host.test:443/robots.txt");
    cache.store(robots, trace, 1000);
    EXPECT_EQ(cache.answer("https://host.test/x/y", 1000), RobotsAnswer::disallowed);
    EXPECT_EQ(cache.answer("https://host.test:443/z", 1000), RobotsAnswer::allowed);
    EXPECT_EQ(cache.answer("http://host.test/x", 1000), std::nullopt);  // another origin
    EXPECT_EQ(cache.answer("https://host.test/x", 1000 + RobotsCache::KEEP_MS), std::nullopt);
    FetchTrace cut;
    cut.cancelled = true;
    cache.store(RobotsCache::robots_url("https://cut.test/"), cut, 1000);
    EXPECT_EQ(cache.answer("https://cut.test/", 1000), std::nullopt);
}
