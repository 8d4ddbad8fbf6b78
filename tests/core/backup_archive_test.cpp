/*
 * Exercises create_backup, restore_backup and reset_data on temporary installations laid out as a
 * base folder holding data and its lock file, with a zips folder beside the base. tree snapshots a
 * folder as relative path to content, folder mark or link target, so before-and-after comparisons
 * show any file that changed, appeared or vanished. make_zip builds archives by hand with libzip,
 * including names and folder or link entries a backup does not write, and header_of finds raw
 * header offsets so tests can damage or falsify archive bytes. Each refused or damaged archive
 * must leave the installation byte-identical.
 */
#include "core/backup_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "core/link_history.h"
#include "core/storage.h"
#include "support/temp_dirs.h"

using namespace quorvik;
using quorvik::test::TempBase;

namespace {

// Every path below `root` with its content, a folder mark or a link target.
QMap<QString, QByteArray> tree(const QString& root, bool files_only = false) {
    // Hidden and System entries are included so dot files and dangling links are seen; links are
    // recorded by target and not descended into. With files_only, folder marks are left out so
    // empty folders do not affect a comparison.
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString key = base.relativeFilePath(path);
        if (info.isSymLink()) {
            out[key] = "link:" + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            if (!files_only) out[key] = "<folder>";
        } else {
            QFile f(path);
            // An unreadable file fails the test but still enters the map with whatever was read.
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            out[key] = f.readAll();
        }
    }
    return out;
}

// One entry for make_zip: type is the Unix file type written into the entry's mode bits, a regular
// file by default; for S_IFLNK the bytes are the link target, for S_IFDIR they are empty.
struct Entry {
    std::string name;
    QByteArray bytes;
    unsigned type = S_IFREG;
};

void make_zip(const QString& path, const std::vector<Entry>& entries) {
    int error = 0;
    // ZIP_TRUNCATE replaces any file already at the path.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    for (const Entry& e : entries) {
        // With freep 0 libzip does not take the buffer and reads it only at zip_close, so each
        // entry's bytes must outlive this loop, which holds because entries belongs to the caller.
        zip_source_t* src = zip_source_buffer(za, e.bytes.constData(), e.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(za);
        // Unix external attributes keep the mode in the upper 16 bits, e.g. (S_IFLNK | 0644) <<
        // 16, which lets a reader tell links and folders from files.
        zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, (e.type | 0644u) << 16);
    }
    // zip_close is where the archive is written; a failed ASSERT here only returns from the helper
    // and the test goes on.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

struct ZipListing {
    std::vector<std::string> names;
    std::vector<int> methods;
};

ZipListing list_zip(const QString& path) {
    ZipListing out;
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on opening, so a malformed backup
    // fails the open and the EXPECT.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(za, nullptr) << "error " << error;
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        out.names.push_back(st.name);
        out.methods.push_back(st.comp_method);
    }
    zip_discard(za);
    // Only names are sorted; methods stay in archive order and are only checked all together.
    std::sort(out.names.begin(), out.names.end());
    return out;
}

// The tree without one folder and what lies below it.
QMap<QString, QByteArray> without(QMap<QString, QByteArray> t, const QString& folder) {
    // The folder and every key below it go; the "/" suffix keeps a sibling such as "zipsold" from
    // matching "zips", and keys() returns a copy, so removing entries does not disturb the loop.
    t.remove(folder);
    for (const QString& key : t.keys())
        if (key.startsWith(folder + "/")) t.remove(key);
    return t;
}

// Where the header of the entry `name` starts: `signature` followed by the
// name at `name_at`.
qsizetype header_of(const QByteArray& zip, const QByteArray& signature, int name_at,
                    const QByteArray& name) {
    // Each occurrence of the signature is tried in turn, since the same bytes may also appear
    // inside compressed data; -1 means no header carries the name.
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 1)) {
        if (zip.mid(at + name_at, name.size()) == name) return at;
    }
    return -1;
}

