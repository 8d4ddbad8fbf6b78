#include "support/live_savers.h"

#include <mutex>
#include <set>

#include "core/state_saver.h"

namespace quorvik::test {

namespace {

class LiveSavers final : public StateSaver::Observer {
  public:
    void started(StateSaver& saver) override {
        std::lock_guard lock(m_mutex);
        m_savers.insert(&saver);
    }
    void stopping(StateSaver& saver) override {
        std::lock_guard lock(m_mutex);
        m_savers.erase(&saver);
    }
    void wait_all_idle() {
        // Held throughout, so that no saver ends while it is waited for.
        std::lock_guard lock(m_mutex);
        for (StateSaver* saver : m_savers) saver->wait_written();
    }

  private:
    std::mutex m_mutex;
    std::set<StateSaver*> m_savers;
};

// Never destroyed: a saver may end after static destruction began.
LiveSavers& live_savers() {
    static auto* savers = new LiveSavers;
    return *savers;
}

// Before main, so that no saver the program makes is missed.
[[maybe_unused]] const bool observing = (StateSaver::set_observer(&live_savers()), true);

}  // namespace

void wait_all_idle() {
    live_savers().wait_all_idle();
}

}  // namespace quorvik::test
