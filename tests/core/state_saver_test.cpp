/*
 * Tests the incremental save path and the cleanup of leftover files. RecordCache hands out one
 * shared entry per record object. Storage::write_state splices those entries into the state file
 * and its mirror files. StateSaver runs writes off the calling thread, one at a time, and merges
 * requests that queue behind a running write into the newest one. Snapshots are built from a state
 * split into its record lists plus the remaining document, the same shape the saver receives.
 */
#include "core/state_saver.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/stale_files.h"
#include "core/storage.h"
#include "support/live_savers.h"
#include "support/temp_dirs.h"

using namespace quorvik;
using quorvik::test::TempBase;

namespace {

// Gives each record its own shared_ptr, so the cache sees distinct objects; a count of 3 yields
// records named R0, R1 and R2.
template <typename Record>
std::vector<std::shared_ptr<Record>> records(int count) {
    std::vector<std::shared_ptr<Record>> out;
    for (int i = 0; i < count; ++i) {
        auto r = std::make_shared<Record>();
        r->name = "R" + std::to_string(i);
        out.push_back(r);
    }
    return out;
}

// A state with records, passwords, non-ASCII text and keys this version does
// not know, loaded the way the program loads it.
Json varied_state() {
    Json c = Json::object();
    c["profile"] =
        Json{{"site_name", "Caf\u00e9 \U0001F600"}, {"password", "s3cret"}, {"future_key", "kept"}};
    Json sites = Json::array();
    for (int i = 0; i < 5; ++i) {
        sites.push_back(Json{{"name", "Site \u00fc" + std::to_string(i)},
                             {"notes", "line one\nline two \"quoted\""},
                             {"backlink_verified", i % 2 == 0}});
    }
    c["sites"] = sites;
    // The two platforms differ only in password, so a later change to the second one can be
    // checked against the untouched first.
    c["profiles"] = Json::array(
        {Json{{"name", "P"}, {"platform_url", "https://p.test"}, {"platform_password", "pw-1"}},
         Json{{"name", "P"}, {"platform_url", "https://p.test"}, {"platform_password", "pw-2"}}});
    c["website_profiles"] = Json::array({Json{{"site_url", "https://a.test"}, {"password", "x"}}});
    c["seo"] = Json{{"primary_keyword", "shoes"}, {"unknown_seo", "1"}};
    c["app_settings"] = Json{{"skill_level", "expert"}};
    return c;
}

// Holds a state in the shape the saver takes: records as shared objects, and every other section
// in rest.
struct Loaded {
    Json rest;
    std::vector<std::shared_ptr<BacklinkSite>> sites;
    std::vector<std::shared_ptr<ProfilePlatform>> platforms;
};

// The state is taken by value, so the caller's document keeps its arrays. Each entry is parsed
// into a record, and the two arrays are then emptied so that rest no longer carries them.
Loaded split(Json state) {
    Loaded l;
    for (const auto& e : state["sites"])
        l.sites.push_back(std::make_shared<BacklinkSite>(BacklinkSite::from_dict(e)));
    for (const auto& e : state["profiles"])
        l.platforms.push_back(std::make_shared<ProfilePlatform>(ProfilePlatform::from_dict(e)));
    state["sites"] = Json::array();
    state["profiles"] = Json::array();
    l.rest = std::move(state);
    return l;
}

}  // namespace

// An entry follows the record object, not its position: an unchanged record gets back the same
// entry pointer and an edited one gets a fresh entry.
TEST(RecordCache, SharesEntriesOfUnchangedRecordsAndCopiesChangedOnes) {
    RecordCache cache;
    auto sites = records<BacklinkSite>(4);
    const auto first = cache.take(sites);
    ASSERT_EQ(first.size(), 4u);

    sites[1]->notes = "edited";
    const auto second = cache.take(sites);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_NE(second[1], first[1]);
    EXPECT_EQ(second[1]->record.notes, "edited");
    EXPECT_EQ(first[1]->record.notes, "");  // an earlier snapshot never changes

    // A delete and an insert move records; each keeps its own entry.
    sites.erase(sites.begin());
    sites.insert(sites.begin() + 1, std::make_shared<BacklinkSite>());
    const auto third = cache.take(sites);
    ASSERT_EQ(third.size(), 4u);
    // The record that sat at index 1 now sits at 0 and still maps to the entry from the second
    // take.
    EXPECT_EQ(third[0], second[1]);
    // The inserted record has never been seen, so it gets a new entry holding an empty name.
    EXPECT_EQ(third[1]->record.name, "");
    EXPECT_EQ(third[2], second[2]);
    EXPECT_EQ(third[3], second[3]);
}

