// Our side of the browser bench: launch to usable page, navigation to
// network idle and filling 8 fields. Prints one line per run:
// "<label> launch=<ms> idle=<ms> fill=<ms>".
//   browser_bench <chromium|firefox> <runs> <pages folder>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

#include "automation/browser/browser.h"
#include "support/http_server.h"

using namespace quorvik;

namespace {

// Eight selector and value pairs, typed in this order on every run against form.html; the fill
// figure is the time for all eight together, each fill called with 2500 as its third argument.
const std::pair<const char*, const char*> kFields[] = {
    {R"(input[name="username"])", "quorvik_user"},
    {R"(input[type="email"])", "team@quorvik.test"},
    {R"(input[name="phone"])", "+1 555 0100"},
    {R"(input[type="password"])", "S3cret!pass"},
    {R"(textarea[name="bio"])", "Line one\nLine two"},
    {R"(input[name="company"])", "Quorvik Ltd"},
    {R"(input[type="url"])", "https://quorvik.test/"},
    {R"(input[name="anchor"])", "Best links"},
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() includes the program name, so fewer than four entries means the label, run count
    // or folder is missing; exit code 2 keeps a usage error apart from the browser failure's 1.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: browser_bench <chromium|firefox> <runs> <pages folder>\n");
        return 2;
    }
    // Any label other than "firefox", a typo included, selects Chromium, and the printed label
    // follows this same flag.
    const bool firefox = args[1] == "firefox";
    // toInt() gives 0 for a non-number, so a bad or zero count still makes one run.
    const int runs = std::max(1, args[2].toInt());

    test::TestHttpServer server;
    const QDir pages(args[3]);
    for (const QString& name : pages.entryList(QDir::Files)) {
        QFile file(pages.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        test::HttpResponse response = test::HttpResponse::html(file.readAll());
        if (name.endsWith(".css")) response.content_type = "text/css";
        if (name.endsWith(".js")) response.content_type = "text/javascript";
        if (name.endsWith(".json")) response.content_type = "application/json";
        server.route("/" + name, response);
    }

    browser::LaunchOptions options;
    options.kind = firefox ? browser::BrowserKind::Firefox : browser::BrowserKind::Chromium;
    options.isolate_network = true;

    try {
        for (int i = 0; i < runs; ++i) {
            // One timer is reused through restart(), which returns the time since the last mark
            // and starts the next phase: launch covers starting the browser and opening a page,
            // idle the navigation, fill the eight fields; close() falls outside all three.
            QElapsedTimer timer;
            timer.start();
            auto b = browser::launch_browser(options);
            auto page = b->new_page();
            const qint64 launch = timer.restart();
            page->goto_url(server.url("/form.html"));
            const qint64 idle = timer.restart();
            for (const auto& [selector, value] : kFields) page->fill(selector, value, 2500);
            const qint64 fill = timer.restart();
            b->close();
            std::printf("ours-%s launch=%lld idle=%lld fill=%lld\n",
                        firefox ? "firefox" : "chromium", launch, idle, fill);
            // Flushed per run so finished runs are visible even if a later one fails.
            std::fflush(stdout);
        }
    } catch (const browser::BrowserError& e) {
        // A BrowserError in any run ends the whole bench with exit 1; lines already printed stay.
        std::fprintf(stderr, "browser_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
