// The writer and the checker of tools/save_kill_test.sh, built from the
// program's own storage, record cache, saver thread and history writer.
//   save_kill write BASE LOG   saves generation after generation until killed
//   save_kill check BASE LOG   starts as the program does, then checks the files
//   save_kill history-write BASE LOG   records passes of 200 sites until killed
//   save_kill history-check BASE LOG   opens the history as the program does
//                                      and checks every row
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/data_location.h"
#include "core/link_history.h"
#include "core/stale_files.h"
#include "core/state_saver.h"
#include "core/storage.h"
#include "monitor/history_writer.h"

using namespace quorvik;

namespace {

// What the program's start does before it reads the state.
std::unique_ptr<Storage> start(const QString& base, DataFolderLock& lock) {
    // A lock held elsewhere ends the process at once with status 2; otherwise the stale-file
    // cleanups run before Storage is built on a PasswordProtector over the key file under BASE.
    if (lock.try_lock() != DataFolderLock::Outcome::Taken) {
        std::fprintf(stderr, "the data folder is locked\n");
        std::exit(2);
    }
    remove_stale_save_files(StoragePaths::under(base).DATA_DIR);
    remove_stale_browser_profiles(QDir::tempPath());
    auto key_store = std::make_shared<FileKeyStore>(base + "/key");
    return std::make_unique<Storage>(StoragePaths::under(base),
                                     std::make_shared<PasswordProtector>(key_store));
}

// The line is flushed before returning, so a kill right after it still leaves the line in the log.
void append_line(const QString& path, const QString& line) {
    QFile f(path);
    f.open(QIODevice::Append);
    f.write((line + "\n").toUtf8());
    f.flush();
}

// Resumes at the highest generation found, then loops forever: stamps a new generation into the
// records and the progress, queues the snapshot, and on every third generation waits for the save
// and logs it.
int write(const QString& base, const QString& log) {
    DataFolderLock lock(base);
    auto storage = start(base, lock);
    Json state = storage->load_app_config();
    std::vector<std::shared_ptr<BacklinkSite>> sites;
    for (const auto& e : state["sites"])
        sites.push_back(std::make_shared<BacklinkSite>(BacklinkSite::from_dict(e)));
    std::vector<std::shared_ptr<ProfilePlatform>> platforms;
    for (const auto& e : state["profiles"])
        platforms.push_back(std::make_shared<ProfilePlatform>(ProfilePlatform::from_dict(e)));
    // The records travel in snapshot.sites and snapshot.profiles, so the state copy carries empty
    // arrays for them.
    state["sites"] = Json::array();
    state["profiles"] = Json::array();
    int generation = 0;
    // The highest number in any site's notes; non-numeric notes count as 0 through atoi, so a
    // state with no numeric notes starts at generation 1.
    for (const auto& s : sites) generation = std::max(generation, std::atoi(s->notes.c_str()));
    StateSaver saver([&](const StateSnapshot& s) { return storage->write_state(s); }, {});
    RecordCache cache;
    for (;;) {
        ++generation;
        // Every record changes, so a torn or mixed file would show.
        for (auto& s : sites) s->notes = std::to_string(generation);
        for (size_t i = 0; i < platforms.size(); i += 7)
            platforms[i]->notes = std::to_string(generation);
        StateSnapshot snapshot;
        snapshot.state = state;
        // check reads this value back as the generation of the file.
        snapshot.state["progress"]["selected_site_index"] = generation;
        snapshot.sites = cache.take(sites);
        snapshot.profiles = cache.take(platforms);
        snapshot.mirrors = SITES_MIRROR | PROFILE_MIRROR;
        // Logged before the request, so any generation that reaches disk has already been logged
        // as asked.
        append_line(log, QString("asked %1").arg(generation));
        saver.request(std::move(snapshot));
        // Some writes are waited for and some are merged with the next ones.
        if (generation % 3 == 0) {
            // wait_idle returns the save's outcome; an error stops the writer with status 1, and
            // only a wait without error logs 'saved N', which is what lets check demand at least
            // N.
            const SaveOutcome outcome = saver.wait_idle();
            if (outcome.error) {
                std::fprintf(stderr, "write failed: %s\n", outcome.error->c_str());
                return 1;
            }
            append_line(log, QString("saved %1").arg(generation));
        }
    }
}

// Reads the last asked and saved generations from the log, starts as the program does, then fails
// on the first problem: a stray file in the data folder, an unparsable config.json, a site from
// another generation, a generation outside [saved, asked], or an unparsable sites.json.
int check(const QString& base, const QString& log) {
    int asked = 0, saved = 0;
    {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Later lines overwrite earlier ones, so both end as the last logged; mid(6) skips the
            // six-character prefix.
            if (line.startsWith("asked ")) asked = line.mid(6).toInt();
            if (line.startsWith("saved ")) saved = line.mid(6).toInt();
        }
    }
    DataFolderLock lock(base);
    auto storage = start(base, lock);
    const QString data = StoragePaths::under(base).DATA_DIR;
    const QStringList left = QDir(data).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left) {
        if (name != "config.json" && name != "sites.json" && name != "profile.json") {
            std::printf("FAIL stray file after start: %s\n", qPrintable(name));
            return 1;
        }
    }
    const QByteArray bytes = read_file(data + "/config.json");
    Json raw;
    try {
        raw = parse_json_bounded(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const std::exception& e) {
        std::printf("FAIL config.json does not parse: %s\n", e.what());
        return 1;
    }
    // Before the first write the file is the one the test began with: generation 0.
    const Json progress = raw.value("progress", Json::object());
    const int generation = progress.value("selected_site_index", 0);
    // A site whose notes differ from the file's progress generation means one file holds records
    // of two saves.
    for (const auto& s : raw["sites"]) {
        if (std::atoi(s["notes"].get<std::string>().c_str()) != generation) {
            std::printf("FAIL a site of generation %s in a file of generation %d\n",
                        s["notes"].get<std::string>().c_str(), generation);
            return 1;
        }
    }
    // The file holds a state that was asked for, never older than one waited for.
    if (generation < saved || generation > asked) {
        // With a log ending 'asked 10, saved 9', generations 9 and 10 pass, while 8 fails as older
        // than a waited save.
        std::printf("FAIL generation %d outside [%d, %d]\n", generation, saved, asked);
        return 1;
    }
    // The mirror is written after the state file; before the first save there is none.
    const QByteArray mirror =
        QFile::exists(data + "/sites.json") ? read_file(data + "/sites.json") : QByteArray("[]");
    try {
        parse_json_bounded(std::string_view(mirror.constData(), size_t(mirror.size())));
    } catch (const std::exception& e) {
        std::printf("FAIL sites.json does not parse: %s\n", e.what());
        return 1;
    }
    std::printf("ok generation %d (asked %d, saved %d)\n", generation, asked, saved);
    return 0;
}

