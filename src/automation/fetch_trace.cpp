/*
 * Performs one HTTP GET and records what it saw in a FetchTrace: status, headers, redirects, body
 * up to a cap, error text and elapsed time. PageFetch is driven by Qt signals. readyRead and a 50
 * ms watch timer call _read, which takes body bytes only as HostGate grants them from a shared
 * byte cap. finished and the watch call _finish, which fills in the status and headers and hands
 * off to _end. _end acts once: it stops the timers, returns the reserved bytes and emits done.
 * fetch_trace runs a PageFetch in a local event loop, on the manager a ThreadNetwork installed or
 * on a manager of its own.
 */
#include "automation/fetch_trace.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <algorithm>

#include "automation/host_gate.h"

namespace quorvik {

namespace {

// The poll period for the cancel flags and for resuming reads after the gate frees bytes.
constexpr int WATCH_MS = 50;

// Set by ThreadNetwork for as long as it lives. Null means each fetch_trace makes its own manager.
thread_local QNetworkAccessManager* t_network = nullptr;

QString http_error_text(QNetworkReply* reply, const QString& url) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An HTTP status error takes precedence over the network error code. For example, 404 "Not
    // Found" gives "404 Client Error: Not Found for url: …", and a 503 reads "Server Error".
    if (status >= 400) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        const QString kind = status < 500 ? "Client Error" : "Server Error";
        return QString("%1 %2: %3 for url: %4").arg(status).arg(kind, reason, url);
    }
    switch (reply->error()) {
        case QNetworkReply::TooManyRedirectsError:
            return QString("Too many redirects (the page redirects in a loop) for url: %1")
                .arg(url);
        case QNetworkReply::OperationCanceledError:
        // A cancelled operation and a transfer timeout both read as a timeout.
        case QNetworkReply::TimeoutError:
            return QString("Timed out waiting for %1").arg(url);
        default:
            return QString("Could not fetch %1: %2").arg(url, reply->errorString());
    }
}

QElapsedTimer& process_clock() {
    // Initialised once, on the first call. Start and end times are read from this one monotonic
    // clock so that they subtract cleanly.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

}  // namespace

