#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/json_text.h"

namespace quorvik {

// A one-shot event: a worker posts it and blocks on it; the main thread
// opens it when the user dismisses the prompt, or cancels it at shut-down.
class Gate {
  public:
    void open() { settle(State::Open); }
    void cancel() { settle(State::Cancelled); }
    // Blocks until the gate is opened (true) or cancelled (false).
    bool wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_state != State::Waiting; });
        return m_state == State::Open;
    }
    bool settled() const {
        std::lock_guard lock(m_mutex);
        return m_state != State::Waiting;
    }

  private:
    enum class State { Waiting, Open, Cancelled };
    void settle(State s) {
        {
            std::lock_guard lock(m_mutex);
            if (m_state != State::Waiting) return;  // one-shot
            m_state = s;
        }
        m_cv.notify_all();
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    State m_state = State::Waiting;
};

// One message from a worker to the window.
struct UiMessage {
    QString kind;
    Json payload;
    std::shared_ptr<Gate> gate;  // for the pause kinds
};

// The only channel from workers to the window: an unbounded FIFO that
// workers fill and the main thread drains.
class UiQueue {
  public:
    void put(UiMessage message) {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
    }
    std::optional<UiMessage> take() {
        std::lock_guard lock(m_mutex);
        if (m_messages.empty()) return std::nullopt;
        UiMessage m = std::move(m_messages.front());
        m_messages.pop_front();
        return m;
    }

  private:
    std::mutex m_mutex;
    std::deque<UiMessage> m_messages;
};

}  // namespace quorvik