constexpr int PASS_SITES = 200;

QString history_path(const QString& base) {
    return StoragePaths::under(base).DATA_DIR + "/link_history.sqlite";
}

QString site_page(int site) {
    return QString("https://s%1.test/u/acme?page=%1").arg(site);
}

// Every field names its pass and site, so a torn or mixed row would show.
HistoryRow pass_row(int pass, int site) {
    HistoryRow r;
    r.page_url = site_page(site);
    r.page_key = page_key(r.page_url);
    // pass * 1000 + site: pass 12, site 34 gives 12034, and history_check splits it back with /
    // 1000 and % 1000, which holds while site stays below 1000.
    r.checked_at_ms = qint64(pass) * 1000 + site;
    r.expected = "https://acme.test/\nhttps://acme.test/docs";
    // Every fifth pairing is missing: pass 3 with site 2 sums to 5 and gives Needs Follow-Up.
    const bool there = (pass + site) % 5 != 0;
    r.status = there ? "Verified" : "Needs Follow-Up";
    r.health = there ? Health::counts : Health::missing;
    r.http_status = 200;
    r.final_url = r.page_url;
    // Ends in site % 50 'x' characters, so row lengths vary by 0 to 49.
    r.summary = QString("pass %1 site %2 %3").arg(pass).arg(site).arg(QString(site % 50, 'x'));
    return r;
}