QByteArray FetchTrace::header(const QByteArray& name) const {
    // The lookup is linear and case-insensitive. The first match wins, and an absent header gives
    // an empty array.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

std::optional<qint64> parse_retry_after(const QByteArray& value, const QDateTime& now) {
    const QByteArray v = value.trimmed();
    if (v.isEmpty()) return std::nullopt;
    // Delta-seconds form: all digits, so "120" gives 120. A value too large for qint64 gives
    // INT_MAX.
    if (std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const qint64 seconds = v.toLongLong(&ok);
        return ok ? std::optional<qint64>(seconds) : std::optional<qint64>(INT_MAX);
    }
    // IMF-fixdate, and the two obsolete forms that HTTP still accepts.
    const QString text = QString::fromLatin1(v).simplified();
    // Tries RFC 2822 first, then IMF-fixdate, asctime and finally RFC 850.
    QDateTime when = QDateTime::fromString(text, Qt::RFC2822Date);
    const QLocale c = QLocale::c();
    if (!when.isValid()) {
        when = c.toDateTime(text, "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
        if (!when.isValid()) when = c.toDateTime(text, "ddd MMM d HH:mm:ss yyyy");
        if (!when.isValid()) {
            // RFC 850: the weekday would not match the century Qt picks for "yy".
            when = c.toDateTime(text.section(", ", 1), "dd-MMM-yy HH:mm:ss 'GMT'");
            // The weekday is cut off before parsing. A two-digit year that Qt places before 1970
            // gets 100 added, so "24" becomes 2024, not 1924.
            if (when.isValid() && when.date().year() < 1970) when = when.addYears(100);
        }
        // The C-locale parses give local time, so the clock time is set to UTC to match HTTP
        // dates.
        if (when.isValid()) when.setTimeZone(QTimeZone::utc());
    }
    if (!when.isValid()) return std::nullopt;
    // A date already past gives 0, not a negative wait.
    return std::max<qint64>(0, now.secsTo(when));
}

QString invalid_url_error(const QString& url) {
    const QUrl parsed(url);
    // A URL that is valid and has a scheme gives an empty string. "example.org/page" has no
    // scheme, so it gets the error.
    if (parsed.isValid() && !parsed.scheme().isEmpty()) return {};
    return QString("Invalid URL '%1': No scheme supplied or the address is not valid.").arg(url);
}

ThreadNetwork::ThreadNetwork()
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_previous(t_network) {
    t_network = m_manager.get();
}

ThreadNetwork::~ThreadNetwork() {
    t_network = m_previous;
}

PageFetch::PageFetch(QNetworkAccessManager& manager, QString url, FetchOptions options,
                     QObject* parent)
    : QObject(parent), m_manager(manager), m_options(std::move(options)) {
    m_trace.requested_url = std::move(url);
}

PageFetch::~PageFetch() {
    if (m_reply) {
        // The reply is disconnected before the abort so that its finished signal cannot call back
        // into this object while it is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
    // Any bytes still held from the gate's cap are returned.
    if (m_reserved) HostGate::instance().release_bytes(m_reserved);
}

void PageFetch::start() {
    m_started_ms = process_clock().elapsed();
    const QString& url = m_trace.requested_url;
    // An invalid URL ends the fetch inside start(), before any request is made. fetch_trace checks
    // is_done() for this case.
    if (const QString invalid = invalid_url_error(url); !invalid.isEmpty()) {
        _end(invalid, false);
        return;
    }
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, "Mozilla/5.0");
    // The transfer timeout aborts after timeout_ms without data. total_timeout_ms is the separate
    // m_deadline.
    request.setTransferTimeout(m_options.timeout_ms);
    m_reply = m_manager.get(request);
    // The read buffer is bounded, so bytes wait in the socket rather than in memory while the gate
    // is spent.
    m_reply->setReadBufferSize(256 * 1024);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& to) {
        // Each hop records the status of the answer that redirected, read from the reply at that
        // moment.
        m_trace.redirects.append(RedirectHop{
            to.toString(), m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()});
    });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { _read(); });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        m_reply_finished = true;
        _finish();
    });
    connect(&m_watch, &QTimer::timeout, this, [this] {
        // Cut short: the abort leads to finished, and _finish reports the fetch as cancelled.
        // Otherwise the timer resumes reads the gate held back and retries finishing.
        if (m_options.cut_short()) {
            if (m_reply) m_reply->abort();
            return;
        }
        _read();
        _finish();
    });
    m_watch.start(WATCH_MS);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // The flag is set before the abort, so _finish reports the timeout rather than the abort's
        // error.
        m_overdue = true;
        if (m_reply) m_reply->abort();
    });
    m_deadline.start(m_options.total_timeout_ms);
}

void PageFetch::_read() {
    // Reading stops once the fetch has ended or the body was truncated.
    if (m_done || !m_reply || m_trace.truncated) return;
    HostGate& gate = HostGate::instance();
    QByteArray& body = m_trace.body;
    for (;;) {
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0) return;
        // room is what is left under this fetch's cap. The gate may grant less than asked, or 0
        // when it is spent; the watch timer then tries again.
        const qint64 room = m_options.max_body_bytes - body.size();
        if (room > 0) {
            // The shared cap: when it is spent, wait for others to finish.
            const qint64 granted = gate.reserve_bytes(std::min(available, room));
            if (granted == 0) return;
            const QByteArray chunk = m_reply->read(granted);
            // read() may return fewer bytes than granted. The shortfall goes back to the gate at
            // once, and only the bytes actually read stay reserved until _end.
            gate.release_bytes(granted - chunk.size());
            m_reserved += chunk.size();
            body += chunk;
        }
        // Reaching the cap, 20 MiB by default, marks the trace truncated and aborts. The finished
        // signal that follows skips the error branch below.
        if (body.size() >= m_options.max_body_bytes) {
            m_trace.truncated = true;
            m_reply->abort();
            return;
        }
    }
}

