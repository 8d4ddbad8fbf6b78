// The launcher's decisions that need no browser: where browsers are looked
// for, and the command line they get.

#include "automation/browser/launcher.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "support/process_tree.h"

namespace quorvik::test {
namespace {

using namespace quorvik::browser;

// Each case must throw a LaunchError whose text starts with the browser's name and "is not
// installed" and contains every path that was searched.
TEST(Launcher, AMissingChromeOrEdgeFailsNamingTheBrowserAndThePathsSearched) {
    QTemporaryDir empty;
    struct Case {
        BrowserKind kind;
        const char* name;
        QStringList paths;  // empty: the standard places
    };
    const Case cases[] = {
        {BrowserKind::Chrome, "Google Chrome", {}},
        {BrowserKind::Edge, "Microsoft Edge", {}},
        {BrowserKind::Chrome, "Google Chrome", {empty.path() + "/chrome", empty.path() + "/beta"}},
        {BrowserKind::Edge, "Microsoft Edge", {empty.path() + "/msedge"}},
        // A folder of that name is not a browser.
        {BrowserKind::Edge, "Microsoft Edge", {empty.path()}},
    };
    for (const Case& c : cases) {
        // With no paths given, the expected list is the launcher's default search paths.
        const QStringList searched = c.paths.isEmpty() ? default_search_paths(c.kind) : c.paths;
        // A default case is skipped when the first default place holds an executable, since the
        // browser would then launch; only that first path is checked.
        if (c.paths.isEmpty() && QFileInfo(searched.value(0)).isExecutable()) continue;
        LaunchOptions options;
        options.kind = c.kind;
        // An empty list is passed through unchanged, so the launcher falls back to its own
        // defaults.
        options.search_paths = c.paths;
        try {
            launch_browser(options);
            ADD_FAILURE() << c.name << " launched";
        } catch (const LaunchError& e) {
            const std::string text = e.what();
            // Calling rfind at position 0 tests for a prefix, so the name must open the message.
            EXPECT_EQ(text.rfind(std::string(c.name) + " is not installed", 0), 0u) << text;
            for (const QString& path : searched)
                EXPECT_NE(text.find(path.toStdString()), std::string::npos) << text;
        }
    }
    // Every failed launch must leave no child process behind.
    EXPECT_TRUE(live_descendants().empty());
}

TEST(Launcher, ChromiumCommandLine) {
    struct Case {
        bool root;
        bool isolate;
        QStringList extra;
        // These are only the features that must appear, each exactly once; the switch may hold
        // more.
        QStringList disabled_features;  // in the one --disable-features switch
        bool headless = false;
    };
    const Case cases[] = {
        {false, false, {}, {}},
        {true, false, {"--start-maximized"}, {}},
        {false, true, {}, {"Translate", "SafeBrowsing", "MediaRouter"}},
        // The caller's switches merge with the isolation list into one.
        {true, true, {"--disable-features=Foo,Translate", "--lang=en"}, {"Foo", "Translate"}},
        // No window to maximise.
        {false, true, {}, {"Translate"}, true},
    };
    for (const Case& c : cases) {
        LaunchOptions options;
        options.isolate_network = c.isolate;
        options.args = c.extra;
        options.headless = c.headless;
        const QStringList args =
            chromium_arguments(options, "/tmp/p", "--remote-debugging-pipe", c.root);
        const std::string shown = args.join(' ').toStdString();
        EXPECT_EQ(args.first(), "--remote-debugging-pipe") << shown;
        EXPECT_EQ(args.last(), "about:blank") << shown;
        EXPECT_TRUE(args.contains("--user-data-dir=/tmp/p")) << shown;
        EXPECT_EQ(args.count("--start-maximized"), c.headless ? 0 : 1) << shown;
        EXPECT_EQ(args.count("--headless=new"), c.headless ? 1 : 0) << shown;
        EXPECT_EQ(args.contains("--no-sandbox"), c.root) << shown;
        EXPECT_EQ(args.contains("--test-type"), c.root) << shown;
        EXPECT_TRUE(args.contains("--no-first-run")) << shown;
        EXPECT_EQ(args.contains("--component-updater=url-source=http://127.0.0.1:9/"), c.isolate);
        for (const QString& extra : c.extra) {
            // The caller's --disable-features is merged rather than kept verbatim, so it is left
            // out of this check.
            if (!extra.startsWith("--disable-features")) {
                EXPECT_TRUE(args.contains(extra));
            }
        }
        const QStringList switches = args.filter("--disable-features=");
        if (c.disabled_features.isEmpty()) {
            EXPECT_TRUE(switches.isEmpty()) << shown;
            continue;
        }
        // There must be exactly one such switch. In the merge case, Translate comes from both the
        // caller and the isolation list yet may appear only once.
        ASSERT_EQ(switches.size(), 1) << shown;
        // The text after the first '=' is the comma-separated feature list.
        const QStringList features = switches[0].section('=', 1).split(',');
        for (const QString& f : c.disabled_features) EXPECT_EQ(features.count(f), 1) << shown;
    }
}

// Firefox gets --headless only when asked, and it must come before the about:blank page.
TEST(Launcher, FirefoxHeadlessSwitchComesBeforeThePage) {
    LaunchOptions options;
    options.kind = BrowserKind::Firefox;
    EXPECT_FALSE(firefox_arguments(options, "/tmp/p").contains("--headless"));
    options.headless = true;
    const QStringList args = firefox_arguments(options, "/tmp/p");
    ASSERT_TRUE(args.contains("--headless"));
    EXPECT_LT(args.indexOf("--headless"), args.indexOf("about:blank"));
}

// A stop token that is already stopped must make both kinds fail with BrowserClosedError and
// kAbortedText before any process starts. A LaunchError means that kind is not installed;
// GTEST_SKIP then returns from the test, so the remaining kind and the final check are not
// reached.
TEST(Launcher, ARunStoppedBeforeItsLaunchStartsNoBrowser) {
    auto stop = std::make_shared<StopToken>();
    stop->stop();
    for (BrowserKind kind : {BrowserKind::Chromium, BrowserKind::Firefox}) {
        LaunchOptions options;
        options.kind = kind;
        options.stop = stop;
        try {
            launch_browser(options);
            ADD_FAILURE() << "launched";
        } catch (const BrowserClosedError& e) {
            EXPECT_STREQ(e.what(), kAbortedText);
        } catch (const LaunchError& e) {
            GTEST_SKIP() << e.what();  // that browser is not installed here
        }
    }
    // No browser may be left running after the aborted launches.
    EXPECT_TRUE(live_descendants().empty());
}

}  // namespace
}  // namespace quorvik::test
