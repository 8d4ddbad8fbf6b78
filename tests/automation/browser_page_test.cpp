// Page operations against real browsers: one browser and one page per
// engine, shared by the tests of this file.

#include <QElapsedTimer>
#include <memory>

#include "automation/browser_fixture.h"

namespace quorvik::test {
namespace {

using browser::BrowserError;
using browser::NavigationError;
using browser::TimeoutError;
using browser::WaitUntil;

// Typed fixture that launches one browser and one page per engine for the whole suite. Each test
// starts on whatever page the previous test left, so it navigates first. A launch failure is kept
// in s_error instead of being thrown, and SetUp then fails every test with that text.
template <typename Engine>
class PageOps : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        become_subreaper();
        s_server = std::make_unique<TestHttpServer>();
        serve_fixture_pages(*s_server);
        HttpResponse slow = HttpResponse::html("slow");
        // /slow-data answers after 1500 ms and /hang never answers. The tests of network idle and
        // of navigation errors rely on both routes.
        slow.delay_ms = 1500;
        s_server->route("/slow-data", slow);
        s_server->route("/hang", HttpResponse::hanging());
        try {
            s_browser = browser::launch_browser(test_launch_options(Engine::kind));
            s_page = s_browser->new_page();
        } catch (const std::exception& e) {
            s_error = e.what();
        }
    }

    static void TearDownTestSuite() {
        // Order matters: the page is released before its browser, and both before the descendant
        // check, which would otherwise still find the browser running.
        s_page.reset();
        s_browser.reset();
        EXPECT_EQ(leftover_processes(), "");
        s_server.reset();
    }

    void SetUp() override { ASSERT_TRUE(s_page) << "the browser did not start: " << s_error; }

    browser::Page& page() { return *s_page; }
    QString url(const QString& path) { return s_server->url(path); }
    void open(const QString& path) { page().goto_url(url(path)); }

    static inline std::unique_ptr<TestHttpServer> s_server;
    static inline std::unique_ptr<browser::Browser> s_browser;
    static inline std::shared_ptr<browser::Page> s_page;
    static inline std::string s_error;
};

TYPED_TEST_SUITE(PageOps, Engines, EngineNames);

// The selectors of the two fill flows, written as the flows write them.
struct SelectorCase {
    // A short label that failure messages print to identify the case.
    const char* row;
    const char* selector;
    // The number of elements the selector must match on selectors.html.
    int expected;
};

// The trailing i in each attribute selector makes the match case-insensitive, which is why the
// name LogoURL matches url. The test below picks rows by position: index 0 is s1 and index 24 is
// pl.
const SelectorCase kSelectorCases[] = {
    {"s1", R"(input[name="username"], input[placeholder*="username" i], input[id*="user" i])", 4},
    {"s2", R"(input[type="email"], input[name="email"], input[id*="email" i])", 3},
    {"s3", R"(input[name="phone"], input[placeholder*="phone" i], input[id*="phone" i])", 1},
    {"s4", R"(input[type="password"], input[name="password"], input[id*="pass" i])", 2},
    {"s5", R"(textarea[name*="bio" i], textarea[id*="bio" i], textarea[placeholder*="about" i])",
     2},
    {"s6", R"(input[name*="company" i], input[id*="company" i], input[placeholder*="company" i])",
     1},
    {"s7",
     R"(input[name*="website" i], input[id*="website" i], input[placeholder*="website" i], input[type="url"])",
     2},
    {"s8", R"(input[name*="anchor" i], input[id*="anchor" i], input[placeholder*="anchor" i])", 1},
    {"su",
     R"(input[type="url"], input[name*="url" i], input[name*="website" i], input[id*="url" i], input[id*="website" i])",
     4},
    {"sl",
     R"(input[name*="link" i], input[id*="link" i], textarea[name*="link" i], textarea[id*="link" i])",
     2},
    {"p1",
     R"(input[name="username" i], input[id*="user" i], input[placeholder*="username" i], input[name*="nick" i])",
     6},
    {"p2", R"(input[type="email"], input[name*="email" i], input[id*="email" i])", 5},
    {"p3",
     R"(input[name*="phone" i], input[id*="phone" i], input[placeholder*="phone" i], input[name*="mobile" i])",
     3},
    {"p4", R"(input[type="password"], input[name*="password" i], input[id*="pass" i])", 3},
    {"p5",
     R"(input[name*="website" i], input[id*="website" i], input[name*="url" i], input[id*="url" i], input[type="url"])",
     4},
    {"p6",
     R"(input[name*="company" i], input[id*="company" i], input[placeholder*="company" i], input[name*="business" i])",
     2},
    {"p7",
     R"(input[name*="founder" i], input[id*="founder" i], input[placeholder*="founder" i], input[name*="owner" i])",
     2},
    {"p8",
     R"(input[name*="year" i], input[id*="year" i], input[name*="founded" i], input[id*="founded" i])",
     1},
    {"p9",
     R"(input[name*="anchor" i], input[id*="anchor" i], input[name*="signature" i], textarea[name*="signature" i], textarea[id*="signature" i])",
     2},
    {"p10",
     R"(input[name*="logo" i], input[id*="logo" i], input[placeholder*="logo" i], input[name*="image" i], input[id*="image" i], input[name*="avatar" i], input[id*="avatar" i])",
     2},
    {"p11",
     R"(input[name*="support" i], input[id*="support" i], input[name*="contact" i], input[id*="contact" i])",
     2},
    {"p12",
     R"(textarea[name*="bio" i], textarea[id*="bio" i], textarea[placeholder*="bio" i], textarea[name*="about" i], textarea[id*="about" i])",
     2},
    {"p13",
     R"(textarea[name*="description" i], textarea[id*="description" i], textarea[placeholder*="description" i], textarea[name*="summary" i], textarea[id*="summary" i])",
     2},
    {"p14",
     R"(textarea[name*="post" i], textarea[id*="post" i], textarea[placeholder*="post" i], textarea[name*="content" i], textarea[id*="content" i])",
     2},
    {"pl",
     R"(input[name*="link" i], input[id*="link" i], input[name*="url" i], input[id*="url" i], input[type="url"], textarea[name*="link" i], textarea[id*="link" i])",
     5},
};