// The lock's bytes are compared after restore and reset to show the lock is left untouched.
const QByteArray LOCK_BYTES = "4242\nquorvik\nhost\n";

// A data folder in use, with the program's lock file beside it and a folder
// for archives outside the base.
struct Installation {
    TempBase dir;
    QString root() const { return QFileInfo(dir.base()).path(); }
    QString lock() const { return dir.base() + "/data.lock"; }
    // Creates the zips folder on demand and returns a path inside it without creating the file.
    QString zip(const QString& name) const {
        QDir().mkpath(root() + "/zips");
        return root() + "/zips/" + name;
    }

    // Eight files go below data, among them a hidden file, a non-ASCII name and a binary file four
    // folders deep, plus an empty exports/seo folder and the lock beside data; the eight match the
    // counts create_backup and restore_backup report.
    void seed() const {
        dir.write("data/config.json", R"({"profile": {"site_name": "Current Co"}})");
        dir.write("data/profile.json", R"({"site_name": "Current Co"})");
        dir.write("data/sites.json", "[]");
        dir.write("data/exports/sites/sites_20261216_103005.csv", "name\r\nA\r\n");
        dir.write("data/templates/brand.json", "{}");
        dir.write("data/exports/profiles/deep/er/still.bin", QByteArray("\0\1\2\xff", 4));
        dir.write("data/.hidden", "kept");
        dir.write(QString::fromUtf8("data/caf\u00e9 notes.txt"), "non-ASCII name");
        QDir().mkpath(dir.data() + "/exports/seo");
        dir.write("data.lock", LOCK_BYTES);
    }
};

// The link inside data points to the lock outside it and must not become an entry, so the count
// stays at eight, each entry deflated.
TEST(BackupArchive, EntriesAreFilesBelowDataOnly) {
    Installation in;
    in.seed();
    ASSERT_TRUE(QFile::link(in.lock(), in.dir.data() + "/link-to-lock"));
    const QString zip = in.zip("backup.zip");

    EXPECT_EQ(create_backup(in.dir.data(), zip), 8);

    const ZipListing listing = list_zip(zip);
    const std::vector<std::string> expected = {
        "data/.hidden",
        "data/caf\u00e9 notes.txt",
        "data/config.json",
        "data/exports/profiles/deep/er/still.bin",
        "data/exports/sites/sites_20261216_103005.csv",
        "data/profile.json",
        "data/sites.json",
        "data/templates/brand.json",
    };
    EXPECT_EQ(listing.names, expected);
    for (int method : listing.methods) EXPECT_EQ(method, ZIP_CM_DEFLATE);
    // Only the archive itself: no temporary file is left beside it.
    EXPECT_EQ(QDir(in.root() + "/zips").entryList(QDir::Files | QDir::Hidden),
              QStringList{"backup.zip"});
}

// The older file at the archive path must be replaced by an empty archive; having no
// data/config.json, it cannot be restored, and the existing empty folder stays.
TEST(BackupArchive, EmptyFolderGivesAnEmptyArchiveThatDoesNotRestore) {
    Installation in;
    QDir().mkpath(in.dir.data() + "/exports/seo");
    const QString zip = in.zip("empty.zip");
    // The path is relative to the base, so it is the same file in.zip returned.
    in.dir.write("../zips/empty.zip", "an older file at the same path");

    EXPECT_EQ(create_backup(in.dir.data(), zip), 0);
    EXPECT_TRUE(list_zip(zip).names.empty());
    EXPECT_THROW(restore_backup(zip, in.dir.data()), ArchiveError);
    EXPECT_TRUE(QFileInfo(in.dir.data() + "/exports/seo").isDir());
}

// Without a data folder creation throws before any archive file appears.
TEST(BackupArchive, MissingDataFolderIsAnErrorAndWritesNothing) {
    Installation in;
    const QString zip = in.zip("none.zip");
    EXPECT_THROW(create_backup(in.dir.data(), zip), ArchiveError);
    EXPECT_FALSE(QFileInfo::exists(zip));
}

