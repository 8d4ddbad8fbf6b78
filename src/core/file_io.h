#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <stdexcept>
#include <string>

namespace quorvik {

// A failure of the storage layer; what() is a sentence a user can read.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes the whole file or nothing: a crash or a full disk leaves the old file.
void write_file_atomic(const QString& path, const QByteArray& bytes);

// Reads a whole file; throws StorageError when it cannot be read.
QByteArray read_file(const QString& path);

// Renames a file that cannot be used to "{path}.damaged-{stamp}" so that it is
// never overwritten; returns the new path. Throws when the rename fails.
QString set_aside_damaged(const QString& path, const QDateTime& now);

// Copies a file to "{path}.damaged-{stamp}", leaving the original in place.
QString keep_damaged_copy(const QString& path, const QDateTime& now);

}  // namespace quorvik
