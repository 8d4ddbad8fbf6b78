#include "support/http_server.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <future>

namespace quorvik::test {

namespace {

// Only the text after the status code; any code not listed gets "Status", since clients read the
// number.
QByteArray reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace

HttpResponse HttpResponse::html(const QByteArray& body) {
    HttpResponse r;
    r.body = body;
    return r;
}

HttpResponse HttpResponse::hanging() {
    HttpResponse r;
    r.hang = true;
    return r;
}

HttpResponse HttpResponse::dropped() {
    HttpResponse r;
    r.drop = true;
    return r;
}

// A redirect has an empty body; the status defaults to 302 in the header.
HttpResponse HttpResponse::redirect(const QByteArray& location, int status) {
    HttpResponse r;
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

// After moveToThread every slot and timer here runs on the server's thread; the sockets and
// listeners are its QObject children and are deleted with it.
class TestHttpServer::Worker : public QObject {
    Q_OBJECT
  public:
    explicit Worker(TestHttpServer& owner) : m_owner(owner) {
        // Connected before the thread starts, so that no functor is handed
        // between threads later (ThreadSanitizer cannot see Qt's queue lock).
        connect(this, &Worker::port_wanted, this, &Worker::add_port, Qt::QueuedConnection);
    }

  signals:
    // Emitted from the test thread by TestHttpServer::add_port; the queued connection runs
    // add_port below on the server's thread.
    void port_wanted();

  public:
    // On the server's thread: one more listener, its port to the waiting caller.
    void add_port() {
        const quint16 port = listen();
        std::lock_guard lock(m_owner.m_mutex);
        // Set under m_mutex because TestHttpServer::add_port replaces m_port_promise under the
        // same lock before emitting.
        m_owner.m_port_promise.set_value(port);
    }

    quint16 listen() {
        // Started on the first listen only, so received_ms counts from when the first port opened.
        if (!m_clock.isValid()) m_clock.start();
        // Created here, on the server's thread, so that it belongs to it.
        auto* server = new QTcpServer(this);
        m_servers.append(server);
        // One signal may stand for several queued connections, so each pending one is drained.
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket* socket = server->nextPendingConnection()) accept(socket);
        });
        // A failed listen returns 0, which callers treat as no port; the server object stays in
        // m_servers.
        if (!server->listen(QHostAddress::LocalHost, 0)) return 0;
        return server->serverPort();
    }

    // Listeners close first so no new connection arrives; sockets already deleted after a
    // disconnect are null in their QPointer and are skipped.
    void stop() {
        for (QTcpServer* server : std::as_const(m_servers)) server->close();
        for (const QPointer<QTcpSocket>& s : std::as_const(m_sockets))
            if (s) s->abort();
    }

