#include "core/backup_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "core/json_text.h"
#include "core/sqlite_db.h"

namespace quorvik {

namespace fs = std::filesystem;

namespace {

const QString ENTRY_ROOT = "data";

[[noreturn]] void fail(const QString& text) {
    throw ArchiveError(text.toStdString());
}

fs::path native(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString platform_text(const std::error_code& ec) {
    return QString::fromStdString(ec.message());
}

QString zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// A name beside `path` that nothing uses yet, for folders we set aside.
QString unused_sibling(const QString& path, const QString& tag) {
    for (;;) {
        const QString candidate =
            path + "." + tag + "-" +
            QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

// An absolute path without a trailing slash, so that names made beside the
// folder really lie beside it.
QString clean_folder(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Removes a folder tree without following links; empty text on success.
QString remove_tree(const QString& path) {
    std::error_code ec;
    fs::remove_all(native(path), ec);
    return ec ? platform_text(ec) : QString();
}

// Makes renames inside `path` durable before the old data is removed.
void sync_folder(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// ---- JSON -----------------------------------------------------------------

// Parses with a nesting bound, so a deeply nested file fails instead of
// exhausting the stack. Throws Json::exception.
Json parse_json_bounded(const QByteArray& bytes, int max_depth) {
    const Json::parser_callback_t bound = [max_depth](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth >= max_depth) {
            throw Json::out_of_range::create(
                406, "nesting deeper than " + std::to_string(max_depth) + " levels", nullptr);
        }
        return true;
    };
    return Json::parse(bytes.constBegin(), bytes.constEnd(), bound);
}

// ---- Entry names -----------------------------------------------------------

struct EntryPlan {
    enum Kind { Ignore, Folder, File } kind = Ignore;
    QString relative;  // below the data folder, '/'-separated
};

// A database's side files belong to its live connection: a copy of them
// beside another copy of the database would corrupt it.
bool is_database_side_file(const QString& name) {
    for (const char* suffix : {".sqlite-wal", ".sqlite-shm", ".sqlite-journal"})
        if (name.endsWith(QLatin1String(suffix))) return true;
    return false;
}

bool is_database(const QString& name) {
    return name.endsWith(QLatin1String(".sqlite"));
}

// Judges an entry by its normalised name. Names that could reach outside the
// target (absolute, drive prefix, a parent step anywhere) refuse the whole
// archive; harmless names outside "data/" are ignored, and so are
// database side files.
EntryPlan plan_entry(const QString& raw_name, bool folder_mode) {
    QString name = raw_name;
    name.replace('\\', '/');
    const bool drive = name.size() >= 2 && name[1] == ':' && name[0].isLetter();
    if (name.startsWith('/') || drive) {
        fail(QString("The backup holds an entry with an absolute path (%1).").arg(raw_name));
    }
    QStringList parts;
    for (const QString& part : name.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            fail(QString("The backup holds an entry that steps out of its folder (%1).")
                     .arg(raw_name));
        }
        parts.append(part);
    }
    EntryPlan plan;
    if (parts.isEmpty() || parts.first() != ENTRY_ROOT) return plan;
    parts.removeFirst();
    if (parts.isEmpty()) return plan;
    plan.kind = (folder_mode || name.endsWith('/')) ? EntryPlan::Folder : EntryPlan::File;
    if (plan.kind == EntryPlan::File && is_database_side_file(parts.last())) return {};
    plan.relative = parts.join('/');
    return plan;
}

// The file type recorded for a Unix entry: 0 when none was recorded.
unsigned unix_file_type(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return 0;
    if (opsys != ZIP_OPSYS_UNIX) return 0;
    return (attributes >> 16) & S_IFMT;
}

// ---- Restore steps ---------------------------------------------------------

struct Planned {
    zip_uint64_t index;
    EntryPlan plan;
};

QString too_large(const RestoreLimits& limits) {
    return QString("The backup unpacks to more than %1 bytes, the most allowed.")
        .arg(limits.max_total_bytes);
}

// Checks every entry before anything is written: names, types, count and the
// presence of a state file.
std::vector<Planned> check_entries(zip_t* archive, const RestoreLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) fail("The backup's list of files cannot be read.");
    if (static_cast<std::uint64_t>(count) > limits.max_entries) {
        fail(QString("The backup holds %1 entries, more than the %2 allowed.")
                 .arg(count)
                 .arg(limits.max_entries));
    }
    std::vector<Planned> planned;
    bool config = false, profile = false, sites = false;
    std::uint64_t claimed = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_GUESS);
        if (!raw) fail("The backup holds an entry whose name cannot be read.");
        const QString name = QString::fromUtf8(raw);
        const unsigned type = unix_file_type(archive, i);
        if (type == S_IFLNK) {
            fail(QString("The backup holds a symbolic link (%1).").arg(name));
        }
        if (type != 0 && type != S_IFREG && type != S_IFDIR) {
            fail(QString("The backup holds a special file (%1).").arg(name));
        }
        const EntryPlan plan = plan_entry(name, type == S_IFDIR);
        if (plan.kind == EntryPlan::Ignore) continue;
        if (plan.kind == EntryPlan::File) {
            // The headers' sizes only turn an honest large archive away early;
            // the bytes actually inflated are counted while unpacking.
            zip_stat_t stat;
            if (zip_stat_index(archive, i, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
                claimed += stat.size;
                if (claimed > limits.max_total_bytes) fail(too_large(limits));
            }
            config |= plan.relative == "config.json";
            profile |= plan.relative == "profile.json";
            sites |= plan.relative == "sites.json";
        }
        planned.push_back({i, plan});
    }
    if (!config && !(profile && sites)) {
        fail("The file is not a backup of this program's data: it holds no data/config.json.");
    }
    return planned;
}

void write_entry(zip_t* archive, const Planned& entry, const QString& target, std::uint64_t& total,
                 const RestoreLimits& limits) {
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, entry.index, 0));
    if (!in) {
        fail(QString("Could not read %1 from the backup: %2")
                 .arg(entry.plan.relative, QString::fromUtf8(zip_strerror(archive))));
    }
    QFile out(target);
    // NewOnly: never through an existing name, so a repeated entry fails.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(QString("Could not write %1: %2").arg(target, out.errorString()));
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            fail(QString("The backup is damaged: %1 cannot be unpacked (%2).")
                     .arg(entry.plan.relative, QString::fromUtf8(zip_file_strerror(in.get()))));
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > limits.max_total_bytes) {
            fail(too_large(limits));
        }
        if (out.write(buffer.data(), n) != n) {
            fail(QString("Could not write %1: %2").arg(target, out.errorString()));
        }
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        fail(QString("Could not write %1: %2").arg(target, out.errorString()));
    }
}

