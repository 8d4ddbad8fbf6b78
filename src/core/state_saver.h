#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/state_snapshot.h"

namespace quorvik {

// What one write ended with: the error, or a warning about a password that
// could not be protected (everything else was written).
struct SaveOutcome {
    std::optional<std::string> error;
    std::string warning;
};

// The one thread that writes the state files. A request made while a write
// runs waits for it and is merged with later ones into one write of the
// newest state, so the files never go back in time and no change is lost.
class StateSaver {
  public:
    // `write` runs on the saver thread and throws StorageError on failure.
    // `finished` runs there too, after each write; it must only hand the
    // news to another thread.
    using Write = std::function<std::string(const StateSnapshot&)>;
    using Finished = std::function<void()>;

    StateSaver(Write write, Finished finished);
    // Writes what is still pending, then ends the thread.
    ~StateSaver();
    StateSaver(const StateSaver&) = delete;
    StateSaver& operator=(const StateSaver&) = delete;

    void request(StateSnapshot snapshot);
    // Blocks until nothing is pending or being written; returns the outcome
    // of the last write and marks it reported.
    SaveOutcome wait_idle();
    // The outcome of the last write when it was not reported yet.
    std::optional<SaveOutcome> take_outcome();
    bool idle() const;
    // Blocks like wait_idle, but leaves the outcome to take_outcome.
    void wait_written();

    // Told of each saver after it starts and before it stops, on the thread
    // that makes or ends it, so that test support can wait for savers it
    // did not make. None by default; set it before any saver exists.
    class Observer {
      public:
        virtual void started(StateSaver& saver) = 0;
        virtual void stopping(StateSaver& saver) = 0;

      protected:
        ~Observer() = default;
    };
    static void set_observer(Observer* observer);

  private:
    void run();

    Observer* m_observer;  // the one told of the start, told of the stop too
    Write m_write;
    Finished m_finished;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<StateSnapshot> m_pending;
    bool m_writing = false;
    bool m_stop = false;
    std::optional<SaveOutcome> m_outcome;  // unreported
    SaveOutcome m_last;
    std::thread m_thread;
};

}  // namespace quorvik
