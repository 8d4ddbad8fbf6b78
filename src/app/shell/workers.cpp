#include "app/shell/workers.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace quorvik {

Workers::Workers(QObject* parent) : QObject(parent) {}

Workers::~Workers() {
    shutdown();
}

namespace {

// The kinds' names, in the variant's order, for error texts.
constexpr std::array<const char*, std::variant_size_v<UiMessage>> KIND_NAMES = {
    "log",
    "pause",
    "processing_result",
    "verify_selected_done",
    "verify_all_done",
    "profile_log",
    "profile_pause",
    "profile_processing_result",
    "verify_progress",
    "verify_all_stopped",
    "history_not_saved"};

}  // namespace

void Workers::start_draining() {
    m_draining = true;
    QTimer::singleShot(DRAIN_MS, this, [this] { _drain_ui_queue(); });
}

void Workers::stop_draining() {
    m_draining = false;
}

void Workers::_drain_ui_queue() {
    while (auto message = m_hub->take()) {
        const char* kind = KIND_NAMES[message->index()];
        const Handler& handler = m_handlers[message->index()];
        if (!handler) {
            emit handler_failed(QString("No handler for a %1 message.").arg(kind));
            continue;
        }
        try {
            handler(*message);
        } catch (const std::exception& e) {
            emit handler_failed(QString("Could not handle a %1 message: %2").arg(kind, e.what()));
        }
    }
    if (m_draining) QTimer::singleShot(DRAIN_MS, this, [this] { _drain_ui_queue(); });
}

void Workers::start(std::function<void()> body, RunFailure failed) {
    if (!failed)
        failed = [hub = m_hub](const QString& why) {
            hub->post(msg::Log{"A background run ended with an error: " + why});
        };
    // The thread keeps what it uses: the body, its handler and the exit count.
    QThread* thread =
        QThread::create([body = std::move(body), failed = std::move(failed), exits = m_exits] {
            try {
                body();
            } catch (const std::exception& e) {
                if (failed) failed(QString::fromUtf8(e.what()));
            } catch (...) {
                if (failed) failed("An unexpected error ended the run.");
            }
            // Publishes the worker's last writes to the main thread; QThread's
            // own finish and wait synchronise inside Qt, out of the sight of
            // ThreadSanitizer.
            exits->fetch_add(1, std::memory_order_release);
        });
    // A finished thread whose finish was not delivered yet goes with us.
    thread->setParent(this);
    m_threads.push_back(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        (void)m_exits->load(std::memory_order_acquire);
        std::erase(m_threads, thread);
        thread->deleteLater();
    });
    thread->start();
}

std::shared_ptr<Gate> WorkerHub::new_gate() {
    auto gate = std::make_shared<Gate>();
    std::lock_guard lock(m_mutex);
    if (m_shutting_down) gate->cancel();
    std::erase_if(m_gates, [](const std::weak_ptr<Gate>& g) { return g.expired(); });
    m_gates.push_back(gate);
    return gate;
}

std::shared_ptr<browser::StopToken> WorkerHub::new_stop_token() {
    auto token = std::make_shared<browser::StopToken>();
    std::lock_guard lock(m_mutex);
    if (m_shutting_down) token->stop();
    std::erase_if(m_stop_tokens,
                  [](const std::weak_ptr<browser::StopToken>& t) { return t.expired(); });
    m_stop_tokens.push_back(token);
    return token;
}

void WorkerHub::drop_stop_token(std::shared_ptr<browser::StopToken>& token) {
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_stop_tokens, [&](const std::weak_ptr<browser::StopToken>& t) {
            return t.expired() || (!t.owner_before(token) && !token.owner_before(t));
        });
    }
    // Freed here, on the worker that made it, once the window can no longer reach it.
    token.reset();
}

std::shared_ptr<std::atomic_bool> WorkerHub::cancel_flag() const {
    std::lock_guard lock(m_mutex);
    return m_cancel;
}

void WorkerHub::resume() {
    std::lock_guard lock(m_mutex);
    m_shutting_down = false;
    // A fresh flag: fetches that saw the old one stay cancelled.
    m_cancel = std::make_shared<std::atomic_bool>(false);
}

bool WorkerHub::shutting_down() const {
    std::lock_guard lock(m_mutex);
    return m_shutting_down;
}

void WorkerHub::shut_down() {
    std::lock_guard lock(m_mutex);
    m_shutting_down = true;
    m_cancel->store(true);  // under m_mutex, as resume() replaces it
    for (auto& g : m_gates) {
        if (auto gate = g.lock()) gate->cancel();
    }
    for (auto& t : m_stop_tokens) {
        if (auto token = t.lock()) token->stop();
    }
}

void Workers::resume() {
    m_hub->resume();
}

void Workers::shutdown(int wait_ms) {
    m_hub->shut_down();
    for (QThread* thread : std::vector<QThread*>(m_threads)) {
        if (thread->wait(QDeadlineTimer(wait_ms))) {
            (void)m_exits->load(std::memory_order_acquire);
        } else {
            // Left running, it must not be destroyed; it holds all it uses
            // and ends on its own, and the process ends soon.
            thread->setParent(nullptr);
            disconnect(thread, nullptr, this, nullptr);
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            std::erase(m_threads, thread);
        }
    }
}

}  // namespace quorvik