  private:
    // The buffer and done flag live per connection, shared by the readyRead lambda across calls.
    void accept(QTcpSocket* socket) {
        socket->setParent(this);
        m_sockets.append(socket);
        auto buffer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, done] {
            // Once one request is parsed, later bytes are read and thrown away: one request per
            // connection.
            if (*done) {
                socket->readAll();
                return;
            }
            *buffer += socket->readAll();
            // Waits for the blank line ending the headers; e.g. "GET /p?x=1 HTTP/1.1\r\nHost:
            // a\r\n\r\n" gives method GET, path /p, query x=1.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            HttpRequest request;
            // Splitting on '\n' leaves a '\r' on each line, which trimmed() removes.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            const QByteArray target = first.value(1);
            const qsizetype q = target.indexOf('?');
            request.path = q < 0 ? target : target.left(q);
            request.query = q < 0 ? QByteArray() : target.mid(q + 1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon < 0) continue;
                const QByteArray name = lines[i].left(colon).trimmed();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers.append({name, value});
                // The name is compared case-insensitively; without the header the length stays 0
                // and no body is awaited.
                if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // E.g. headers ending at offset 40 with Content-Length 5 need 40 + 4 + 5 = 49 bytes
            // before the request is handled.
            if (buffer->size() < end + 4 + length) return;
            request.body = buffer->mid(end + 4, length);
            request.received_ms = m_clock.elapsed();
            request.port = socket->localPort();
            *done = true;
            // Registered before responding, so answered() can lower the count; the destroyed hook
            // covers sockets that go away without finish(), such as hanging ones whose client
            // closes.
            m_open.insert(socket, request.port);
            m_owner.in_flight(request.port, +1);
            connect(socket, &QObject::destroyed, this, [this, socket] { answered(socket); });
            // The handler runs on the server's thread, so any data it shares with the test thread
            // needs a lock, as the anchor test's handler does.
            respond(socket, m_owner.answer(request));
        });
    }

    void respond(QTcpSocket* socket, const HttpResponse& response) {
        // Nothing is written and the request stays in flight until the socket is destroyed.
        if (response.hang) return;
        if (response.drop) {
            // Counted as answered before abort(), because abort() may destroy nothing until later.
            answered(socket);
            socket->abort();
            return;
        }
        // The socket may be gone by the time the delay ends; the guard turns that into a no-op.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delay_ms, this, [this, guard, response] {
            if (!guard) return;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                              reason_phrase(response.status) + "\r\n";
            if (!response.content_type.isEmpty())
                head += "Content-Type: " + response.content_type + "\r\n";
            // Content-Length is the streamed total when streaming, otherwise the full body size,
            // even when the body goes out in chunks.
            const qint64 length =
                response.stream_bytes > 0 ? response.stream_bytes : response.body.size();
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
            head += "Cache-Control: no-store\r\nConnection: close\r\n";
            // Route headers are appended after the fixed ones.
            for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
            head += "\r\n";
            guard->write(head);
            if (response.stream_bytes > 0) {
                stream(guard, response);
            } else if (response.chunk_size <= 0) {
                guard->write(response.body);
                finish(guard);
            } else {
                send_chunk(guard, response, 0);
            }
        });
    }

    // Each piece waits chunk_delay_ms; e.g. a 10-byte body in pieces of 4 sends offsets 0, 4 and
    // 8, then 12 ≥ 10 finishes.
    void send_chunk(QPointer<QTcpSocket> socket, const HttpResponse& response, qsizetype offset) {
        QTimer::singleShot(response.chunk_delay_ms, this, [this, socket, response, offset] {
            if (!socket) return;
            socket->write(response.body.mid(offset, response.chunk_size));
            const qsizetype next = offset + response.chunk_size;
            if (next >= response.body.size()) {
                finish(socket);
            } else {
                send_chunk(socket, response, next);
            }
        });
    }

    // Writes a long body only as fast as the peer reads it, so the server's
    // memory stays small whatever the length.
    void stream(QPointer<QTcpSocket> socket, const HttpResponse& response) {
        QByteArray block;
        while (block.size() < 64 * 1024) block += response.body.isEmpty() ? "x" : response.body;
        auto sent = std::make_shared<qint64>(0);
        auto pump = [this, socket, block, sent, total = response.stream_bytes] {
            // Writes only while less than 512 KiB is queued; each bytesWritten signal runs the
            // pump again to top it up.
            while (socket && socket->bytesToWrite() < 512 * 1024 && *sent < total) {
                const qint64 n = std::min<qint64>(block.size(), total - *sent);
                socket->write(block.constData(), n);
                *sent += n;
            }
            // Later bytesWritten signals may call finish again; answered() ignores sockets it
            // already removed, so the count drops once.
            if (socket && *sent >= total) finish(socket);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        pump();
    }

    void finish(const QPointer<QTcpSocket>& socket) {
        if (!socket) return;
        answered(socket);
        // disconnectFromHost lets queued bytes go out before the connection closes.
        socket->disconnectFromHost();
    }

    // The last byte is handed over: the request is no longer in flight.
    void answered(QObject* socket) {
        // Keyed by QObject* because the destroyed signal supplies only that; a socket not in the
        // map is ignored.
        const auto it = m_open.find(socket);
        if (it == m_open.end()) return;
        m_owner.in_flight(it.value(), -1);
        m_open.erase(it);
    }

    TestHttpServer& m_owner;
    QList<QTcpServer*> m_servers;
    QHash<QObject*, quint16> m_open;  // answers under way, by socket
    QList<QPointer<QTcpSocket>> m_sockets;
    QElapsedTimer m_clock;
};

// The Worker is made on the test thread and then moved, so none of its slots run here.
TestHttpServer::TestHttpServer() : m_thread(std::make_unique<QThread>()) {
    m_worker = new Worker(*this);
    m_worker->moveToThread(m_thread.get());
    // Start and stop run on the server's thread as it starts and ends; the
    // port comes back through a promise, a hand-off ThreadSanitizer can see.
    std::promise<quint16> port;
    QObject::connect(
        m_thread.get(), &QThread::started, m_worker,
        [this, &port] { port.set_value(m_worker->listen()); }, Qt::DirectConnection);
    QObject::connect(
        m_thread.get(), &QThread::finished, m_worker,
        [this, worker = m_worker] {
            worker->stop();
            // Deleted on its own thread, which takes its listeners and sockets with it.
            delete worker;
            m_finished.store(true, std::memory_order_release);
        },
        Qt::DirectConnection);
    m_thread->start();
    // Blocks until the first listen returns; 0 if it failed.
    m_port = port.get_future().get();
}

