// "Verify All" over 1,000 pages on 200 loopback ports, each answer 100 ms
// late: the polite concurrent pass against the sequential one, the peak in
// flight as the server saw it, and peak memory; then the link monitor's whole
// pass over the same pages (records, history rows, the pass's row).
//   verify_all_bench [ports] [pages_per_port] [sequential_sample | full]
// With `--check PROGRAM` first: the window's pass (the monitor's, in this
// process) against `PROGRAM --check` over the same pages, wall time and the
// command's peak memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <mutex>

#include "automation/polite_fetch.h"
#include "automation/verification.h"
#include "core/json_text.h"
#include "monitor/link_monitor.h"
#include "support/http_server.h"

using quorvik::test::HttpResponse;

namespace {

qint64 peak_rss_kib() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

QByteArray page_with(const QList<QByteArray>& links) {
    QByteArray body = "<html><body>";
    for (int i = 0; i < 200; ++i)
        body += "<p>filler text <a href=\"/other/" + QByteArray::number(i) + "\">x</a></p>";
    for (const QByteArray& link : links) body += "<a href=\"" + link + "\">brand</a>";
    return body + "</body></html>";
}

// A pass over one submitted site a page, with the brand's three links.
quorvik::PassInput pass_over(const QStringList& urls) {
    quorvik::PassInput in;
    for (const QString& url : urls) {
        auto site = std::make_shared<quorvik::BacklinkSite>();
        site->name = "Site";
        site->profile_url = url.toStdString();
        site->status = "Submitted";
        in.sites.push_back(site);
    }
    in.records_mutex = std::make_shared<std::mutex>();
    in.brand = [] {
        return quorvik::Json{{"default_target_url", "https://brand.test"},
                             {"extra_link_1_url", "https://brand.test/docs"},
                             {"extra_link_2_url", "https://brand.test/pricing"}};
    };
    return in;
}

// `program --check --data-dir dir`: its exit status, wall time and peak RSS.
struct ChildRun {
    int status = -1;
    qint64 ms = 0;
    long peak_kib = 0;
};
ChildRun run_check(const char* program, const QString& dir) {
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray d = dir.toLocal8Bit();
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(program, program, "--check", "--data-dir", d.constData(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, t.elapsed(), usage.ru_maxrss};
}

// A data folder with one submitted site a page.
void write_folder(const QString& dir, const QStringList& urls) {
    quorvik::Json sites = quorvik::Json::array();
    for (int i = 0; i < urls.size(); ++i)
        sites.push_back({{"name", "Site " + std::to_string(i)},
                         {"profile_url", urls[i].toStdString()},
                         {"status", "Submitted"}});
    const quorvik::Json state = {{"profile",
                                  {{"site_name", "Brand"},
                                   {"default_target_url", "https://brand.test"},
                                   {"extra_link_1_url", "https://brand.test/docs"},
                                   {"extra_link_2_url", "https://brand.test/pricing"}}},
                                 {"sites", sites}};
    QFile f(dir + "/config.json");
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::fromStdString(state.dump(2)));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* check_program = nullptr;
    if (argc > 2 && QByteArray(argv[1]) == "--check") {
        check_program = argv[2];
        argc -= 2;
        argv += 2;
    }
    const int ports = argc > 1 ? std::atoi(argv[1]) : 200;
    const int per_port = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool full = argc > 3 && QByteArray(argv[3]) == "full";
    const int sample = full ? ports * per_port : (argc > 3 ? std::atoi(argv[3]) : 50);
    const QStringList expected = {"https://brand.test", "https://brand.test/docs",
                                  "https://brand.test/pricing"};

    quorvik::test::HttpResponse all = HttpResponse::html(
        page_with({"https://brand.test/", "/docs", "https://brand.test/pricing?ref=1"}));
    quorvik::test::HttpResponse some = HttpResponse::html(page_with({"/docs"}));
    quorvik::test::HttpResponse missing = HttpResponse::html("not here");
    missing.status = 404;
    for (auto* r : {&all, &some, &missing}) r->delay_ms = 100;

    quorvik::test::TestHttpServer server;
    QStringList urls;
    QList<bool> should_verify;
    for (int p = 0; p < ports; ++p) {
        const quint16 port = p == 0 ? server.port() : server.add_port();
        if (port == 0) {
            std::fprintf(stderr, "no free port\n");
            return 2;
        }
        for (int i = 0; i < per_port; ++i) {
            const int n = p * per_port + i;
            const QString path = QString("/site/%1").arg(n);
            // 60% carry every expected link, 30% some of them, 10% answer 404.
            const int kind = n % 10;
            server.route(path, kind < 6 ? all : kind < 9 ? some : missing);
            urls.append(server.url(port, path));
            should_verify.append(kind < 6);
        }
    }

    QElapsedTimer t;
    if (check_program) {
        // The window's Verify All is this pass on a worker; the command adds
        // loading, saving and its own process.
        QTemporaryDir window_dir;
        quorvik::LinkMonitor monitor(window_dir.path(),
                                     [] { return QDateTime::currentDateTime(); });
        const quorvik::PassInput in = pass_over(urls);
        t.start();
        const quorvik::PassReport report = monitor.run(in);
        const qint64 window_ms = t.elapsed();
        QTemporaryDir command_dir;
        write_folder(command_dir.path(), urls);
        const ChildRun child = run_check(check_program, command_dir.path());
        std::printf(
            "pages=%lld window_pass_ms=%lld window_verified=%d check_ms=%lld "
            "check_status=%d ratio=%.2f check_peak_rss_mb=%.1f\n",
            (long long)urls.size(), (long long)window_ms, report.verified, (long long)child.ms,
            child.status, double(child.ms) / double(std::max<qint64>(1, window_ms)),
            child.peak_kib / 1024.0);
        return child.status == 0 || child.status == 3 ? 0 : 1;
    }

    // The pass as it was: one page after another.
    QList<bool> sequential(urls.size(), false);
    t.start();
    const int step = std::max<int>(1, int(urls.size()) / std::max(1, sample));
    int sampled = 0;
    for (int i = 0; i < urls.size() && sampled < sample; i += step, ++sampled)
        sequential[i] = quorvik::verify_backlink_urls(urls[i], expected).verified;
    const double sequential_ms = double(t.elapsed()) * urls.size() / sampled;

    // The pass as it is: many at once through the host gate.
    QList<bool> concurrent(urls.size(), false);
    int reported = 0;
    t.restart();
    quorvik::fetch_politely(urls, {}, [&](int i, quorvik::FetchTrace trace) {
        ++reported;
        if (!trace.error.isEmpty()) return;
        concurrent[i] =
            quorvik::match_expected_links(urls[i], quorvik::drop_invalid_utf8(trace.body), expected)
                .verified;
    });
    const qint64 concurrent_ms = t.elapsed();

    // The link monitor's pass: the same pages as sites of a queue.
    QTemporaryDir dir;
    quorvik::LinkMonitor monitor(dir.path(), [] { return QDateTime::currentDateTime(); });
    const quorvik::PassInput in = pass_over(urls);
    t.restart();
    const quorvik::PassReport report = monitor.run(in);
    const qint64 pass_ms = t.elapsed();

    int differ = 0;
    for (int i = 0; i < urls.size(); ++i) {
        if (concurrent[i] != should_verify[i]) ++differ;
        if (i % step == 0 && i / step < sampled && sequential[i] != concurrent[i]) ++differ;
        if (in.sites[size_t(i)]->backlink_verified != should_verify[i]) ++differ;
    }
    std::printf(
        "verify_all pages=%lld ports=%d reported=%d differing_verdicts=%d\n"
        "sequential_ms=%.0f (%s %d pages) concurrent_ms=%lld speedup=%.1fx\n"
        "peak_in_flight_per_port=%d peak_in_flight_total=%d requests=%lld peak_rss_mb=%.1f\n"
        "monitor_pass_ms=%lld monitor_verified=%d history_error=%s\n",
        (long long)urls.size(), ports, reported, differ, sequential_ms,
        sampled == urls.size() ? "measured on all" : "scaled from", sampled,
        (long long)concurrent_ms, sequential_ms / double(std::max<qint64>(1, concurrent_ms)),
        server.peak_in_flight_per_port(), server.peak_in_flight(),
        (long long)server.requests().size() - sampled, peak_rss_kib() / 1024.0, (long long)pass_ms,
        report.verified,
        report.history_error.isEmpty() ? "none" : qPrintable(report.history_error));
    return differ == 0 && reported == urls.size() ? 0 : 1;
}
