#include "app/shell/workers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <stdexcept>

namespace quorvik {
namespace {

// Messages reach the handler of their own kind, in order; a kind nobody
// handles, or a handler that throws, is reported instead of vanishing.
TEST(Workers, DispatchesByTypeAndReportsWhatNobodyHandled) {
    Workers w;
    QStringList seen;
    w.on<msg::Log>([&](const msg::Log& m) { seen << "log:" + m.line; });
    w.on<msg::VerifyAllDone>([&](const msg::VerifyAllDone& m) {
        if (m.total == 0) throw std::runtime_error("empty pass");
        seen << QString("done:%1/%2").arg(m.verified).arg(m.total);
    });
    QSignalSpy failures(&w, &Workers::handler_failed);

    w.post(msg::Log{"one"});
    w.post(msg::ProcessingResult{0, "S", true, {}});
    w.post(msg::VerifyAllDone{2, 3, {}});
    w.post(msg::VerifyAllDone{0, 0, {}});
    w.post(msg::Log{"two"});
    w.start_draining();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3 && failures.size() == 2; }, 3000));
    w.stop_draining();

    EXPECT_EQ(seen, (QStringList{"log:one", "done:2/3", "log:two"}));
    EXPECT_EQ(failures[0][0].toString(), "No handler for a processing_result message.");
    EXPECT_EQ(failures[1][0].toString(), "Could not handle a verify_all_done message: empty pass");
}

// A prompt blocks its run until the window opens the gate; at shut-down the
// gate is cancelled and the run ends with the closing error.
TEST(Workers, RunPausesUntilAnsweredAndEndsWhenClosing) {
    Workers w;
    int pauses = 0;
    w.on<msg::Pause>([&](const msg::Pause& m) {
        if (++pauses == 1) m.gate->open();  // the second prompt is left waiting
    });
    QStringList results;
    w.on<msg::ProcessingResult>(
        [&](const msg::ProcessingResult& m) { results << (m.success ? "ok" : m.error); });
    w.start_draining();
    auto body = [&w] {
        WorkerRun run(w);
        msg::ProcessingResult result{0, "S", false, {}};
        try {
            run.pause(msg::Pause{"S", nullptr});
            result.success = true;
        } catch (const RunClosing& e) {
            result.error = e.what();
        }
        run.finish(result);
    };
    w.start(body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 1; }, 3000));
    w.start(body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pauses == 2; }, 3000));
    EXPECT_TRUE(w.busy());
    w.shutdown(3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, 3000));
    EXPECT_EQ(results, (QStringList{"ok", "The program is closing."}));
}

}  // namespace
}  // namespace quorvik
