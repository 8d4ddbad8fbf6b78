#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace quorvik {

struct FetchOptions {
    int timeout_ms = 20000;  // without any data
    // The whole fetch, however steadily the data trickles in.
    int total_timeout_ms = 30000;
    qint64 max_body_bytes = 20 * 1024 * 1024;  // a hostile page cannot exhaust memory
    // Set by another thread to end the fetch at once (program shut-down).
    std::shared_ptr<std::atomic_bool> cancel;
    // Set by another thread when the user stops a pass; ends the fetch alike.
    std::shared_ptr<std::atomic_bool> stop;
    // On the main thread: keep painting the window, but take no input.
    bool exclude_user_input = false;

    bool cut_short() const { return (cancel && cancel->load()) || (stop && stop->load()); }
};

struct RedirectHop {
    QString url;     // where the redirect pointed
    int status = 0;  // the status of the answer that redirected
};

// What one GET saw, from request to the last byte.
struct FetchTrace {
    QString requested_url;
    QString final_url;  // after redirects
    int status = 0;     // 0 when no answer came
    QList<RedirectHop> redirects;
    QList<QPair<QByteArray, QByteArray>> headers;  // of the final answer
    std::optional<qint64> retry_after_s;           // Retry-After, in seconds from now
    QByteArray body;                               // as received, up to the cap
    bool truncated = false;
    bool cancelled = false;  // cut short from outside; `body` is not the page
    QString error;           // empty when the page arrived
    qint64 elapsed_ms = 0;

    QByteArray header(const QByteArray& name) const;
};

// Seconds to wait, from a Retry-After value: delta-seconds or an HTTP-date.
std::optional<qint64> parse_retry_after(const QByteArray& value, const QDateTime& now);

// The error text of an invalid URL, or empty.
QString invalid_url_error(const QString& url);

// One GET with "User-Agent: Mozilla/5.0" on the calling thread's network
// manager, in a local event loop. It does not pass the host gate.
FetchTrace fetch_trace(const QString& url, const FetchOptions& options = {});

// A network manager for the calling thread while it lives: fetch_trace on
// this thread reuses it, so connections are kept alive between fetches.
// Without one, each fetch_trace makes its own.
class ThreadNetwork {
  public:
    ThreadNetwork();
    ~ThreadNetwork();
    ThreadNetwork(const ThreadNetwork&) = delete;
    ThreadNetwork& operator=(const ThreadNetwork&) = delete;

  private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QNetworkAccessManager* m_previous = nullptr;
};

// One fetch that runs in the thread's event loop; `done` is emitted once,
// after which take() gives the trace. Deleting it aborts the request.
class PageFetch : public QObject {
    Q_OBJECT
  public:
    PageFetch(QNetworkAccessManager& manager, QString url, FetchOptions options,
              QObject* parent = nullptr);
    ~PageFetch() override;
    void start();
    bool is_done() const { return m_done; }
    FetchTrace take() { return std::move(m_trace); }

  signals:
    void done();

  private:
    void _read();
    void _finish();
    void _end(const QString& error, bool cancelled);

    QNetworkAccessManager& m_manager;
    FetchOptions m_options;
    FetchTrace m_trace;
    QPointer<QNetworkReply> m_reply;
    QTimer m_watch;     // the cancel flags, and reading resumed when bytes free up
    QTimer m_deadline;  // the whole fetch
    qint64 m_started_ms = 0;
    qint64 m_reserved = 0;  // of the host gate's byte cap
    bool m_overdue = false;
    bool m_done = false;
    bool m_reply_finished = false;
};

}  // namespace quorvik
