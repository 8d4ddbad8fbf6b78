#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/shell/ui_queue.h"
#include "automation/browser/browser.h"

class QThread;

namespace quorvik {

// What a run throws when its prompt was cancelled by the shut-down.
struct RunClosing : std::runtime_error {
    RunClosing() : std::runtime_error("The program is closing.") {}
};

// What a worker reaches of the window's machinery: the message queue, the
// gates, the stop tokens and the cancel flag. Held by shared ownership, so a
// worker that outlives the shut-down's bounded wait never touches a
// destroyed object; any thread.
class WorkerHub {
  public:
    void post(UiMessage message) { m_ui_queue.put(std::move(message)); }
    std::optional<UiMessage> take() { return m_ui_queue.take(); }
    // A gate for a prompt; cancelled at once while shutting down.
    std::shared_ptr<Gate> new_gate();
    // A stop token for one browser run; stopped at once while shutting down.
    std::shared_ptr<browser::StopToken> new_stop_token();
    // Forgets the token and frees it on the calling worker.
    void drop_stop_token(std::shared_ptr<browser::StopToken>& token);
    std::shared_ptr<std::atomic_bool> cancel_flag() const;
    bool shutting_down() const;
    // Cancels every gate and stop token and raises the cancel flag.
    void shut_down();
    void resume();

  private:
    UiQueue m_ui_queue;
    mutable std::mutex m_mutex;
    bool m_shutting_down = false;
    std::vector<std::weak_ptr<Gate>> m_gates;
    std::vector<std::weak_ptr<browser::StopToken>> m_stop_tokens;
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
};

// A run's failure handler: given the text of an exception that left the
// body, on the worker's thread, it records the failure as the run's own do.
using RunFailure = std::function<void(const QString& why)>;

// Owns the worker threads, their gates and stop tokens, the UI message
// queue and its 150 ms drain, and the shut-down. It knows nothing of sites
// or platforms: a run hands it a body, and handlers for its message kinds.
class Workers : public QObject {
    Q_OBJECT
  public:
    static constexpr int DRAIN_MS = 150;

    explicit Workers(QObject* parent = nullptr);
    ~Workers() override;

    // The handler of message kind T; main thread. A kind that arrives with
    // no handler is reported through handler_failed, never dropped silently.
    template <class T>
    void on(std::function<void(const T&)> handler) {
        m_handlers[index_of<T>()] = [h = std::move(handler)](const UiMessage& m) {
            h(std::get<T>(m));
        };
    }
    // Any thread.
    void post(UiMessage message) { m_hub->post(std::move(message)); }
    // What a worker body captures instead of this object.
    const std::shared_ptr<WorkerHub>& hub() const { return m_hub; }
    // Drains now and then every DRAIN_MS until stop_draining.
    void start_draining();
    void stop_draining();

    // Runs `body` on a new thread. An exception that leaves it is caught and
    // its text handed to `failed` on that thread; the program goes on. The
    // body must capture nothing that the window owns (use hub()). Without
    // a handler, the text goes to the Automation Log.
    void start(std::function<void()> body, RunFailure failed = {});
    // A gate for a prompt; cancelled at once while shutting down. Any thread.
    std::shared_ptr<Gate> new_gate() { return m_hub->new_gate(); }
    // A stop token for one browser run; stopped at once while shutting down.
    std::shared_ptr<browser::StopToken> new_stop_token() { return m_hub->new_stop_token(); }
    // Forgets the token and frees it on the calling worker.
    void drop_stop_token(std::shared_ptr<browser::StopToken>& token) {
        m_hub->drop_stop_token(token);
    }
    // Set while shutting down; fetches watch it.
    std::shared_ptr<std::atomic_bool> cancel_flag() const { return m_hub->cancel_flag(); }
    bool shutting_down() const { return m_hub->shutting_down(); }
    // True while a run started here has not ended; main thread.
    bool busy() const { return !m_threads.empty(); }
    // Cancels every gate and browser run, ends fetches and joins the
    // threads, waiting at most wait_ms for each.
    void shutdown(int wait_ms = 5000);
    // After a close that did not happen: new runs start as before.
    void resume();

  signals:
    // A handler threw; the text says which kind and why.
    void handler_failed(const QString& text);

  private:
    void _drain_ui_queue();

    using Handler = std::function<void(const UiMessage&)>;
    template <class T, size_t I = 0>
    static constexpr size_t index_of() {
        if constexpr (std::is_same_v<T, std::variant_alternative_t<I, UiMessage>>) {
            return I;
        } else {
            return index_of<T, I + 1>();
        }
    }

    std::shared_ptr<WorkerHub> m_hub = std::make_shared<WorkerHub>();
    std::array<Handler, std::variant_size_v<UiMessage>> m_handlers;
    bool m_draining = false;
    std::vector<QThread*> m_threads;  // main thread only
    // Shared with the threads: one left running past shut-down still counts here.
    std::shared_ptr<std::atomic<unsigned>> m_exits = std::make_shared<std::atomic<unsigned>>(0);
};

// One browser run on a worker thread: its stop token, its log lines and
// prompts as messages, and its result. The token is forgotten when the run
// ends, on the worker that made it.
class WorkerRun {
  public:
    explicit WorkerRun(std::shared_ptr<WorkerHub> hub)
        : m_workers(std::move(hub)), m_token(m_workers->new_stop_token()) {}
    explicit WorkerRun(Workers& workers) : WorkerRun(workers.hub()) {}
    ~WorkerRun() {
        if (m_token) m_workers->drop_stop_token(m_token);
    }
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    const std::shared_ptr<browser::StopToken>& stop_token() const { return m_token; }
    // Log lines posted as messages of kind M.
    template <class M>
    std::function<void(const QString&)> log() const {
        return [w = m_workers](const QString& line) { w->post(M{line}); };
    }
    // Posts a prompt with a new gate and blocks until the user answers;
    // throws RunClosing when the shut-down cancels it.
    template <class M>
    void pause(M message) {
        auto gate = m_workers->new_gate();
        message.gate = gate;
        m_workers->post(std::move(message));
        if (!gate->wait()) throw RunClosing();
    }
    // Ends the run: the token is dropped, then the result posted.
    void finish(UiMessage result) {
        if (m_token) m_workers->drop_stop_token(m_token);
        m_workers->post(std::move(result));
    }

  private:
    std::shared_ptr<WorkerHub> m_workers;
    std::shared_ptr<browser::StopToken> m_token;
};

}  // namespace quorvik
