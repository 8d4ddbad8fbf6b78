#pragma once

// Shared pieces of the real-browser tests: the two engines as gtest types,
// launch options that keep the browsers on loopback, and the fixture pages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <string>

#include "automation/browser/browser.h"
#include "support/http_server.h"
#include "support/process_tree.h"

namespace quorvik::test {

struct ChromiumEngine {
    static constexpr browser::BrowserKind kind = browser::BrowserKind::Chromium;
};
struct FirefoxEngine {
    static constexpr browser::BrowserKind kind = browser::BrowserKind::Firefox;
};
using Engines = ::testing::Types<ChromiumEngine, FirefoxEngine>;

// Suite names end in /Chromium or /Firefox, so that CTest can run each
// browser on its own.
struct EngineNames {
    template <typename T>
    static std::string GetName(int) {
        return T::kind == browser::BrowserKind::Firefox ? "Firefox" : "Chromium";
    }
};

browser::LaunchOptions test_launch_options(browser::BrowserKind kind);

// Serves every page of tests/fixtures/browser at /<file name>.
void serve_fixture_pages(TestHttpServer& server);

inline qint64 ms_since(const QElapsedTimer& timer) {
    return timer.elapsed();
}

// Descendant processes still alive after a grace period, as text for a
// failure message; empty when there are none.
std::string leftover_processes(int grace_ms = 10000);

}  // namespace quorvik::test