TEST(StateSaver, WritesTheSameBytesAsTheWholeDocumentAndReusesRecordTexts) {
    TempBase dir;
    dir.write_json("data/config.json", varied_state());
    Storage storage(StoragePaths::under(dir.base()),
                    std::make_shared<PasswordProtector>(dir.key_store()));
    const Json loaded = storage.load_app_config();
    // The whole-document path, as the reference.
    storage.save_app_config(loaded);
    const QByteArray whole = dir.read("data/config.json");

    // The split, cached snapshot must reproduce byte for byte what the whole-document save just
    // wrote.
    Loaded l = split(loaded);
    RecordCache cache;
    // The mirror flags ask write_state to also write sites.json and profile.json next to
    // config.json.
    StateSnapshot snapshot{l.rest, cache.take(l.sites), cache.take(l.platforms),
                           SITES_MIRROR | PROFILE_MIRROR};
    // An empty string from write_state means the write succeeded.
    EXPECT_EQ(storage.write_state(snapshot), "");
    const QByteArray spliced = dir.read("data/config.json");
    EXPECT_EQ(spliced, whole);
    EXPECT_EQ(dir.read_json("data/sites.json"), Json::parse(whole.toStdString())["sites"]);
    EXPECT_EQ(dir.read_json("data/profile.json")["site_name"], "Caf\u00e9 \U0001F600");
    // The profile mirror carries the site name but must not carry the password text.
    EXPECT_FALSE(dir.read("data/profile.json").contains("s3cret"));

    // Unchanged passwords keep their stored text: a second save is byte-identical.
    StateSnapshot again{l.rest, cache.take(l.sites), cache.take(l.platforms), NO_MIRROR};
    // No record changed, so the same entries come back, together with their already protected
    // password texts.
    EXPECT_EQ(again.sites[0], snapshot.sites[0]);
    storage.write_state(again);
    EXPECT_EQ(dir.read("data/config.json"), spliced);

    // A changed password is protected anew and reads back; the other keeps its text.
    l.platforms[1]->platform_password = "pw-new";
    StateSnapshot changed{l.rest, cache.take(l.sites), cache.take(l.platforms), NO_MIRROR};
    storage.write_state(changed);
    const Json back = storage.load_app_config();
    // Both passwords read back through the protector as plain text.
    EXPECT_EQ(back["profiles"][0]["platform_password"], "pw-1");
    EXPECT_EQ(back["profiles"][1]["platform_password"], "pw-new");
    EXPECT_EQ(Json::parse(dir.read("data/config.json").toStdString())["profiles"][0],
              Json::parse(spliced.toStdString())["profiles"][0]);
}

TEST(StateSaver, MergesRequestsIntoTheNewestStateAndReportsFailures) {
    std::mutex m;
    std::vector<int> written;
    std::atomic<bool> hold{true};
    std::atomic<bool> writing{false};
    std::atomic<int> finished{0};
    // The write blocks while hold is set, so requests pile up behind it. It records n times 10
    // plus the mirror flags: 10 is n 1 with no mirror, and 33 is n 3 with both flags ORed
    // together.
    StateSaver saver(
        [&](const StateSnapshot& s) -> std::string {
            writing = true;  // this write has begun: later requests wait for the next
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int n = s.state["n"].get<int>();
            // A failing write is simulated by throwing; the saver must turn the exception into an
            // error outcome rather than let it escape.
            if (n < 0) throw StorageError("disk full");
            std::lock_guard lock(m);
            written.push_back(n * 10 + int(s.mirrors));
            return {};
        },
        [&] { ++finished; });
    auto ask = [&](int n, unsigned mirrors) {
        StateSnapshot s;
        s.state = Json{{"n", n}};
        s.mirrors = mirrors;
        saver.request(std::move(s));
    };
    ask(1, NO_MIRROR);
    while (!writing) std::this_thread::yield();  // 1 is being written
    ask(2, SITES_MIRROR);
    ask(3, PROFILE_MIRROR);
    // Request 1 is held and requests 2 and 3 are queued, so the saver is not idle.
    EXPECT_FALSE(saver.idle());
    hold = false;
    // The outcome returned here is consumed by wait_idle, which is why no outcome is left to take
    // afterwards.
    EXPECT_FALSE(saver.wait_idle().error);
    // 2 and 3 became one write of 3 that keeps both mirrors.
    EXPECT_EQ(written, (std::vector<int>{10, 33}));
    EXPECT_FALSE(saver.take_outcome());  // wait_idle reported it

    ask(-1, NO_MIRROR);
    const SaveOutcome failed = saver.wait_idle();
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(*failed.error, "disk full");

    // Finished is called after every write; an unreported outcome can be taken once.
    ask(4, NO_MIRROR);
    while (finished < 4) std::this_thread::yield();
    const auto outcome = saver.take_outcome();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->error);
    EXPECT_FALSE(saver.take_outcome());
}

