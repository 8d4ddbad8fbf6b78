// What the second look in the browser costs: per page, a plain fetch and
// match against the same fetch followed by the rendering in a headless
// browser, on a local page whose links a script inserts. The launch is
// timed apart: a pass pays it once. Medians over the pages.
//   browser_verify_bench [pages] [chromium|firefox|both]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "automation/browser_check.h"
#include "automation/page_facts.h"
#include "support/http_server.h"
#include "support/script_pages.h"

using quorvik::test::HttpResponse;

namespace {

double median(std::vector<qint64> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2;
}

int run(quorvik::browser::BrowserKind kind, const char* name, const QStringList& urls,
        const QStringList& expected) {
    std::vector<qint64> plain_ms;
    std::vector<qint64> browser_ms;
    for (const QString& url : urls) {
        QElapsedTimer t;
        t.start();
        const quorvik::PageCheck plain =
            quorvik::plain_page_check(url, quorvik::fetch_trace(url), expected);
        plain_ms.push_back(t.elapsed());
        if (plain.result.verified) {
            std::fprintf(stderr, "the plain fetch should not find the links\n");
            return 1;
        }
    }

    quorvik::BrowserCheckOptions options;
    options.launch.kind = kind;
    options.launch.isolate_network = true;
    options.launch.launch_timeout_ms = 90000;
    options.max_pages = int(urls.size());
    quorvik::BrowserChecker checker(options);
    qint64 first_ms = 0;
    int most_reads = 0;  // analyses of one page: its fetched and its rendered document
    for (int i = 0; i < urls.size(); ++i) {
        QElapsedTimer t;
        t.start();
        const int reads_before = quorvik::page_facts_reads();
        const quorvik::PageCheck plain =
            quorvik::plain_page_check(urls[i], quorvik::fetch_trace(urls[i]), expected);
        const quorvik::PageCheck seen = checker.review(urls[i], expected, plain);
        const qint64 ms = t.elapsed();
        // What the history row reads is already read.
        (void)quorvik::page_check_row(seen, urls[i], expected, "Verified",
                                      quorvik::RobotsAnswer::unknown, 0);
        most_reads = std::max(most_reads, quorvik::page_facts_reads() - reads_before);
        if (!seen.by_browser || !seen.result.verified) {
            std::fprintf(stderr, "%s: the browser did not verify %s: %s %s\n", name,
                         qPrintable(urls[i]), qPrintable(seen.note), qPrintable(seen.result.error));
            return 1;
        }
        if (i == 0)
            first_ms = ms;  // with the launch
        else
            browser_ms.push_back(ms);
    }
    checker.close();
    const double plain = median(plain_ms);
    const double with_browser = median(browser_ms);
    std::printf(
        "%s pages=%lld plain_ms=%.1f fetch_and_browser_ms=%.1f extra_per_page_ms=%.1f "
        "first_page_with_launch_ms=%lld launches=%d analyses_per_page=%d\n",
        name, static_cast<long long>(urls.size()), plain, with_browser, with_browser - plain,
        static_cast<long long>(first_ms), checker.launches(), most_reads);
    // Each document once: the fetched page and the page as the browser rendered it.
    return most_reads <= 2 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int pages = std::max(2, argc > 1 ? std::atoi(argv[1]) : 11);
    const QByteArray which = argc > 2 ? QByteArray(argv[2]) : QByteArray("both");
    const QStringList expected = {"https://brand.test", "https://brand.test/docs",
                                  "https://brand.test/pricing"};
    quorvik::test::TestHttpServer server;
    QStringList urls;
    for (int i = 0; i < pages; ++i) {
        const QString path = QString("/app/%1").arg(i);
        server.route(path, HttpResponse::html(
                               quorvik::test::links_added_by_script({"", "/docs", "/pricing"})));
        urls.append(server.url(path));
    }
    int failed = 0;
    if (which != "firefox")
        failed |= run(quorvik::browser::BrowserKind::Chromium, "chromium", urls, expected);
    if (which != "chromium")
        failed |= run(quorvik::browser::BrowserKind::Firefox, "firefox", urls, expected);
    return failed;
}