// Unpacks the planned entries below `staging`; returns the number of files.
int unpack(zip_t* archive, const std::vector<Planned>& planned, const QString& staging,
           const RestoreLimits& limits) {
    std::uint64_t total = 0;
    int files = 0;
    for (const Planned& entry : planned) {
        const QString target = staging + "/" + entry.plan.relative;
        const QString folder =
            entry.plan.kind == EntryPlan::Folder ? target : QFileInfo(target).path();
        std::error_code ec;
        fs::create_directories(native(folder), ec);
        if (ec) fail(QString("Could not create the folder %1: %2").arg(folder, platform_text(ec)));
        if (entry.plan.kind == EntryPlan::File) {
            write_entry(archive, entry, target, total, limits);
            ++files;
        }
    }
    return files;
}

void check_json_file(const QString& staging, const char* name, bool want_map, int max_depth) {
    const QString label = QString("data/") + name;
    QByteArray bytes;
    try {
        bytes = read_file(staging + "/" + name);
    } catch (const StorageError&) {
        fail(QString("The backup's %1 is not a file that can be read.").arg(label));
    }
    Json value;
    try {
        value = parse_json_bounded(bytes, max_depth);
    } catch (const Json::exception& e) {
        fail(QString("The backup's %1 is not valid JSON (%2).").arg(label, e.what()));
    }
    if (want_map ? !value.is_object() : !value.is_array()) {
        fail(QString("The backup's %1 does not hold a JSON %2.")
                 .arg(label, want_map ? "object" : "list"));
    }
}

// The state file, or for an older version both legacy files, must parse as
// the loader expects them.
void check_state(const QString& staging, int max_depth) {
    if (QFileInfo::exists(staging + "/config.json")) {
        check_json_file(staging, "config.json", true, max_depth);
        return;
    }
    check_json_file(staging, "profile.json", true, max_depth);
    check_json_file(staging, "sites.json", false, max_depth);
}

// Puts `staging` in the place of `data_dir`. Where the file system can, the
// two are exchanged in one step, so no moment exists without a data folder;
// otherwise the old folder is renamed aside first. The old data is removed
// only once the new folder is in place.
ArchiveOutcome swap_in(const QString& staging, const QString& data_dir) {
    ArchiveOutcome outcome;
    const bool had_data = QFileInfo(data_dir).exists() || QFileInfo(data_dir).isSymLink();
    QString aside;
    std::error_code ec;
    if (had_data) {
        fs::permissions(native(staging), fs::status(native(data_dir)).permissions(), ec);
        ec.clear();
        const QByteArray from = QFile::encodeName(staging), to = QFile::encodeName(data_dir);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) ==
            0) {
            aside = staging;
        } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            fail(QString("Could not put the restored data in place: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    if (had_data && aside.isEmpty()) {
        aside = unused_sibling(data_dir, "old");
        fs::rename(native(data_dir), native(aside), ec);
        if (ec) {
            fail(
                QString("Could not move the current data folder aside: %1").arg(platform_text(ec)));
        }
    }
    if (aside != staging) {
        fs::rename(native(staging), native(data_dir), ec);
        if (ec) {
            const QString why = platform_text(ec);
            std::error_code back;
            if (had_data) fs::rename(native(aside), native(data_dir), back);
            if (back) {
                fail(QString("Could not put the restored data in place: %1. The previous data "
                             "is in %2.")
                         .arg(why, aside));
            }
            fail(QString("Could not put the restored data in place: %1").arg(why));
        }
    }
    sync_folder(QFileInfo(data_dir).absolutePath());
    if (had_data) {
        const QString why = remove_tree(aside);
        if (!why.isEmpty()) {
            outcome.leftover = aside;
            outcome.leftover_error = why;
        }
    }
    return outcome;
}

}  // namespace

