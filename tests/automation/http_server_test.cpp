// The test server's answers, seen by Qt's HTTP client: the verification
// tests lean on redirects, status codes and slow bodies.

#include "support/http_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

namespace quorvik::test {
namespace {

// Holds what one GET produced; status stays 0 when no HTTP status arrived, as when the server
// drops the connection.
struct Fetched {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QUrl final_url;
    qint64 ms = 0;
};

// Blocks in a local event loop until the reply finishes or 10 s pass, whichever comes first. The
// proxy is turned off so the request goes straight to the local test server. The redirect case
// relies on the manager following redirects.
Fetched fetch(const QString& url) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QElapsedTimer timer;
    timer.start();
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // This timer keeps a hung server from hanging the test; a reply that timed out is still read
    // and then deleted.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched f;
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.body = reply->readAll();
    f.error = reply->error();
    f.final_url = reply->url();
    f.ms = timer.elapsed();
    delete reply;
    return f;
}

TEST(TestHttpServer, AnswersAsRouted) {
    TestHttpServer server;
    server.route("/page", HttpResponse::html("hello"));
    server.route("/moved", HttpResponse::redirect("/page", 301));
    HttpResponse slow = HttpResponse::html("abcdef");
    // Six bytes in chunks of 2 make three chunks, each delayed 150 ms, which is why the body must
    // take at least 450 ms.
    slow.chunk_size = 2;
    slow.chunk_delay_ms = 150;
    server.route("/slow", slow);
    server.route("/drop", HttpResponse::dropped());
    server.route("/echo", [](const HttpRequest& r) { return HttpResponse::html(r.query); });

    const Fetched page = fetch(server.url("/page"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "hello");

    const Fetched moved = fetch(server.url("/moved"));
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.final_url.path(), "/page");

    const Fetched slow_body = fetch(server.url("/slow"));
    EXPECT_EQ(slow_body.body, "abcdef");
    EXPECT_GE(slow_body.ms, 3 * 150);

    EXPECT_EQ(fetch(server.url("/missing")).status, 404);
    EXPECT_NE(fetch(server.url("/drop")).error, QNetworkReply::NoError);
    EXPECT_EQ(fetch(server.url("/echo?a=1")).body, "a=1");

    // The redirect itself is counted under /moved; /page is counted twice.
    EXPECT_EQ(server.hits("/page"), 2);  // once direct, once after the redirect
    EXPECT_EQ(server.requests().first().method, "GET");
}

}  // namespace
}  // namespace quorvik::test
