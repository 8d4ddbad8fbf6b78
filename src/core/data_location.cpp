#include "core/data_location.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace quorvik {

namespace {

bool writable_data_folder(const QString& data) {
    if (!QDir().mkpath(data)) return false;
    QTemporaryFile probe(data + "/.write-test-XXXXXX");
    return probe.open();
}

bool has_data(const QString& data) {
    return QDir(data).exists() &&
           !QDir(data).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

// Copies every regular file below `from` into `to`; false on the first failure.
// The copy is the user's own to write, whatever the source's permissions:
// QFile::copy keeps a read-only file read-only.
bool copy_tree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    const auto writable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) return false;
        if (!QFile::copy(file, target)) return false;
        if (!QFile::setPermissions(target, QFile::permissions(target) | writable)) return false;
    }
    return true;
}

}  // namespace

DataLocation resolve_data_location(const QString& program_dir, const QString& per_user_dir) {
    const QString beside = program_dir + "/data";
    if (writable_data_folder(beside)) return {program_dir, {}};

    DataLocation out{per_user_dir, {}};
    const QString per_user_data = per_user_dir + "/data";
    if (!has_data(beside)) return out;
    if (has_data(per_user_data)) {
        out.notice =
            QString(
                "The data folder beside the program cannot be written:\n%1\n\n"
                "Your data is kept in:\n%2")
                .arg(QDir::toNativeSeparators(beside), QDir::toNativeSeparators(per_user_data));
        return out;
    }
    // Copied into a temporary folder first, so a failure leaves no half copy.
    const QString staging = per_user_dir + "/data.copying";
    QDir(staging).removeRecursively();
    if (copy_tree(beside, staging) && QDir().rename(staging, per_user_data)) {
        out.notice =
            QString(
                "The data folder beside the program cannot be written:\n%1\n\n"
                "Your data was copied to, and is now kept in:\n%2")
                .arg(QDir::toNativeSeparators(beside), QDir::toNativeSeparators(per_user_data));
    } else {
        QDir(staging).removeRecursively();
        out.notice =
            QString(
                "The data folder beside the program cannot be written:\n%1\n\n"
                "It could not be copied either, so this session starts in:\n%2\n"
                "Your files beside the program are untouched.")
                .arg(QDir::toNativeSeparators(beside), QDir::toNativeSeparators(per_user_data));
    }
    return out;
}

DataFolderLock::DataFolderLock(const QString& base_dir) : m_path(base_dir + "/data.lock") {}

DataFolderLock::~DataFolderLock() {
    release();
}

bool DataFolderLock::try_lock() {
    if (m_lock && m_lock->isLocked()) return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only a process that is gone leaves a stale lock; QLockFile checks its pid.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

void DataFolderLock::release() {
    if (m_lock) m_lock->unlock();
    m_lock.reset();
}

}  // namespace quorvik
