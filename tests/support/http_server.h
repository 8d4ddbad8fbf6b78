#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

class QThread;

namespace quorvik::test {

struct HttpRequest {
    QByteArray method;
    QByteArray path;   // without the query
    QByteArray query;  // without the '?'
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 received_ms = 0;  // since the server started
    quint16 port = 0;        // the port it came in on
};

struct HttpResponse {
    int status = 200;
    QByteArray content_type = "text/html; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;  // e.g. {"Location", "/next"}
    QByteArray body;
    int delay_ms = 0;         // before the status line
    int chunk_size = 0;       // > 0: the body goes out in pieces of this size...
    int chunk_delay_ms = 0;   // ...with this pause before each piece
    qint64 stream_bytes = 0;  // > 0: send this many bytes, `body` repeated, as the peer reads
    bool hang = false;        // read the request, never answer, keep the connection
    bool drop = false;        // close the connection without an answer

    static HttpResponse html(const QByteArray& body);
    static HttpResponse redirect(const QByteArray& location, int status = 302);
    static HttpResponse hanging();
    static HttpResponse dropped();
};

// A small HTTP/1.1 server on 127.0.0.1 for tests, with its own thread, so it
// answers while the test thread is busy. Every answer closes its connection.
// Unknown paths get 404.
class TestHttpServer {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    quint16 port() const { return m_port; }
    QString url(const QString& path = "/") const;

    void route(const QString& path, HttpResponse response);
    void route(const QString& path, Handler handler);

    // One more port on 127.0.0.1 with the same routes; 0 when none is free.
    quint16 add_port();
    QString url(quint16 port, const QString& path) const;

    // Requests received so far, in order.
    QList<HttpRequest> requests() const;
    int hits(const QString& path) const;

    // Requests read but not yet answered in full, at most at once, on any
    // one port and on all together.
    int peak_in_flight_per_port() const;
    int peak_in_flight() const;

    class Worker;

  private:
    friend class Worker;
    HttpResponse answer(const HttpRequest& request);
    void in_flight(quint16 port, int delta);

    mutable std::mutex m_mutex;
    QList<QPair<QByteArray, Handler>> m_routes;
    QList<HttpRequest> m_requests;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
    std::promise<quint16> m_port_promise;  // of the add_port in progress
    std::atomic<bool> m_finished = false;
    QMap<quint16, int> m_in_flight;
    int m_in_flight_total = 0;
    int m_peak_per_port = 0;
    int m_peak_total = 0;
};

// What a test page reported with fetch('/report?field=…&value=…'), the
// last value of each field; the form pages use it to show what was typed.
QMap<QString, QString> reported_fields(const TestHttpServer& server);

// A TCP port on 127.0.0.1 that nobody listens on.
quint16 closed_port();

}  // namespace quorvik::test