TYPED_TEST(PageOps, CaseInsensitiveSelectorsOfBothFlowsCountTheRightElements) {
    this->open("/selectors.html");
    for (const SelectorCase& c : kSelectorCases)
        EXPECT_EQ(this->page().count(c.selector), c.expected) << "row " << c.row;

    // The profile link pass lists its fields in document order.
    const auto links = this->page().query_all(kSelectorCases[24].selector);
    ASSERT_EQ(links.size(), 5u);
    // The fifth match has no name: it is the textarea that pl matches through textarea[id*="link"
    // i], because its id extraLinks contains link.
    const char* names[] = {"home", "profileUrl", "LogoURL", "Link1", ""};
    for (int i = 0; i < 5; ++i) {
        // index is the element's position in the list of matches, counted from 0 in document
        // order.
        EXPECT_EQ(links[i].index, i);
        EXPECT_EQ(links[i].name, names[i]) << i;
        EXPECT_TRUE(links[i].visible && links[i].editable) << i;
    }
    EXPECT_EQ(links[0].type, "url");
    EXPECT_EQ(links[4].tag, "textarea");
    EXPECT_EQ(links[4].id, "extraLinks");

    // A hidden input counts and lists, marked as neither visible nor editable.
    const auto users = this->page().query_all(kSelectorCases[0].selector);
    // The fourth match for s1 is hidden, so count and query_all include elements that a fill would
    // refuse.
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users[3].id, "userHidden");
    EXPECT_FALSE(users[3].visible);
    EXPECT_FALSE(users[3].editable);

    EXPECT_EQ(this->page().count("input[name=nowhere]"), 0);
    // An unterminated attribute selector is an error, not a count of zero.
    EXPECT_THROW(this->page().count("input[name="), BrowserError);
}

TYPED_TEST(PageOps, FillsLandInTheirFieldsWithTrustedEvents) {
    this->open("/form.html");
    // The bio value holds a newline and non-ASCII text, so typing must carry both into the
    // textarea unchanged.
    const std::pair<const char*, QString> fields[] = {
        {R"(input[name="username"])", "quorvik_user"},
        {R"(input[type="email"])", "team@quorvik.test"},  // replaces the value it had
        {R"(input[name="phone"])", "+1 555 0100"},
        {R"(input[type="password"])", "S3cret!pass"},
        {R"(textarea[name="bio"])", QString::fromUtf8("Line one\nLine two — ünïcode ✓")},
        {R"(input[name="company"])", "Quorvik Ltd"},
        {R"(input[type="url"])", "https://quorvik.test/"},
        {R"(input[name="anchor"])", "Best links"},
    };
    for (const auto& [selector, value] : fields)
        EXPECT_EQ(this->page().fill(selector, value, 2500), value) << selector;
    // blur takes focus off the last field. The check below wants exactly one change event per
    // field, and a text field fires change when it loses focus.
    this->page().blur();

    const Json values = this->page().evaluate(
        "Object.fromEntries([...document.querySelectorAll('#signup [name]')]"
        ".map((e) => [e.name, e.value]))");
    EXPECT_EQ(values["username"], "quorvik_user");
    EXPECT_EQ(values["email"], "team@quorvik.test");
    EXPECT_EQ(values["bio"], "Line one\nLine two — ünïcode ✓");
    EXPECT_EQ(values["website"], "https://quorvik.test/");
    EXPECT_EQ(values["link_a"], "");

    const Json seen = this->page().evaluate("window.seen");
    for (const char* name :
         {"username", "email", "phone", "password", "bio", "company", "website", "anchor"}) {
        int inputs = 0, changes = 0;
        // Every event recorded for a field must be trusted. Typing may fire several input events,
        // but it must end with exactly one change.
        for (const Json& e : seen) {
            if (e["name"] != name) continue;
            EXPECT_TRUE(e["trusted"].get<bool>()) << name << " " << e["type"];
            if (e["type"] == "input") ++inputs;
            if (e["type"] == "change") ++changes;
        }
        EXPECT_GE(inputs, 1) << name;
        EXPECT_EQ(changes, 1) << name;
    }
}

