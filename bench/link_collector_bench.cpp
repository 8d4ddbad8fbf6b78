// Link collection throughput on one large HTML file: median of N runs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "automation/verification.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE RUNS\n", argv[0]);
        return 2;
    }
    QFile f(argv[1]);
    if (!f.open(QIODevice::ReadOnly)) return 1;
    // Invalid UTF-8 is dropped once, before any timing, so each run times only the collector;
    // mb_per_s uses this cleaned size.
    const QByteArray html = quorvik::drop_invalid_utf8(f.readAll());
    const int runs = std::atoi(argv[2]);
    std::vector<double> seconds;
    qsizetype links = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // A fresh collector each run so nothing carries over; links keeps the last run's count.
        quorvik::LinkCollector c;
        c.feed(html);
        seconds.push_back(t.nsecsElapsed() / 1e9);
        links = c.links.size();
    }
    std::sort(seconds.begin(), seconds.end());
    // Upper median of the sorted times: with 4 runs, index 2, the third fastest.
    const double med = seconds[seconds.size() / 2];
    const double mb = html.size() / (1024.0 * 1024.0);
    std::printf("quorvik_scanner links=%lld median_s=%.3f mb_per_s=%.1f\n", (long long)links, med,
                mb / med);
    return 0;
}