TEST(BackupArchive, RestoreRebuildsIdenticalFiles) {
    Installation source;
    source.seed();
    const QString zip = source.zip("backup.zip");
    create_backup(source.dir.data(), zip);

    // Into an installation without a data folder.
    Installation fresh;
    // Restoring into an installation with no data folder creates it with the same eight files.
    EXPECT_EQ(restore_backup(zip, fresh.dir.data()).files, 8);
    EXPECT_EQ(tree(fresh.dir.data(), true), tree(source.dir.data(), true));

    // Over other data, named with a trailing slash: old files go, the lock
    // beside stays, nothing is left beside the data folder.
    Installation other;
    other.dir.write("data/config.json", "{}");
    other.dir.write("data/exports/old.csv", "old");
    other.dir.write("data.lock", LOCK_BYTES);
    // The trailing slash must name the same folder as the path without it.
    const ArchiveOutcome outcome = restore_backup(zip, other.dir.data() + "/");
    EXPECT_TRUE(outcome.leftover.isEmpty());
    EXPECT_EQ(tree(other.dir.data(), true), tree(source.dir.data(), true));
    // Only data and the lock remain in the base, so no staging or old-data folder is left behind.
    EXPECT_EQ(
        QDir(other.dir.base()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{"data", "data.lock"}));
    EXPECT_EQ(other.dir.read("data.lock"), LOCK_BYTES);
}

