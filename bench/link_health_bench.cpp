// The cost of link health: one walk of a 1 MB page, 10,000 history rows
// written in one pass (the writer thread's time, and what appending costs
// the thread that records them), and the time and peak memory of reading
// hostile and large pages, each in a process of its own.
//   link_health_bench [RUNS]
//   link_health_bench --page NAME   (one page's figures; run by the above)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "automation/link_health.h"
#include "automation/verification.h"
#include "core/link_history.h"
#include "monitor/history_writer.h"

using namespace quorvik;
using Clock = std::chrono::steady_clock;

namespace {

// steady_clock, so a wall clock change during a run does not bend the figure.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Upper median of a copy; for the default 15 runs, index 7. Takes a non-empty vector.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A forum profile page grown to `bytes`: posts with links, images, scripts
// and text, the brand's links among them near the end.
QByteArray big_page(qsizetype bytes) {
    // The head gives the page facts a robots meta, a canonical link and a script, not only anchors
    // to read.
    QByteArray page =
        "<!doctype html><html><head><title>Member profile</title>"
        "<meta name=\"robots\" content=\"index, follow\">"
        "<link rel=\"canonical\" href=\"https://forum.test/u/acme\">"
        "<script src=\"/assets/app.js\"></script></head><body><main>";
    // Each post adds a relative thread link, a nofollow ugc link to one of 97 other hosts (i %
    // 97), an image, the brand URL as plain text and a noscript link. Posts are added until the
    // size reaches bytes, so the page can pass it by up to one post.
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
    // The three brand anchors come after all the bulk, so finding them takes a walk of the whole
    // page; the last carries rel="sponsored".
    page +=
        "<p>Find us at <a href=\"https://acme.test/\">Acme</a>, <a "
        "href=\"https://acme.test/docs/\">the docs</a> and <a rel=\"sponsored\" "
        "href=\"https://acme.test/pricing\">pricing</a>.</p></main></body></html>";
    return page;
}

constexpr qsizetype MB = 1024 * 1024;

// Pages built to break tree builders, and ordinary ones of 1 and 20 MB.
const std::vector<std::pair<const char*, std::function<QByteArray()>>>& sample_pages() {
    // Built once on first call; each generator runs only when its page is measured, so a child
    // builds only its own page. The name is also the key matched against --page. Sizes follow from
    // repeats: "unterminated comment 20 MB" is "<!--" plus 20 MB / 11 copies of an 11-byte anchor,
    // about 20 MB.
    static const std::vector<std::pair<const char*, std::function<QByteArray()>>> pages = {
        {"5,000 unclosed <b><i><u>", [] { return QByteArray("<b><i><u>").repeated(5000); }},
        {"20,000 unclosed <b><i><u>", [] { return QByteArray("<b><i><u>").repeated(20000); }},
        {"20,000 unclosed <font>", [] { return QByteArray("<font>").repeated(20000); }},
        {"300,000 nested <span>", [] { return QByteArray("<span>").repeated(300000) + "x"; }},
        {"2,000,000 nested <span>", [] { return QByteArray("<span>").repeated(2000000) + "x"; }},
        {"1,000,000 nested <a>", [] { return QByteArray("<a href=/x>x").repeated(1000000); }},
        {"dense links 20 MB", [] { return QByteArray("<a href=x>").repeated(2 * 1024 * 1024); }},
        {"unterminated comment 20 MB",
         [] { return "<!--" + QByteArray("<a href=/z>").repeated(20 * MB / 11); }},
        {"unterminated attribute 20 MB",
         [] { return "<a title=\"" + QByteArray("word ").repeated(4 * MB); }},
        {"unclosed anchor over 20 MB of text",
         [] { return "<a href=/x>" + QByteArray("word ").repeated(4 * MB); }},
        {"ordinary 1 MB", [] { return big_page(MB); }},
        {"ordinary 20 MB", [] { return big_page(20 * MB); }},
    };
    return pages;
}

// The peak resident size since reset_peak(): VmHWM, which "5" in
// clear_refs sets back to the present size; getrusage's maxrss otherwise,
// which also counts what building the page took.
void reset_peak() {
    // If the file cannot be opened nothing is reset, and the peak read later is whatever the
    // process reached before.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Scans /proc/self/status for the VmHWM line; kib stays -1 when none matches or the file is
// missing, and then getrusage answers instead, which on Linux also reports kilobytes.
long peak_kib() {
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kib = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
        std::fclose(f);
        if (kib >= 0) return kib;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One page in this process: what a verification pass does with it.
int measure_page(const char* name) {
    // Linear search by exact name; the first entry that matches is measured.
    for (const auto& [page_name, make] : sample_pages()) {
        if (std::strcmp(page_name, name) != 0) continue;
        FetchTrace trace;
        // A fixed 200 response with equal requested and final URLs, so only the body differs
        // between pages.
        trace.requested_url = trace.final_url = "https://forum.test/u/acme";
        trace.status = 200;
        trace.body = make();
        const QStringList expected = {"https://acme.test/", "https://acme.test/pricing"};
        // Reset and baseline come after make() built the body, so the deltas aim at the reading
        // and not at building the page.
        reset_peak();
        const long before = peak_kib();
        const auto start = Clock::now();
        // facts_ms covers the UTF-8 cleanup and read_page_facts; ms below is taken from the same
        // start, so it also includes health and matching.
        const QByteArray html = drop_invalid_utf8(trace.body);
        const PageFacts facts = read_page_facts(html);
        const double facts_ms = ms_since(start);
        const double facts_peak_mb = double(peak_kib() - before) / 1024.0;
        const auto health_start = Clock::now();
        // Reuses the facts just read, unlike the call in main, which gets no PageFacts.
        const LinkHealth health = assess_link_health(trace, facts, expected, RobotsAnswer::allowed);
        const double health_ms = ms_since(health_start);
        const VerificationResult verdict =
            match_expected_links(trace.final_url, facts, html, expected);
        const double ms = ms_since(start);
        const double mb = double(trace.body.size()) / double(MB);
        const double peak_mb = double(peak_kib() - before) / 1024.0;
        // The printed limit is 4 × size + 16 MB, so 96 MB for a 20 MB page; ms/MB divides by at
        // least 1/1024 MB so a tiny page cannot divide by near zero.
        std::printf(
            "%-34s %5.2f MB: facts %6.1f ms = %5.1f ms/MB, peak +%5.1f MB (limit %5.1f); "
            "health %6.1f ms; with verification %6.1f ms, peak +%5.1f MB; %s, %zu anchors\n",
            name, mb, facts_ms, facts_ms / std::max(mb, 1.0 / 1024), facts_peak_mb, 4 * mb + 16,
            health_ms, ms, peak_mb, qPrintable(health_text(health.code)), facts.anchors.size());
        (void)verdict;
        return 0;
    }
    std::fprintf(stderr, "no page %s\n", name);
    // An unknown name exits 2; the parent only waits and does not read it.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // --page is how the parent runs itself per page; any other first argument is the run count.
    if (argc > 2 && std::strcmp(argv[1], "--page") == 0) return measure_page(argv[2]);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    // Each page in a fresh process, so that its peak is its own.
    for (const auto& [name, make] : sample_pages()) {
        // Flushes buffered output so it comes before the child's lines on the shared stdout.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            // Re-executes this binary through /proc/self/exe, so each page starts in a fresh image
            // and its peak leaves out earlier pages; if exec fails, _exit(127) leaves without the
            // parent's destructors or stdio flush.
            execl("/proc/self/exe", argv[0], "--page", name, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        // Waits for each child in turn, so pages run one at a time; the status is not checked, so
        // a page that crashed just has no line.
        waitpid(child, &status, 0);
    }

    // One 301 redirect from http to https and headers with an X-Robots-Tag and a Link canonical,
    // so the header side of the check has work too.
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
        // This form gets no PageFacts, so each run times what the call derives from the trace
        // itself.
        const LinkHealth health = assess_link_health(trace, expected, RobotsAnswer::allowed);
        times.push_back(ms_since(start));
        // Keeps the last run's health text for the printout.
        code = health_text(health.code);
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
    // Every fourth row (i % 4 == 0) is weak and the rest count; each row has its own host
    // forum<i>.test and a timestamp one higher than the last.
    for (int i = 0; i < ROWS; ++i) {
        const LinkHealth health = [&] {
            LinkHealth h;
            h.code = i % 4 ? Health::counts : Health::weak;
            h.status = 200;
            h.final_url = QString("https://forum%1.test/u/acme").arg(i);
            h.summary = health_text(h.code) + ", 3/3 links; indexable; canonical self; 200";
            return h;
        }();
        rows.push_back(history_row(health, QString("https://forum%1.test/u/acme").arg(i), expected,
                                   "Verified", qint64(1765000000000) + i));
    }
    // Reserved so push_back in the timed loop does not reallocate into the per-row figures.
    std::vector<double> append_ms;
    append_ms.reserve(ROWS);
    double writer_ms = 0;
    {
        // Scoped so the writer is gone before the results print.
        HistoryWriter writer(path);
        const auto pass = Clock::now();
        for (HistoryRow& row : rows) {
            const auto start = Clock::now();
            // Rows are moved in; the vector's entries are not used again.
            writer.append(std::move(row));
            append_ms.push_back(ms_since(start));
        }
        // Waited for before the second reading, so writer_ms covers writing every row, not only
        // queueing them.
        writer.wait_idle();
        writer_ms = ms_since(pass);
        // Checked after the wait so a failure on any row is seen; exit 1.
        if (!writer.last_error().isEmpty()) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(writer.last_error()));
            return 1;
        }
    }
    double total = 0;
    for (double t : append_ms) total += t;
    std::sort(append_ms.begin(), append_ms.end());
    // With 10,000 sorted times, p99 is index 9,900 and max the last entry.
    std::printf(
        "write %d history rows: %.0f ms on the writer (target < 1000 ms); per row on the "
        "recording thread: mean %.4f ms, p99 %.4f ms, max %.3f ms (target < 1 ms)\n",
        ROWS, writer_ms, total / ROWS, append_ms[size_t(ROWS * 99 / 100)], append_ms.back());
    return 0;
}
