#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/ui_queue.h"
#include "automation/browser/browser.h"

class QThread;

namespace quorvik {

// Owns the worker threads, their gates and stop tokens, the UI message
// queue and its 150 ms drain, and the shut-down. It knows nothing of sites
// or platforms: a run hands it a body, and handlers for its message kinds.
class Workers : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const UiMessage&)>;
    static constexpr int DRAIN_MS = 150;

    explicit Workers(QObject* parent = nullptr);
    ~Workers() override;

    // The handler of one message kind; main thread. Unknown kinds are dropped.
    void on(const QString& kind, Handler handler);
    // Drains now and then every DRAIN_MS until stop_draining.
    void start_draining();
    void stop_draining();
    void _drain_ui_queue();

    // Runs `body` on a new thread.
    void start(std::function<void()> body);
    // A gate for a prompt; cancelled at once while shutting down. Any thread.
    std::shared_ptr<Gate> new_gate();
    // A stop token for one browser run; stopped at once while shutting down.
    std::shared_ptr<browser::StopToken> new_stop_token();
    // Forgets the token and frees it on the calling worker.
    void drop_stop_token(std::shared_ptr<browser::StopToken>& token);
    // Set while shutting down; fetches watch it.
    std::shared_ptr<std::atomic_bool> cancel_flag() const;
    bool shutting_down() const;
    // True while a run started here has not ended; main thread.
    bool busy() const { return !m_threads.empty(); }
    // Cancels every gate and browser run, ends fetches and joins the
    // threads, waiting at most wait_ms for each.
    void shutdown(int wait_ms = 5000);
    // After a close that did not happen: new runs start as before.
    void resume();

    UiQueue ui_queue;

  signals:
    // A handler threw; the text says which kind and why.
    void handler_failed(const QString& text);

  private:
    QMap<QString, Handler> m_handlers;
    bool m_draining = false;
    mutable std::mutex m_mutex;
    bool m_shutting_down = false;
    std::vector<std::weak_ptr<Gate>> m_gates;
    std::vector<std::weak_ptr<browser::StopToken>> m_stop_tokens;
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
    std::vector<QThread*> m_threads;  // main thread only
    std::atomic<unsigned> m_exits = 0;
};

}  // namespace quorvik