void PageFetch::_finish() {
    // Waits for the finished signal; calls from the watch timer before then return here.
    if (m_done || !m_reply_finished || !m_reply) return;
    if (m_options.cut_short()) {
        // cancel means shutdown and stop means the user, and each gets its own message.
        _end(m_options.cancel && m_options.cancel->load() ? "The program is closing."
                                                          : "The verification was stopped.",
             true);
        return;
    }
    const QString& url = m_trace.requested_url;
    // Checked before the status is read, since an aborted reply carries no real answer.
    if (m_overdue) {
        _end(QString("Timed out waiting for %1: the page did not arrive within %2 seconds.")
                 .arg(url)
                 .arg(m_options.total_timeout_ms / 1000.0),
             false);
        return;
    }
    m_trace.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_trace.headers = m_reply->rawHeaderPairs();
    m_trace.final_url = m_reply->url().toString();
    if (const QByteArray retry = m_trace.header("Retry-After"); !retry.isEmpty())
        m_trace.retry_after_s = parse_retry_after(retry, QDateTime::currentDateTimeUtc());
    // A truncated fetch was aborted here, so its network error is ignored.
    if (!m_trace.truncated) {
        if (m_reply->error() != QNetworkReply::NoError) {
            // An error page still tells who answered (a bot challenge, say).
            if (m_trace.status >= 400) _read();
            if (m_done) return;
            _end(http_error_text(m_reply, url), false);
            return;
        }
        _read();
        if (m_done) return;
        // The rest waits for room under the shared cap.
        if (!m_trace.truncated && m_reply && m_reply->bytesAvailable() > 0) return;
    }
    _end({}, false);
}

void PageFetch::_end(const QString& error, bool cancelled) {
    if (m_done) return;
    m_done = true;
    m_watch.stop();
    m_deadline.stop();
    m_trace.error = error;
    m_trace.cancelled = cancelled;
    // A cancelled fetch drops its partial body, so it cannot be taken for the page.
    if (cancelled) m_trace.body.clear();
    m_trace.elapsed_ms = process_clock().elapsed() - m_started_ms;
    // The reply goes with this object: it may be the sender of this call.
    if (m_reply) m_reply->disconnect(this);
    if (m_reserved) {
        HostGate::instance().release_bytes(m_reserved);
        m_reserved = 0;
    }
    // Emitted last, once the trace is complete, so a receiver may call take() at once.
    emit done();
}

FetchTrace fetch_trace(const QString& url, const FetchOptions& options) {
    QNetworkAccessManager* manager = t_network;
    // A manager made here lives for this call only.
    std::unique_ptr<QNetworkAccessManager> own;
    if (!manager) {
        own = std::make_unique<QNetworkAccessManager>();
        manager = own.get();
    }
    PageFetch fetch(*manager, url, options);
    QEventLoop loop;
    QObject::connect(&fetch, &PageFetch::done, &loop, &QEventLoop::quit);
    fetch.start();
    // When start() already ended the fetch, done has fired and nothing would quit the loop, so
    // exec is skipped.
    if (!fetch.is_done()) {
        loop.exec(options.exclude_user_input ? QEventLoop::ExcludeUserInputEvents
                                             : QEventLoop::AllEvents);
    }
    // The loop also ends when the thread or the program is told to quit;
    // whatever arrived by then is not the page.
    if (!fetch.is_done()) {
        FetchTrace cut;
        cut.requested_url = url;
        cut.cancelled = true;
        cut.error = "The program is closing.";
        return cut;
    }
    // Moves the trace out of the fetch.
    return fetch.take();
}

}  // namespace quorvik
