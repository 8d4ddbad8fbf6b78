// The writer and the checker of tools/save_kill_test.sh, built from the
// program's own storage, record cache and saver thread.
//   save_kill write BASE LOG   saves generation after generation until killed
//   save_kill check BASE LOG   starts as the program does, then checks the files
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "core/data_location.h"
#include "core/stale_files.h"
#include "core/state_saver.h"
#include "core/storage.h"

using namespace quorvik;

namespace {

// What the program's start does before it reads the state.
std::unique_ptr<Storage> start(const QString& base, DataFolderLock& lock) {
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

void append_line(const QString& path, const QString& line) {
    QFile f(path);
    f.open(QIODevice::Append);
    f.write((line + "\n").toUtf8());
    f.flush();
}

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
    state["sites"] = Json::array();
    state["profiles"] = Json::array();
    int generation = 0;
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
        snapshot.state["progress"]["selected_site_index"] = generation;
        snapshot.sites = cache.take(sites);
        snapshot.profiles = cache.take(platforms);
        snapshot.mirrors = SITES_MIRROR | PROFILE_MIRROR;
        append_line(log, QString("asked %1").arg(generation));
        saver.request(std::move(snapshot));
        // Some writes are waited for and some are merged with the next ones.
        if (generation % 3 == 0) {
            const SaveOutcome outcome = saver.wait_idle();
            if (outcome.error) {
                std::fprintf(stderr, "write failed: %s\n", outcome.error->c_str());
                return 1;
            }
            append_line(log, QString("saved %1").arg(generation));
        }
    }
}

int check(const QString& base, const QString& log) {
    int asked = 0, saved = 0;
    {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& line : f.readAll().split('\n')) {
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
    for (const auto& s : raw["sites"]) {
        if (std::atoi(s["notes"].get<std::string>().c_str()) != generation) {
            std::printf("FAIL a site of generation %s in a file of generation %d\n",
                        s["notes"].get<std::string>().c_str(), generation);
            return 1;
        }
    }
    // The file holds a state that was asked for, never older than one waited for.
    if (generation < saved || generation > asked) {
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: save_kill write|check BASE LOG\n");
        return 2;
    }
    const QString mode = argv[1];
    if (mode == "write") return write(argv[2], argv[3]);
    if (mode == "check") return check(argv[2], argv[3]);
    return 2;
}