TYPED_TEST(PageOps, FillsTheNthMatchAndScrollsFarFieldsIntoView) {
    this->open("/form.html");
    // The prefix selector has three matches, and the last argument of fill picks one of them by
    // index, from 0 to 2.
    const char* selector = R"(input[name^="link_"])";
    ASSERT_EQ(this->page().query_all(selector).size(), 3u);
    for (int i = 0; i < 3; ++i)
        this->page().fill(selector, QString("https://quorvik.test/%1").arg(i), 1500, i);
    // A date input holds its value as yyyy-mm-dd, so the read-back must equal the typed text
    // exactly.
    EXPECT_EQ(this->page().fill(R"(input[type="date"])", "2015-06-01", 1500), "2015-06-01");
    // footer_note is expected to lie far enough down the page that filling it scrolls; scrollY > 0
    // below checks this.
    EXPECT_EQ(this->page().fill(R"(input[name="footer_note"])", "bottom", 1500), "bottom");

    // Reads the three link values and appends whether the window has scrolled, so a single
    // comparison checks all four.
    const Json state = this->page().evaluate(
        "[...document.querySelectorAll('input[name^=link_]')].map((e) => e.value)"
        ".concat([window.scrollY > 0])");
    EXPECT_EQ(state, Json::parse(R"(["https://quorvik.test/0", "https://quorvik.test/1",
                                      "https://quorvik.test/2", true])"));
}

TYPED_TEST(PageOps, FieldsThatCannotBeFilledFailWithinTheirTimeOut) {
    this->open("/refusals.html");
    // Each waiting refusal must take at least 800 ms and less than 1400 ms: the fill retries until
    // its time-out, then names both the reason and the selector.
    const int timeout = 800;
    const std::pair<const char*, const char*> waits[] = {
        {R"([name="gone"])", "not visible"},
        {R"([name="invisible"])", "not visible"},
        {R"([name="inside_hidden"])", "not visible"},
        {R"([name="zero"])", "not visible"},
        {R"([name="disabled"])", "disabled"},
        {R"([name="in_disabled_fieldset"])", "disabled"},
        {R"([name="aria_disabled"])", "disabled"},
        {R"([name="readonly"])", "read-only"},
        {R"([name="readonly_text"])", "read-only"},
        {R"([name="nowhere"])", "no element matches"},
    };
    for (const auto& [selector, reason] : waits) {
        QElapsedTimer timer;
        timer.start();
        try {
            this->page().fill(selector, "x", timeout);
            ADD_FAILURE() << selector << " was filled";
        } catch (const TimeoutError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(reason)) << selector;
            EXPECT_THAT(e.what(), ::testing::HasSubstr(selector));
        }
        const qint64 elapsed = ms_since(timer);
        EXPECT_GE(elapsed, timeout) << selector;
        // Bounded, not exact: one retry round-trip may run past the time-out,
        // and Firefox answers slowly on a loaded machine.
        EXPECT_LT(elapsed, timeout + 600) << selector;
    }

    // Elements that can never be filled fail at once.
    const std::pair<const char*, const char*> refusals[] = {
        {R"([name="checkbox"])", "cannot be filled"},
        {R"([name="not_a_field"])", "cannot be filled"},
        {R"(input[[name])", "not valid"},
    };
    // These must throw a BrowserError that is not a TimeoutError, within 300 ms. A TimeoutError
    // here means the fill waited on an element that can never become fillable.
    for (const auto& [selector, reason] : refusals) {
        QElapsedTimer timer;
        timer.start();
        try {
            this->page().fill(selector, "x", timeout);
            ADD_FAILURE() << selector << " was filled";
        } catch (const TimeoutError& e) {
            ADD_FAILURE() << selector << " waited: " << e.what();
        } catch (const BrowserError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(reason)) << selector;
        }
        EXPECT_LT(ms_since(timer), 300) << selector;
    }

    // No field other than a checkbox may hold a value afterwards, so none of the refused fills
    // typed anything, not even in part.
    EXPECT_EQ(this->page().evaluate("[...document.querySelectorAll('input,textarea')]"
                                    ".filter((e) => e.value !== '' && e.type !== 'checkbox')"
                                    ".length"),
              0);
}

