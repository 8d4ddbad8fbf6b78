// The cost of link health: one walk of a 1 MB page, and 10,000 history rows
// written in one pass (the writer thread's time, and what appending costs
// the thread that records them).
//   link_health_bench [RUNS]
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "automation/link_health.h"
#include "core/link_history.h"
#include "monitor/history_writer.h"

using namespace quorvik;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A forum profile page grown to `bytes`: posts with links, images, scripts
// and text, the brand's links among them near the end.
QByteArray big_page(qsizetype bytes) {
    QByteArray page =
        "<!doctype html><html><head><title>Member profile</title>"
        "<meta name=\"robots\" content=\"index, follow\">"
        "<link rel=\"canonical\" href=\"https://forum.test/u/acme\">"
        "<script src=\"/assets/app.js\"></script></head><body><main>";
    for (int i = 0; page.size() < bytes; ++i) {
        page += "<div class=\"post\"><h3><a href=\"/t/" + QByteArray::number(i) + "\">Thread " +
                QByteArray::number(i) +
                "</a></h3><p>Some words about anvils &amp; forges, with "
                "<a rel=\"nofollow ugc\" href=\"https://other" +
                QByteArray::number(i % 97) +
                ".test/page?x=1#top\">a link</a> and an image "
                "<img src=\"/i/" +
                QByteArray::number(i) +
                ".png\" alt=\"picture\">. https://acme.test/ appears as text too.</p>"
                "<noscript><a href=\"/js-off\">plain</a></noscript></div>\n";
    }
    page +=
        "<p>Find us at <a href=\"https://acme.test/\">Acme</a>, <a "
        "href=\"https://acme.test/docs/\">the docs</a> and <a rel=\"sponsored\" "
        "href=\"https://acme.test/pricing\">pricing</a>.</p></main></body></html>";
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    FetchTrace trace;
    trace.requested_url = "http://forum.test/u/acme";
    trace.final_url = "https://forum.test/u/acme";
    trace.redirects = {{"https://forum.test/u/acme", 301}};
    trace.status = 200;
    trace.headers = {{"Content-Type", "text/html; charset=utf-8"},
                     {"X-Robots-Tag", "googlebot: index"},
                     {"Link", "<https://forum.test/u/acme>; rel=\"canonical\""}};
    trace.body = big_page(1024 * 1024);
    const QStringList expected = {"https://acme.test/", "https://acme.test/docs",
                                  "https://acme.test/pricing"};
    std::vector<double> times;
    QString code;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const LinkHealth health = assess_link_health(trace, expected, RobotsAnswer::allowed);
        times.push_back(ms_since(start));
        code = health.code;
    }
    std::printf(
        "analyse %.2f MB page: median %.1f ms, max %.1f ms over %d runs (%s; target < "
        "150 ms)\n",
        double(trace.body.size()) / (1024.0 * 1024.0), median(times),
        *std::max_element(times.begin(), times.end()), runs, qPrintable(code));

    QTemporaryDir dir;
    const QString path = dir.filePath("link_history.sqlite");
    constexpr int ROWS = 10000;
    std::vector<HistoryRow> rows;
    rows.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        const LinkHealth health = [&] {
            LinkHealth h;
            h.code = i % 4 ? "Counts" : "Weak";
            h.status = 200;
            h.final_url = QString("https://forum%1.test/u/acme").arg(i);
            h.summary = h.code + ", 3/3 links; indexable; canonical self; 200";
            return h;
        }();
        rows.push_back(history_row(health, QString("https://forum%1.test/u/acme").arg(i), expected,
                                   "Verified", qint64(1765000000000) + i));
    }
    std::vector<double> append_ms;
    append_ms.reserve(ROWS);
    double writer_ms = 0;
    {
        HistoryWriter writer(path);
        const auto pass = Clock::now();
        for (HistoryRow& row : rows) {
            const auto start = Clock::now();
            writer.append(std::move(row));
            append_ms.push_back(ms_since(start));
        }
        writer.wait_idle();
        writer_ms = ms_since(pass);
        if (!writer.last_error().isEmpty()) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(writer.last_error()));
            return 1;
        }
    }
    double total = 0;
    for (double t : append_ms) total += t;
    std::sort(append_ms.begin(), append_ms.end());
    std::printf(
        "write %d history rows: %.0f ms on the writer (target < 1000 ms); per row on the "
        "recording thread: mean %.4f ms, p99 %.4f ms, max %.3f ms (target < 1 ms)\n",
        ROWS, writer_ms, total / ROWS, append_ms[size_t(ROWS * 99 / 100)], append_ms.back());
    return 0;
}
