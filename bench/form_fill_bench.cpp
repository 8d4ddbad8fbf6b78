// Launch-to-pause time of the site submission fill on the real sign-up
// forms of tests/fixtures/forms, served on 127.0.0.1:
//   form_fill_bench <before|after> <chromium|firefox> <runs> <forms dir>
// "after" is what the run does today between the launch and its pause:
// the capped network-idle wait and the shared field filler. "before" is the
// earlier way, kept here to compare: network idle within the navigation
// time-out, then each known selector with its own 2.5 s wait, then the two
// link passes. Prints one line per form: "<mode> <browser> <form> ms=<median>".

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

#include "automation/field_filler.h"
#include "automation/site_submission.h"
#include "support/http_server.h"

using namespace quorvik;

namespace {

// A page that polls the network without end, as chat widgets and analytics do.
const char* const BUSY_PAGE = R"(<!doctype html><html><body><form>
<input name="username"><input type="email" name="email"><input type="password" name="password">
</form><script>
const poll = () => fetch('/poll').finally(() => setTimeout(poll, 100));
addEventListener('load', poll);
</script></body></html>)";

Json brand() {
    Json b = PROFILE_DEFAULTS;
    b["username"] = "brand_user";
    b["email"] = "me@brand.test";
    b["phone"] = "555-0100";
    b["password"] = "pw123";
    b["site_name"] = "Brand Co";
    b["default_target_url"] = "https://brand.test";
    b["bio_template"] = "Founder of [YourSite].";
    b["default_anchor_text"] = "Brand anchor";
    return b;
}

// The fill as it was before the shared filler, for comparison.
void fill_before(browser::Page& page, const fields::FillPlan& plan) {
    for (const fields::FieldRow& row : plan.rows) {
        if (row.value.isEmpty()) continue;
        try {
            page.fill(row.selector, row.value, 2500);
        } catch (const browser::BrowserClosedError&) {
            throw;
        } catch (const browser::BrowserError&) {
        }
    }
    for (const fields::LinkPass& pass : plan.passes) {
        if (pass.values.isEmpty()) continue;
        std::vector<browser::ElementInfo> elements;
        try {
            elements = page.query_all(pass.selector);
        } catch (const browser::BrowserError&) {
            continue;
        }
        for (size_t i = 0; i < elements.size() && i < size_t(pass.values.size()); ++i) {
            try {
                page.fill(pass.selector, pass.values[qsizetype(i)], pass.timeout_ms,
                          elements[i].index);
            } catch (const browser::BrowserError&) {
            }
        }
    }
}

qint64 launch_to_pause(bool before, browser::BrowserKind kind, const QString& url) {
    browser::LaunchOptions launch;
    launch.kind = kind;
    launch.isolate_network = true;
    const fields::FillPlan plan = site_submission_plan(BacklinkSite(), brand());
    QElapsedTimer timer;
    timer.start();
    auto b = browser::launch_browser(launch);
    auto page = b->new_page();
    if (before) {
        page->goto_url(url, browser::WaitUntil::NetworkIdle, browser::kDefaultNavigationTimeoutMs);
        fill_before(*page, plan);
    } else {
        const int waited = fields::open_form(*page, url, browser::kDefaultNavigationTimeoutMs);
        fields::fill_fields(*page, fields::after_waiting(plan, waited), {});
    }
    page->blur();
    const qint64 ms = timer.elapsed();
    b->close();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <before|after> <chromium|firefox> <runs> <forms dir>\n",
                     argv[0]);
        return 2;
    }
    const bool before = QString(argv[1]) == "before";
    const auto kind = QString(argv[2]) == "firefox" ? browser::BrowserKind::Firefox
                                                    : browser::BrowserKind::Chromium;
    const int runs = std::max(1, QString(argv[3]).toInt());
    test::TestHttpServer server;
    server.route("/poll", test::HttpResponse::html("ok"));
    server.route("/busy.html", test::HttpResponse::html(BUSY_PAGE));
    const QDir dir(argv[4]);
    QStringList pages;
    for (const QString& name : dir.entryList({"*.html"}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        server.route("/" + name, test::HttpResponse::html(file.readAll()));
        pages << name;
    }
    pages << "busy.html";
    for (const QString& name : pages) {
        std::vector<qint64> times;
        for (int i = 0; i < runs; ++i) {
            try {
                times.push_back(launch_to_pause(before, kind, server.url("/" + name)));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(name), e.what());
            }
        }
        if (times.empty()) continue;
        std::sort(times.begin(), times.end());
        std::printf("%s %s %s ms=%lld\n", argv[1], argv[2], qPrintable(name),
                    static_cast<long long>(times[times.size() / 2]));
        std::fflush(stdout);
    }
    return 0;
}