TestHttpServer::~TestHttpServer() {
    // quit ends the event loop, which fires finished and so the worker's cleanup, before wait
    // returns.
    m_thread->quit();
    m_thread->wait();
    // QThread::wait synchronises inside Qt; this makes the thread's last
    // writes visible here in a way ThreadSanitizer can follow.
    (void)m_finished.load(std::memory_order_acquire);
}

QString TestHttpServer::url(const QString& path) const {
    return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

// The response is copied into a handler that returns the same copy for every request.
void TestHttpServer::route(const QString& path, HttpResponse response) {
    route(path, [response](const HttpRequest&) { return response; });
}

// A path already routed gets its handler replaced, so each key appears once; keys are paths
// without a query, matching request.path.
void TestHttpServer::route(const QString& path, Handler handler) {
    std::lock_guard lock(m_mutex);
    const QByteArray key = path.toUtf8();
    for (auto& entry : m_routes) {
        if (entry.first == key) {
            entry.second = std::move(handler);
            return;
        }
    }
    m_routes.append({key, std::move(handler)});
}

quint16 TestHttpServer::add_port() {
    std::future<quint16> port;
    {
        std::lock_guard lock(m_mutex);
        // A fresh promise for each call, set by the worker; since there is one field, one add_port
        // at a time.
        m_port_promise = std::promise<quint16>();
        port = m_port_promise.get_future();
    }
    emit m_worker->port_wanted();
    // Blocks until the server's thread has listened; 0 when no port could be opened.
    return port.get();
}

QString TestHttpServer::url(quint16 port, const QString& path) const {
    return QString("http://127.0.0.1:%1%2").arg(port).arg(path);
}

// Peaks only rise; e.g. two open on one port and one on another give a per-port peak of 2 and a
// total peak of 3.
void TestHttpServer::in_flight(quint16 port, int delta) {
    std::lock_guard lock(m_mutex);
    m_in_flight[port] += delta;
    m_in_flight_total += delta;
    m_peak_per_port = std::max(m_peak_per_port, m_in_flight[port]);
    m_peak_total = std::max(m_peak_total, m_in_flight_total);
}

int TestHttpServer::peak_in_flight_per_port() const {
    std::lock_guard lock(m_mutex);
    return m_peak_per_port;
}

int TestHttpServer::peak_in_flight() const {
    std::lock_guard lock(m_mutex);
    return m_peak_total;
}

QList<HttpRequest> TestHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    // A list of its own: a shared one is grown in place by the server's
    // thread once this copy is dropped, after a relaxed check of its count
    // that ThreadSanitizer cannot see as ordering.
    QList<HttpRequest> copy;
    copy.reserve(m_requests.size());
    for (const HttpRequest& r : m_requests) copy.append(r);
    return copy;
}

// Counts by path without the query, so /slow?0 and /slow?1 both count as /slow.
int TestHttpServer::hits(const QString& path) const {
    std::lock_guard lock(m_mutex);
    const QByteArray key = path.toUtf8();
    return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(),
                                          [&](const HttpRequest& r) { return r.path == key; }));
}

// The request is logged before any handler runs, so 404s count in hits too; the handler is called
// outside the lock, so it may call route or hits itself.
HttpResponse TestHttpServer::answer(const HttpRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        for (const auto& [path, h] : m_routes)
            if (path == request.path) handler = h;
    }
    if (!handler) {
        HttpResponse missing;
        missing.status = 404;
        missing.body = "not found";
        missing.content_type = "text/plain";
        return missing;
    }
    return handler(request);
}

quint16 closed_port() {
    // Bind, note the port, close: nobody listens there afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Only /report requests count; a field reported more than once keeps its last value.
QMap<QString, QString> reported_fields(const TestHttpServer& server) {
    QMap<QString, QString> out;
    for (const auto& r : server.requests()) {
        if (r.path != "/report") continue;
        // URLSearchParams writes blanks as "+".
        const QUrlQuery q(QString::fromUtf8(r.query).replace(QChar('+'), "%20"));
        out[q.queryItemValue("field", QUrl::FullyDecoded)] =
            q.queryItemValue("value", QUrl::FullyDecoded);
    }
    return out;
}

}  // namespace quorvik::test

#include "http_server.moc"
