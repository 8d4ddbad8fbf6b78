#include "app/shell/workers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <mutex>
#include <stdexcept>

#include "core/json_text.h"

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
    w.post(msg::VerifyAllDone{2, 3, {}, 0, {}});
    w.post(msg::VerifyAllDone{0, 0, {}, 0, {}});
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

// An exception that leaves a body does not end the process: the run's
// failure handler gets its text on the worker and writes the run's record.
TEST(Workers, AnExceptionLeavingABodyIsTheRunsFailure) {
    const struct {
        const char* name;
        std::function<void()> body;
        const char* why;  // a part of the text
    } cases[] = {
        {"runtime_error", [] { throw std::runtime_error("the page went away"); },
         "the page went away"},
        // What the JSON library throws on a malformed protocol answer.
        {"json type_error", [] { (void)Json::parse(R"({"id": "7"})")["id"].get<int>(); },
         "type must be number"},
        {"anything else", [] { throw 42; }, "unexpected error"},
    };
    for (const auto& c : cases) {
        Workers w;
        QStringList results;
        w.on<msg::ProcessingResult>([&](const msg::ProcessingResult& m) { results << m.error; });
        w.start_draining();
        auto record = std::make_shared<std::pair<std::mutex, std::string>>();
        w.start(c.body, [record, hub = w.hub()](const QString& why) {
            {
                std::lock_guard lock(record->first);
                record->second = "Failed: " + why.toStdString();
            }
            hub->post(msg::ProcessingResult{0, "S", false, why});
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 1 && !w.busy(); }, 3000))
            << c.name;
        EXPECT_TRUE(results[0].contains(c.why)) << c.name << ": " << results[0].toStdString();
        std::lock_guard lock(record->first);
        EXPECT_NE(record->second.find(c.why), std::string::npos) << c.name;
    }
    // Without a handler, the text reaches the log.
    Workers w;
    QStringList lines;
    w.on<msg::Log>([&](const msg::Log& m) { lines << m.line; });
    w.start_draining();
    w.start([] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 3000));
    EXPECT_EQ(lines[0], "A background run ended with an error: boom");
}

// A run that outlives the bounded wait at shut-down holds what it uses: it
// posts after the window's Workers is gone and nothing breaks.
TEST(Workers, ARunPastTheShutdownsWaitTouchesNothingDestroyed) {
    auto release = std::make_shared<std::atomic_bool>(false);
    auto ended = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<WorkerHub> hub;
    {
        Workers w;
        hub = w.hub();
        w.start([release, ended, hub = w.hub()] {
            while (!release->load()) QThread::msleep(5);
            hub->post(msg::Log{"late"});
            ended->store(true);
        });
        QElapsedTimer t;
        t.start();
        w.shutdown(100);
        EXPECT_LT(t.elapsed(), 2000);
    }  // Workers destroyed while its run is still going
    release->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended->load(); }, 3000));
    ASSERT_TRUE(hub->take().has_value());
}

}  // namespace
}  // namespace quorvik