// Each write sleeps 30 ms, so requests are still queued when the scope ends. Destruction must
// still write them, and only the last value is required because queued requests may merge.
TEST(StateSaver, DestructionWritesWhatIsPending) {
    std::vector<int> written;
    {
        StateSaver saver(
            [&](const StateSnapshot& s) -> std::string {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                written.push_back(s.state["n"].get<int>());
                return {};
            },
            {});
        for (int n = 1; n <= 3; ++n) {
            StateSnapshot s;
            s.state = Json{{"n", n}};
            saver.request(std::move(s));
        }
    }
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), 3);
}

// Test support reaches savers it was never handed (the program makes them),
// and its wait leaves each outcome for the program to report.
TEST(StateSaver, TestSupportWaitsForEveryLiveSaver) {
    std::atomic<int> written{0};
    const auto slow_write = [&](const StateSnapshot&) -> std::string {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++written;
        return {};
    };
    // The first saver lives on the heap so it can be destroyed partway through the test.
    auto first = std::make_unique<StateSaver>(slow_write, StateSaver::Finished());
    StateSaver second(slow_write, {});
    first->request({});
    second.request({});
    quorvik::test::wait_all_idle();
    EXPECT_EQ(written, 2);
    // wait_all_idle left each outcome in place, so each saver still has one to take.
    EXPECT_TRUE(first->take_outcome());
    EXPECT_TRUE(second.take_outcome());

    // An ended saver is forgotten, not waited for.
    first.reset();
    second.request({});
    // With the first saver gone, only the second one's write runs, bringing the count to 3.
    quorvik::test::wait_all_idle();
    EXPECT_EQ(written, 3);
}

TEST(StaleFiles, SaveTemporariesAndBrowserProfilesOfGoneProcesses) {
    TempBase dir;
    const QString data = dir.data();
    QDir().mkpath(data);
    for (const char* name : {"config.json.Ab12Cd", "sites.json.x9Y8z7", "profile.json.QQQQQQ",
                             "config.json", "notes.json.Ab12Cd", "config.json.damaged-2026"}) {
        dir.write(QString("data/") + name, "{}");
    }
    // Only a known state-file name followed by a suffix is removed. A bare config.json, an unknown
    // base name and a damaged copy all stay, so 3 of the 6 files go.
    EXPECT_EQ(remove_stale_save_files(data), 3);
    EXPECT_EQ(QDir(data).entryList(QDir::Files, QDir::Name),
              (QStringList{"config.json", "config.json.damaged-2026", "notes.json.Ab12Cd"}));

    const QString temp = dir.base() + "/tmp";
    // A process id that is surely gone: a child that has exited and was reaped.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    int status = 0;
    waitpid(gone, &status, 0);
    // A folder named with a process id is removed only when that process no longer exists. This
    // process's folder and a folder with no id in its name are left alone.
    const QString dead = QString("%1/quorvik-browser-%2-Ab12Cd").arg(temp).arg(gone);
    const QString mine = QString("%1/quorvik-browser-%2-Ab12Cd").arg(temp).arg(getpid());
    const QString other = temp + "/quorvik-browser-Ab12Cd";  // no owner in the name
    for (const QString& d : {dead, mine, other}) QDir().mkpath(d + "/Default");
    EXPECT_EQ(remove_stale_browser_profiles(temp), 1);
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(mine));
    EXPECT_TRUE(QFileInfo::exists(other));
    // New profile folders carry this process's id, so a later run can tell whether the owner is
    // still alive.
    EXPECT_TRUE(browser_profile_template(temp).startsWith(
        QString("%1/quorvik-browser-%2-").arg(temp).arg(getpid())));
}