// Resumes after the highest pass logged as asked; then, forever, logs 'asked N', appends 200 rows,
// waits for the writer, stops with status 1 on an error, and logs 'saved N'.
int history_write(const QString& base, const QString& log) {
    QDir().mkpath(StoragePaths::under(base).DATA_DIR);
    int pass = 0;
    {
        QFile f(log);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("asked ")) pass = std::max(pass, line.mid(6).toInt());
    }
    HistoryWriter writer(history_path(base));
    for (;;) {
        ++pass;
        append_line(log, QString("asked %1").arg(pass));
        // Rows arrive one by one as the checks of a pass end.
        for (int site = 0; site < PASS_SITES; ++site) {
            writer.append(pass_row(pass, site));
            // A 300 µs pause after sites 0, 8, ..., 192, 25 a pass, spreads the appends out so a
            // kill can fall in the middle of a pass.
            if (site % 8 == 0) QThread::usleep(300);
        }
        writer.wait_idle();
        if (!writer.last_error().isEmpty()) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(writer.last_error()));
            return 1;
        }
        append_line(log, QString("saved %1").arg(pass));
    }
}

// Reads the log, sets aside a damaged history, then for each of the 200 pages checks every row
// against pass_row rebuilt from its time and that waited passes are present; the quick check must
// say 'ok' and no pass may be newer than the last asked.
int history_check(const QString& base, const QString& log) {
    int asked = 0, saved = 0;
    // A killed pass is never waited for; the next run goes on after it.
    QList<int> waited;
    {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("asked ")) asked = line.mid(6).toInt();
            if (line.startsWith("saved ")) waited.append(saved = line.mid(6).toInt());
        }
    }
    const QString path = history_path(base);
    // A non-empty notice fails the check.
    const QString notice = set_aside_damaged_history(path, "check");
    if (!notice.isEmpty()) {
        std::printf("FAIL %s\n", qPrintable(notice));
        return 1;
    }
    // A missing file passes only while no pass has been saved.
    if (!QFile::exists(path)) {
        if (saved > 0) {
            std::printf("FAIL no history after pass %d was written\n", saved);
            return 1;
        }
        std::printf("ok no history yet\n");
        return 0;
    }
    int rows = 0;
    int newest = 0;
    try {
        LinkHistory history(path);
        for (int site = 0; site < PASS_SITES; ++site) {
            // Only its page key and expected value are used, the two values rows are looked up by;
            // neither depends on the pass.
            const HistoryRow want_shape = pass_row(0, site);
            const QList<HistoryRow> got = history.rows(want_shape.page_key, want_shape.expected);
            QList<int> passes;
            for (const HistoryRow& r : got) {
                const int pass = int(r.checked_at_ms / 1000);
                HistoryRow want = pass_row(pass, site);
                if (r.checked_at_ms % 1000 != site || r.page_url != want.page_url ||
                    r.final_url != want.final_url || r.summary != want.summary ||
                    r.status != want.status || r.health != want.health ||
                    r.http_status != want.http_status) {
                    std::printf("FAIL a torn row for site %d: %s\n", site, qPrintable(r.summary));
                    return 1;
                }
                passes.append(pass);
                newest = std::max(newest, pass);
            }
            // Every pass that was waited for is there, back to the oldest row kept.
            const int oldest = got.size() >= LinkHistory::KEEP_PER_PAGE
                                   ? *std::min_element(passes.begin(), passes.end())
                                   : 0;
            for (int pass : waited) {
                if (pass >= oldest && !passes.contains(pass)) {
                    std::printf("FAIL pass %d of site %d was written but is gone\n", pass, site);
                    return 1;
                }
            }
            rows += int(got.size());
        }
        if (history.db().quick_check() != "ok") {
            std::printf("FAIL quick check: %s\n", qPrintable(history.db().quick_check()));
            return 1;
        }
    } catch (const SqliteError& e) {
        std::printf("FAIL the history does not open: %s\n", e.what());
        return 1;
    }
    if (newest > asked) {
        std::printf("FAIL rows of pass %d, only %d asked\n", newest, asked);
        return 1;
    }
    std::printf("ok %d rows, newest pass %d (asked %d, saved %d)\n", rows, newest, asked, saved);
    return 0;
}

}  // namespace

// Every mode takes exactly BASE and LOG; an unknown mode also returns 2.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: save_kill write|check BASE LOG\n");
        return 2;
    }
    const QString mode = argv[1];
    if (mode == "write") return write(argv[2], argv[3]);
    if (mode == "check") return check(argv[2], argv[3]);
    if (mode == "history-write") return history_write(argv[2], argv[3]);
    if (mode == "history-check") return history_check(argv[2], argv[3]);
    return 2;
}
