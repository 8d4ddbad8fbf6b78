// Wall time of verifying many sites one after another, as "Verify All" does,
// against pages served on 127.0.0.1 by a small in-process server.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "automation/verification.h"
#include "support/http_server.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 200;
    quorvik::test::TestHttpServer server;
    QByteArray body = "<html><body>";
    for (int i = 0; i < 200; ++i) body += "<p>filler text <a href=\"/other/" + QByteArray::number(i) + "\">x</a></p>";
    body += "<a href=\"https://brand.test/\">home</a><a href=\"/docs\">docs</a></body></html>";
    for (int i = 0; i < pages; ++i) {
        server.route(QString("/site/%1").arg(i), quorvik::test::HttpResponse::html(body));
    }
    const QStringList expected = {"https://brand.test", "https://brand.test/docs",
                                  "https://brand.test/pricing"};
    QElapsedTimer t;
    t.start();
    int fetched = 0;
    for (int i = 0; i < pages; ++i) {
        const auto r = quorvik::verify_backlink_urls(server.url(QString("/site/%1").arg(i)), expected);
        if (r.error.isEmpty()) ++fetched;
    }
    std::printf("verify_all pages=%d fetched=%d wall_ms=%lld per_page_ms=%.2f\n", pages, fetched,
                (long long)t.elapsed(), double(t.elapsed()) / pages);
    return fetched == pages ? 0 : 1;
}