// ---- Backup ----------------------------------------------------------------

int create_backup(const QString& data_dir, const QString& zip_path) {
    const QFileInfo folder(data_dir);
    if (!folder.isDir()) fail(QString("There is no data folder at %1.").arg(data_dir));
    const QDir root(folder.absoluteFilePath());

    QStringList files;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (!is_database_side_file(relative)) files.append(relative);
    }
    files.sort();
    // Databases go in as copies taken by SQLite's online backup: the live
    // file may be mid-write, and its newest rows may sit in the side files.
    // libzip reads its sources only on close, so the copies outlive it.
    QTemporaryDir snapshots;
    if (!snapshots.isValid())
        fail(QString("Could not create a temporary folder: %1").arg(snapshots.errorString()));

    if (files.isEmpty()) {
        // libzip writes no file for an archive without entries; store the
        // empty archive (its end record alone) ourselves.
        QByteArray empty("PK\x05\x06", 4);
        empty.append(18, '\0');
        write_file_atomic(zip_path, empty);
        return 0;
    }

    int error = 0;
    // libzip writes into a temporary file beside `zip_path` and renames it
    // over the target on close; a failure before then leaves the target as
    // it was.
    ZipHandle archive(
        zip_open(QFile::encodeName(zip_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        fail(QString("Could not create %1: %2").arg(zip_path, zip_error_text(error)));
    }
    int copies = 0;
    for (const QString& relative : files) {
        QString path = root.filePath(relative);
        if (is_database(relative)) {
            const QString copy = snapshots.filePath(QString::number(++copies));
            try {
                SqliteDb(path, false).backup_to(copy);
            } catch (const SqliteError& e) {
                fail(QString("Could not copy %1 for the backup: %2").arg(relative, e.what()));
            }
            path = copy;
        }
        const QByteArray source = QFile::encodeName(path);
        zip_source_t* src = zip_source_file(archive.get(), source.constData(), 0, -1);
        const QByteArray name = (ENTRY_ROOT + "/" + relative).toUtf8();
        const zip_int64_t index =
            src ? zip_file_add(archive.get(), name.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src) zip_source_free(src);
            fail(QString("Could not add %1 to the backup: %2")
                     .arg(relative, QString::fromUtf8(zip_strerror(archive.get()))));
        }
        zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 0);
    }
    if (zip_close(archive.get()) != 0) {
        fail(QString("Could not write %1: %2")
                 .arg(zip_path, QString::fromUtf8(zip_strerror(archive.get()))));
    }
    archive.release();
    return static_cast<int>(files.size());
}

// ---- Restore ---------------------------------------------------------------

ArchiveOutcome restore_backup(const QString& zip_path, const QString& data_dir_given,
                              const RestoreLimits& limits) {
    const QString data_dir = clean_folder(data_dir_given);
    int error = 0;
    ZipHandle archive(
        zip_open(QFile::encodeName(zip_path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        fail(QString("%1 is not a readable zip archive: %2").arg(zip_path, zip_error_text(error)));
    }
    const std::vector<Planned> planned = check_entries(archive.get(), limits);

    const QString parent = QFileInfo(data_dir).path();
    if (!QFileInfo(parent).isDir()) fail(QString("The folder %1 does not exist.").arg(parent));
    // Beside the data folder, so the swap is a rename on one file system.
    QTemporaryDir staging(data_dir + ".restore-XXXXXX");
    if (!staging.isValid()) {
        fail(QString("Could not create a temporary folder in %1: %2")
                 .arg(parent, staging.errorString()));
    }
    const int files = unpack(archive.get(), planned, staging.path(), limits);
    check_state(staging.path(), limits.max_json_depth);

    ArchiveOutcome outcome = swap_in(staging.path(), data_dir);
    staging.setAutoRemove(false);
    outcome.files = files;
    return outcome;
}

// ---- Reset -----------------------------------------------------------------

ArchiveOutcome reset_data(const QString& data_dir) {
    ArchiveOutcome outcome;
    const QFileInfo info(clean_folder(data_dir));
    if (!info.exists() && !info.isSymLink()) return outcome;
    const QString aside = unused_sibling(info.absoluteFilePath(), "deleted");
    std::error_code ec;
    fs::rename(native(info.absoluteFilePath()), native(aside), ec);
    if (ec) fail(platform_text(ec));
    const QString why = remove_tree(aside);
    if (!why.isEmpty()) {
        outcome.leftover = aside;
        outcome.leftover_error = why;
    }
    return outcome;
}

}  // namespace quorvik