TYPED_TEST(PageOps, AFieldAddedASecondAfterLoadIsStillFilled) {
    this->open("/late.html");
    // A count of zero shows that the field is not yet there when goto_url returns, so the fill has
    // to wait for it.
    EXPECT_EQ(this->page().count(R"(input[name="late_email"])"), 0);
    EXPECT_EQ(this->page().fill(R"(input[name="late_email"])", "late@quorvik.test", 2500),
              "late@quorvik.test");
    EXPECT_EQ(this->page().evaluate("window.lateTrusted"), true);
}

TYPED_TEST(PageOps, FollowsANavigationMadeInThePage) {
    this->open("/form.html");
    // The user moves on in the same tab; the page is gone while the fill
    // retries, and the field turns up a second after the next page loaded.
    this->page().evaluate("setTimeout(() => { location.href = '/late.html'; }, 50), 0");
    // The 5000 ms time-out has to cover the 50 ms delay, the load of the next page and the late
    // arrival of the field on it.
    EXPECT_EQ(this->page().fill(R"(input[name="late_email"])", "moved@quorvik.test", 5000),
              "moved@quorvik.test");
    // The same page object follows the navigation and reports the new URL.
    EXPECT_EQ(this->page().url(), this->url("/late.html"));
}

TYPED_TEST(PageOps, NetworkIdleWaitsForADelayedResource) {
    QElapsedTimer timer;
    timer.start();
    // With no wait mode given, goto_url must wait for network idle, as the 2000 ms lower bound
    // below shows.
    this->page().goto_url(this->url("/idle.html"));
    // 100 ms after load, 1500 ms of server delay, then 500 ms of quiet.
    EXPECT_GE(ms_since(timer), 2000);
    EXPECT_EQ(this->page().evaluate("window.slowData"), "slow");

    timer.restart();
    this->page().goto_url(this->url("/idle.html"), WaitUntil::Load);
    // With Load, goto_url returns before the delayed answer, so slowData is still unset and
    // evaluate gives null for it.
    EXPECT_LT(ms_since(timer), 1500);
    EXPECT_EQ(this->page().evaluate("window.slowData"), nullptr);

    // A request that never ends: idle is best effort, bounded by the time-out.
    timer.restart();
    this->page().goto_url(this->url("/idle.html?hang"), WaitUntil::NetworkIdle, 2000);
    // Between 1950 and 2500 ms: the navigation returns at its 2000 ms time-out without throwing,
    // unlike a document that never arrives.
    EXPECT_GE(ms_since(timer), 1950);
    EXPECT_LT(ms_since(timer), 2500);
}

TYPED_TEST(PageOps, NavigationErrorsAreReadable) {
    // The test expects closed_port to have nothing listening, so the connection is refused at once
    // rather than timing out.
    const QString closed = QString("http://127.0.0.1:%1/").arg(closed_port());
    QElapsedTimer timer;
    timer.start();
    try {
        this->page().goto_url(closed);
        ADD_FAILURE() << "a closed port loaded";
    } catch (const NavigationError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Could not open " + closed.toStdString()));
        EXPECT_THAT(e.what(), ::testing::ContainsRegex("CONNECTION_REFUSED"));
    }
    EXPECT_LT(ms_since(timer), 5000);

    // A document that never arrives fails at the time-out.
    timer.restart();
    try {
        // Here the document itself never arrives, so the 1000 ms time-out is an error, and its
        // text gives the time in seconds.
        this->page().goto_url(this->url("/hang"), WaitUntil::Load, 1000);
        ADD_FAILURE() << "a page that never answers loaded";
    } catch (const NavigationError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("did not load within 1 second"));
    }
    EXPECT_LT(ms_since(timer), 1500);

    // The page stays usable.
    this->open("/form.html");
    EXPECT_EQ(this->page().url(), this->url("/form.html"));
}

}  // namespace
}  // namespace quorvik::test
