#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace quorvik {

struct CheckOutcome;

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

// The messages a worker sends the window, one struct per kind.
namespace msg {

// A line for the Automation Log from the site run.
struct Log {
    QString line;
};
// The site run waits for the user to submit the form.
struct Pause {
    QString site_name;
    std::shared_ptr<Gate> gate;
};
// The site run ended; its record holds the outcome.
struct ProcessingResult {
    int index = -1;
    QString site_name;
    bool success = false;
    QString error;
};
struct VerifySelectedDone {
    bool verified = false;
    bool cancelled = false;
    QString result;  // the site's last_result after the check
};
struct VerifyAllDone {
    int verified = 0;
    int total = 0;
    QStringList failures;                         // "{name}: {reason}" of each site not verified
    int lost = 0;                                 // links lost since their previous check
    std::shared_ptr<const CheckOutcome> outcome;  // what the command line is told
};
// Sites of a "Verify All" pass done so far.
struct VerifyProgress {
    int done = 0;
    int total = 0;
};
// The pass ended at the user's Stop; the sites not done are unchanged.
struct VerifyAllStopped {
    int verified = 0;
    int done = 0;
    int total = 0;
    QStringList failures;
    int lost = 0;
    std::shared_ptr<const CheckOutcome> outcome;
};
// A line from the profile auto-fill run.
struct ProfileLog {
    QString line;
};
// The auto-fill run waits at a prompt; `phase` is "pre_fill" or "post_fill".
struct ProfilePause {
    QString platform_name;
    QString phase;
    QString prompt;
    std::shared_ptr<Gate> gate;
};
// Checks of a run could not be written to the history; SQLite's reason.
struct HistoryNotSaved {
    QString reason;
};
struct ProfileProcessingResult {
    int index = -1;
    QString platform_name;
    bool success = false;
    QString error;
};

}  // namespace msg

using UiMessage = std::variant<msg::Log, msg::Pause, msg::ProcessingResult, msg::VerifySelectedDone,
                               msg::VerifyAllDone, msg::ProfileLog, msg::ProfilePause,
                               msg::ProfileProcessingResult, msg::VerifyProgress,
                               msg::VerifyAllStopped, msg::HistoryNotSaved>;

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