// The archive holds only profile.json and sites.json, with no config.json. Loading through Storage
// must show the archived profile, founding_year turned from the number 1999 into the string
// "1999", and the site's url moved to signup_url.
TEST(BackupArchive, OlderVersionWithLegacyFilesIsAcceptedAndMigrated) {
    Installation in;
    in.seed();
    const QString zip = in.zip("old.zip");
    make_zip(zip, {{"data/profile.json", R"({"site_name": "Legacy Co", "founding_year": 1999})"},
                   {"data/sites.json", R"([{"site_name": "A", "url": "https://a.test"}])"}});

    restore_backup(zip, in.dir.data());

    Storage storage(StoragePaths::under(in.dir.base()),
                    std::make_shared<PasswordProtector>(in.dir.key_store()));
    const Json state = storage.load_app_config();
    EXPECT_EQ(state["profile"]["site_name"], "Legacy Co");
    EXPECT_EQ(state["profile"]["founding_year"], "1999");
    ASSERT_EQ(state["sites"].size(), 1u);
    EXPECT_EQ(state["sites"][0]["signup_url"], "https://a.test");
}

// "other/x" and the top-level config.json are skipped, "./data/./config.json" lands as
// config.json, and the folder entry is not counted, giving 2 files. The rest of the root, snapshot
// without the data folder, must stay exactly as before.
TEST(BackupArchive, EntriesOutsideDataAreIgnored) {
    Installation in;
    in.seed();
    const QString zip = in.zip("mixed.zip");
    make_zip(zip, {{"other/x", "outside"},
                   {"config.json", "{}"},
                   {"./data/./config.json", R"({"profile": {}})"},
                   {"data/exports/", "", S_IFDIR},
                   {"data/exports/seo/page.json", "{}"}});
    const auto before = without(tree(in.root()), "app/data");

    EXPECT_EQ(restore_backup(zip, in.dir.data()).files, 2);

    EXPECT_EQ(tree(in.dir.data(), true),
              (QMap<QString, QByteArray>{{"config.json", R"({"profile": {}})"},
                                         {"exports/seo/page.json", "{}"}}));
    EXPECT_EQ(without(tree(in.root()), "app/data"), before);
}

// A nested JSON object `levels` deep.
QByteArray nested_object(int levels) {
    // nested_object(3) gives {"a":{"a":{"a":1}}}: the opening text three times, then 1, then three
    // closing braces.
    QByteArray text;
    for (int i = 0; i < levels; ++i) text += "{\"a\":";
    text += "1";
    text += QByteArray(levels, '}');
    return text;
}

// One refused archive: the entries to zip, the limits to restore with, and text the ArchiveError
// message must contain.
struct Refused {
    const char* label;
    std::vector<Entry> entries;
    RestoreLimits limits;
    const char* message_part;
};

// 1 MiB in total, 10 entries and depth 64, small enough that the 4 MiB and twelve-entry cases
// exceed them.
RestoreLimits small_limits() {
    RestoreLimits limits;
    limits.max_total_bytes = 1 << 20;
    limits.max_entries = 10;
    limits.max_json_depth = 64;
    return limits;
}

// The pid makes the absolute path differ between processes; it must still be absent after every
// refused restore.
const QString OUTSIDE_ABSOLUTE = QString("/tmp/quorvik-archive-test-%1").arg(::getpid());

// Most cases pair a valid config.json with one bad entry, so the refusal can only come from that
// entry; the rest break the state file itself. The 100000-level case uses default limits, so the
// default depth limit must refuse it too.
std::vector<Refused> refused_cases() {
    const QByteArray config = R"({"profile": {"site_name": "Restored"}})";
    // 4 << 20 is 4 MiB of zeros, which compress to little but inflate past the 1 MiB total.
    const QByteArray zeros(4 << 20, '\0');
    std::vector<Entry> many;
    // Eleven files plus config.json make twelve entries against the limit of ten.
    for (int i = 0; i < 11; ++i) many.push_back({"data/f" + std::to_string(i), "x"});
    many.push_back({"data/config.json", config});
    return {
        {"parent step",
         {{"data/config.json", config}, {"../x", "evil"}},
         small_limits(),
         "steps out"},
        {"absolute",
         {{"data/config.json", config}, {OUTSIDE_ABSOLUTE.toStdString(), "evil"}},
         small_limits(),
         "absolute"},
        {"parent step below data",
         {{"data/config.json", config}, {"data/../../x", "evil"}},
         small_limits(),
         "steps out"},
        {"backslash steps",
         {{"data/config.json", config}, {"data\\..\\..\\x", "evil"}},
         small_limits(),
         "steps out"},
        {"drive prefix",
         {{"data/config.json", config}, {"C:/x", "evil"}},
         small_limits(),
         "absolute"},
        {"symbolic link",
         {{"data/config.json", config}, {"data/link", "../../x", S_IFLNK}},
         small_limits(),
         "symbolic link"},
        {"zip bomb",
         {{"data/config.json", config}, {"data/zeros", zeros}},
         small_limits(),
         "more than"},
        {"too many entries", many, small_limits(), "entries"},
        {"no state file", {{"data/exports/x.csv", "a"}}, small_limits(), "no data/config.json"},
        {"only one legacy file",
         {{"data/profile.json", "{}"}},
         small_limits(),
         "no data/config.json"},
        {"legacy sites not a list",
         {{"data/profile.json", "{}"}, {"data/sites.json", "{}"}},
         small_limits(),
         "JSON list"},
        {"state file not an object",
         {{"data/config.json", "[1, 2]"}},
         small_limits(),
         "JSON object"},
        {"state file not JSON",
         {{"data/config.json", "{\"profile\": "}},
         small_limits(),
         "valid JSON"},
        {"state file nested 100000 levels",
         {{"data/config.json", nested_object(100000)}},
         RestoreLimits{},
         "nesting"},
        {"state file is a folder",
         {{"data/config.json/", "", S_IFDIR}},
         small_limits(),
         "no data/config.json"},
    };
}

// Every refused archive leaves the whole installation byte-identical and
// writes nothing anywhere else.
void expect_refused_cleanly(const Installation& in, const QString& zip, const RestoreLimits& limits,
                            const char* message_part, const char* label) {
    // The snapshot covers the whole root, so a file written beside data or a partly replaced data
    // folder shows; zips, where the archives lie, is left out of the comparison. Only ArchiveError
    // is caught, so any other exception fails the test.
    const auto before = tree(in.root());
    try {
        restore_backup(zip, in.dir.data(), limits);
        ADD_FAILURE() << label << ": restored";
    } catch (const ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find(message_part), std::string::npos)
            << label << ": " << e.what();
    }
    const auto after = tree(in.root());
    EXPECT_EQ(without(after, "zips"), without(before, "zips")) << label;
    EXPECT_FALSE(QFileInfo::exists(OUTSIDE_ABSOLUTE)) << label;
}

TEST(BackupArchive, HostileArchivesAreRefusedAndChangeNothing) {
    // A new installation for each case keeps one case's result from affecting the next.
    for (const Refused& c : refused_cases()) {
        Installation in;
        in.seed();
        const QString zip = in.zip("hostile.zip");
        make_zip(zip, c.entries);
        expect_refused_cleanly(in, zip, c.limits, c.message_part, c.label);
    }
}

TEST(BackupArchive, DamagedArchivesAreRefusedAndChangeNothing) {
    Installation in;
    in.seed();
    const QString good = in.zip("good.zip");
    // 4 MiB of zeros gives a long compressed stream to damage, placed after config.json so its
    // header does not start at offset 0.
    make_zip(good, {{"data/config.json", "{}"}, {"data/zeros", QByteArray(4 << 20, '\0')}});
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    const QString truncated = in.zip("truncated.zip");
    // Half the bytes lose the central directory at the end of the file, so the archive no longer
    // opens.
    in.dir.write("../zips/truncated.zip", bytes.left(bytes.size() / 2));
    expect_refused_cleanly(in, truncated, small_limits(), "not a readable zip", "truncated");

    const QString not_zip = in.zip("text.zip");
    in.dir.write("../zips/text.zip", "just text");
    expect_refused_cleanly(in, not_zip, small_limits(), "not a readable zip", "not a zip");

    // The directory is whole but the compressed data is not.
    QByteArray garbled = bytes;
    // The local header is 30 bytes and "data/zeros" 10, so +40 is where the compressed data starts
    // when the header has no extra field; 64 bytes 20 into that data become 0xff while the
    // directory stays whole, so the archive opens but cannot inflate.
    const qsizetype data_at = header_of(bytes, QByteArray("PK\x03\x04", 4), 30, "data/zeros") + 40;
    garbled.replace(data_at + 20, 64, QByteArray(64, '\xff'));
    const QString damaged = in.zip("garbled.zip");
    in.dir.write("../zips/garbled.zip", garbled);
    // Default limits, so the 1 MiB total of small_limits cannot be what refuses this archive.
    expect_refused_cleanly(in, damaged, RestoreLimits{}, "damaged", "garbled data");

    // Headers that claim 16 bytes for 4 MiB of zeros: what counts is what
    // inflates.
    QByteArray lying = bytes;
    const QByteArray name = "data/zeros";
    const auto put_size = [&](qsizetype at) {
        // Writes 16 as a little-endian 32-bit size: bytes 16, 0, 0, 0.
        for (int i = 0; i < 4; ++i) lying[at + i] = static_cast<char>(i == 0 ? 16 : 0);
    };
    const qsizetype local = header_of(lying, QByteArray("PK\x03\x04", 4), 30, name);
    const qsizetype central = header_of(lying, QByteArray("PK\x01\x02", 4), 46, name);
    ASSERT_GT(local, 0);
    ASSERT_GT(central, local);
    // The uncompressed size sits 22 bytes into the local header and 24 into the central one; both
    // claim 16 bytes, yet the refusal says "more than", so the limit counts inflated bytes.
    put_size(local + 22);
    put_size(central + 24);
    const QString liar = in.zip("lying.zip");
    in.dir.write("../zips/lying.zip", lying);
    expect_refused_cleanly(in, liar, small_limits(), "more than", "lying sizes");
}

TEST(BackupArchive, ResetRemovesTheFolderButNotTheLockBesideIt) {
    Installation in;
    in.seed();
    in.dir.write("sibling.txt", "stays");

    // The trailing slash is accepted; data goes entirely while everything beside it, the lock
    // included, stays byte for byte.
    EXPECT_TRUE(reset_data(in.dir.data() + "/").leftover.isEmpty());

    EXPECT_FALSE(QFileInfo::exists(in.dir.data()));
    EXPECT_EQ(tree(in.dir.base()),
              (QMap<QString, QByteArray>{{"data.lock", LOCK_BYTES}, {"sibling.txt", "stays"}}));
    // A second reset finds nothing to do.
    EXPECT_NO_THROW(reset_data(in.dir.data()));
}

TEST(BackupArchive, HistoryInUseComesBackWholeAfterResetAndRestore) {
    Installation in;
    in.seed();
    const QString db = in.dir.data() + "/link_history.sqlite";
    // 300 rows over 7 page URLs, every third marked missing, are appended while the connection
    // stays open. The archive must hold the database once and no -wal or -shm file, so the rows in
    // the side file must reach the archived database; after reset and restore all 300 come back
    // intact.
    auto history = std::make_unique<LinkHistory>(db);
    QList<HistoryRow> rows;
    for (int i = 0; i < 300; ++i) {
        HistoryRow r;
        r.page_url = QString("https://forum.test/u/%1").arg(i % 7);
        r.page_key = page_key(r.page_url);
        r.expected = "https://brand.test/";
        r.checked_at_ms = i;
        r.health = i % 3 ? Health::counts : Health::missing;
        r.summary = QString("check %1").arg(i);
        rows.append(r);
    }
    history->append(rows);
    // The open connection keeps the newest rows in its side file.
    ASSERT_TRUE(QFileInfo(db + "-wal").size() > 0);
    // A file whose name only starts with the database name is an ordinary file and must be
    // archived under its own name.
    in.dir.write("data/link_history.sqlite.damaged-20261201-000000", "kept as it is");

    const QString zip = in.zip("backup.zip");
    create_backup(in.dir.data(), zip);
    const ZipListing listing = list_zip(zip);
    EXPECT_TRUE(
        std::count(listing.names.begin(), listing.names.end(), "data/link_history.sqlite") == 1);
    EXPECT_TRUE(std::count(listing.names.begin(), listing.names.end(),
                           "data/link_history.sqlite.damaged-20261201-000000") == 1);
    for (const std::string& name : listing.names) {
        EXPECT_FALSE(QString::fromStdString(name).endsWith("-wal")) << name;
        EXPECT_FALSE(QString::fromStdString(name).endsWith("-shm")) << name;
    }

    // The connection is closed before reset_data removes the folder holding its files.
    history.reset();
    reset_data(in.dir.data());
    EXPECT_FALSE(QFileInfo::exists(db));
    restore_backup(zip, in.dir.data());

    LinkHistory restored(db);
    int found = 0;
    for (int page = 0; page < 7; ++page) {
        const QString url = QString("https://forum.test/u/%1").arg(page);
        // Rows are read per page key and expected URL; the seven pages cover all 300 rows, and
        // each summary must still carry its own checked_at_ms.
        const QList<HistoryRow> back = restored.rows(page_key(url), "https://brand.test/");
        found += int(back.size());
        for (const HistoryRow& r : back) {
            EXPECT_EQ(r.page_url, url);
            EXPECT_EQ(r.summary, QString("check %1").arg(r.checked_at_ms));
        }
    }
    EXPECT_EQ(found, 300);
    EXPECT_EQ(restored.db().quick_check(), "ok");
}

// -wal, -shm and -journal files in an archive are skipped and not counted, so stale side files are
// not put beside a restored database.
TEST(BackupArchive, DatabaseSideFilesInAnArchiveAreNotRestored) {
    Installation in;
    const QString zip = in.zip("side.zip");
    make_zip(zip, {{"data/config.json", "{}"},
                   {"data/link_history.sqlite-wal", "stale"},
                   {"data/link_history.sqlite-shm", "stale"},
                   {"data/link_history.sqlite-journal", "stale"}});
    EXPECT_EQ(restore_backup(zip, in.dir.data()).files, 1);
    EXPECT_EQ(tree(in.dir.data(), true), (QMap<QString, QByteArray>{{"config.json", "{}"}}));
}

}  // namespace
