// The history's one writer: rows from any thread, readers beside it, and
// failures that are reported, never swallowed.
#include "monitor/history_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>

#include "support/qt_printers.h"

using namespace quorvik;

namespace {

// Builds one check row for a fixed page and target. page_key is derived from the URL, so every row
// from this helper reads back under the same key.
HistoryRow check(Health health, int http = 200) {
    HistoryRow r;
    r.page_key = page_key("https://forum.test/u/brand");
    r.page_url = "https://forum.test/u/brand";
    r.final_url = r.page_url;
    r.expected = "https://brand.test/";
    r.health = health;
    r.http_status = http;
    r.status = "Verified";
    return r;
}

}  // namespace

TEST(HistoryWriter, WritesFromItsThreadWithReadersBeside) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/h.sqlite";
    std::atomic_int lost = 0;
    std::atomic_int written = 0;
    // The callback may run on the writer's thread, hence the atomics. The writer fills
    // lost_reason, and the test requires it for the missing row but not for the counting one.
    const auto counted = [&](const HistoryRow& row, const QString& error) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        written += 1;
        lost += !row.lost_reason.isEmpty();
    };
    {
        HistoryWriter writer(path);
        writer.append(check(Health::counts), counted);
        writer.append(check(Health::missing, 404), counted);
        // Results are checked only after the queue has drained.
        writer.wait_idle();
        EXPECT_EQ(written.load(), 2);
        EXPECT_EQ(lost.load(), 1);
        LinkHistory reader(path);  // WAL: reads while the writer holds its connection
        EXPECT_EQ(reader.rows(check(Health::counts).page_key, "https://brand.test/").size(), 2);
        for (int i = 0; i < 50; ++i) writer.append(check(Health::counts));
        PassRow pass;
        pass.scope = "all";
        pass.started_by = "window";
        writer.append_pass(pass);
    }  // the writer writes what is queued before it ends
    LinkHistory reader(path);
    EXPECT_EQ(reader.rows(check(Health::counts).page_key, "https://brand.test/").size(), 52);
    EXPECT_TRUE(reader.last_complete_pass().has_value());
    EXPECT_EQ(reader.db().user_version(), LinkHistory::SCHEMA_VERSION);
}

// A file it cannot write says why, to each row's callback and to
// last_error; once it can write again, it does.
TEST(HistoryWriter, ReportsEveryRowItCannotWriteAndResumes) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/later";
    // The folder does not exist yet, so every write fails until it is made.
    HistoryWriter writer(folder + "/h.sqlite");
    QStringList errors;
    std::mutex m;
    const auto note = [&](const HistoryRow&, const QString& error) {
        std::lock_guard lock(m);
        errors.append(error);
    };
    writer.append(check(Health::counts), note);
    writer.append(check(Health::counts), note);
    QString pass_error;
    writer.append_pass(PassRow{}, [&](const QString& e) { pass_error = e; });
    writer.wait_idle();
    ASSERT_EQ(errors.size(), 2);
    // Each error names the unwritable path.
    for (const QString& e : errors) EXPECT_TRUE(e.contains("later")) << e.toStdString();
    EXPECT_FALSE(pass_error.isEmpty());
    EXPECT_FALSE(writer.last_error().isEmpty());

    // With the folder in place, the next row is written, its callback gets an empty error, and
    // last_error is cleared.
    ASSERT_TRUE(QDir().mkpath(folder));
    errors.clear();
    writer.append(check(Health::counts), note);
    writer.wait_idle();
    EXPECT_EQ(errors, QStringList({""}));
    EXPECT_TRUE(writer.last_error().isEmpty());
    EXPECT_EQ(LinkHistory(folder + "/h.sqlite")
                  .rows(check(Health::counts).page_key, "https://brand.test/")
                  .size(),
              1);
}
