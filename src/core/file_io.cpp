/*
 * Provides the file primitives used by the storage layer: writing a whole file atomically, reading
 * a whole file, and keeping a damaged file under a fresh time-stamped name, either by moving it or
 * by copying it. damaged_name serves both ways of keeping a file. Every failure becomes a
 * StorageError that names the path and the reason.
 */
#include "core/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvik {

namespace {

// Tries "<path>.damaged-<stamp>" first, then adds "-2", "-3" and so on until a name is free, so an
// earlier damaged copy from the same second is never overwritten.
QString damaged_name(const QString& path, const QDateTime& now) {
    const QString base = path + ".damaged-" + now.toString("yyyyMMdd_HHmmss");
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n) candidate = base + "-" + QString::number(n);
    return candidate;
}

}  // namespace

// QSaveFile writes to a temporary file and replaces the target only on commit. A short write or a
// failed commit is cancelled, and the old file stays in place.
void write_file_atomic(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw StorageError("Could not write " + path.toStdString() + ": " +
                           file.errorString().toStdString());
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The reason is taken before cancelWriting, so the message describes the write that
        // failed.
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        throw StorageError("Could not write " + path.toStdString() + ": " + why);
    }
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StorageError("Could not read " + path.toStdString() + ": " +
                           file.errorString().toStdString());
    }
    QByteArray bytes = file.readAll();
    // Catches a failure during reading that a successful open did not reveal.
    if (file.error() != QFileDevice::NoError) {
        throw StorageError("Could not read " + path.toStdString() + ": " +
                           file.errorString().toStdString());
    }
    return bytes;
}

QString set_aside_damaged(const QString& path, const QDateTime& now) {
    const QString target = damaged_name(path, now);
    // Moving the file away means the next start will not load it again.
    if (!QFile::rename(path, target)) {
        throw StorageError("The file " + path.toStdString() +
                           " is damaged and could not be set aside as " + target.toStdString() +
                           ". Move it away by hand, then start the program again.");
    }
    return target;
}

QString keep_damaged_copy(const QString& path, const QDateTime& now) {
    const QString target = damaged_name(path, now);
    // The original stays where it is, for callers that go on using it.
    if (!QFile::copy(path, target)) {
        throw StorageError("Could not keep a copy of " + path.toStdString() + " as " +
                           target.toStdString() + ".");
    }
    return target;
}

}  // namespace quorvik
