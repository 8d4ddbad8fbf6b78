// Any bytes as a backup: a restore either replaces the data folder or leaves
// it byte-identical, and never writes beside it.
#include <unistd.h>

#include <QFile>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/backup_archive.h"

namespace fs = std::filesystem;

namespace {

// The configuration a refused restore must leave in place; it is compared byte for byte after
// every run.
const std::string CURRENT = R"({"profile": {"site_name": "Current"}})";

void write(const fs::path& path, const char* data, size_t size) {
    std::ofstream(path, std::ios::binary).write(data, static_cast<std::streamsize>(size));
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One folder per process id, so fuzz workers running in parallel never share files; being
    // static, the path is built once per process.
    static const fs::path root =
        fs::temp_directory_path() / ("quorvik-fuzz-archive-" + std::to_string(::getpid()));
    // Cleared on every input so that files left by an earlier input cannot pass or fail this one.
    fs::remove_all(root);
    fs::create_directories(root / "app" / "data");
    write(root / "app" / "data" / "config.json", CURRENT.data(), CURRENT.size());
    // The lock file sits beside the data folder, and a restore must leave it as it was, whatever
    // the archive holds.
    write(root / "app" / "data.lock", "lock", 4);
    write(root / "in.zip", reinterpret_cast<const char*>(data), size);

    quorvik::RestoreLimits limits;
    // Caps of 1 MiB in total and 64 entries keep each run small and fast.
    limits.max_total_bytes = 1 << 20;
    limits.max_entries = 64;
    bool restored = true;
    try {
        quorvik::restore_backup(QString::fromStdString((root / "in.zip").string()),
                                QString::fromStdString((root / "app" / "data").string()), limits);
    } catch (const quorvik::ArchiveError&) {
        restored = false;
    }
    // Only a refused restore has to leave the config unchanged; a successful one may replace it.
    if (!restored && read(root / "app" / "data" / "config.json") != CURRENT) std::abort();
    if (read(root / "app" / "data.lock") != "lock") std::abort();
    // Only what we put there: the archive, the data folder and its lock.
    for (const auto& entry : fs::directory_iterator(root)) {
        const auto name = entry.path().filename();
        if (name != "in.zip" && name != "app") std::abort();
    }
    // Inside the app folder only the data folder and its lock may remain, so any staging or backup
    // folder left beside the data aborts.
    for (const auto& entry : fs::directory_iterator(root / "app")) {
        const auto name = entry.path().filename();
        if (name != "data" && name != "data.lock") std::abort();
    }
    return 0;
}
