#pragma once

#include <QString>
#include <cstdint>

#include "core/file_io.h"

namespace quorvik {

// A backup, restore or reset that did not happen; what() is a sentence for
// the user. The data folder is as it was before the call.
class ArchiveError : public StorageError {
  public:
    using StorageError::StorageError;
};

// Bounds on what a restore unpacks, so a hostile archive fails cleanly.
struct RestoreLimits {
    // Bytes actually inflated over all entries, whatever the headers claim.
    std::uint64_t max_total_bytes = std::uint64_t{2} << 30;
    std::uint64_t max_entries = 100000;
    // Nesting of the state file and the legacy files.
    int max_json_depth = 256;
};

// What a finished restore or reset wants the user to know.
struct ArchiveOutcome {
    int files = 0;
    // The old data, set aside, that could not be removed afterwards; the
    // action itself succeeded. Empty when nothing was left behind.
    QString leftover;
    QString leftover_error;
};

// Writes every file below `data_dir` into a deflate zip at `zip_path`, each
// entry named "data/" plus its path in the folder. Folders are not entries and
// symbolic links are not followed. A "*.sqlite" database goes in as a copy
// taken by SQLite's online backup, and its side files stay out. The archive replaces `zip_path`
// whole or not at all. Returns the number of files stored; throws ArchiveError.
int create_backup(const QString& data_dir, const QString& zip_path);

// Replaces `data_dir` with the "data/" entries of the archive. The archive is
// checked first (a state file that parses, safe entry names, no links, the
// limits), unpacked beside the data folder and swapped in by rename, so any
// failure throws ArchiveError and leaves the current data untouched. Entries
// outside "data/" are ignored. Nothing beside the data folder but our own
// temporary folders is touched.
ArchiveOutcome restore_backup(const QString& zip_path, const QString& data_dir,
                              const RestoreLimits& limits = {});

// Removes `data_dir` with everything in it, all at once: it is first renamed
// aside, so a failure leaves it whole. A missing folder is no error.
ArchiveOutcome reset_data(const QString& data_dir);

}  // namespace quorvik
