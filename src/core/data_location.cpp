#include "core/data_location.h"

#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QThread>
#include <cerrno>

namespace quorvik {

namespace {

bool writable_data_folder(const QString& data) {
    if (!QDir().mkpath(data)) return false;
    QTemporaryFile probe(data + "/.write-test-XXXXXX");
    return probe.open();
}

// QLockFile makes and removes its file beside the data folder, so that
// folder itself must take new files.
bool lock_possible(const QString& base) {
    QTemporaryFile probe(base + "/.lock-test-XXXXXX");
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
    const bool writable = writable_data_folder(beside);
    if (writable && lock_possible(program_dir)) return {program_dir, {}};
    const QString why =
        writable ? QString(
                       "The folder beside the program does not allow the lock file that keeps "
                       "a second copy of the program off its data:\n%1")
                       .arg(QDir::toNativeSeparators(program_dir + "/data.lock"))
                 : QString("The data folder beside the program cannot be written:\n%1")
                       .arg(QDir::toNativeSeparators(beside));

    DataLocation out{per_user_dir, {}};
    const QString per_user_data = per_user_dir + "/data";
    if (!has_data(beside)) return out;
    if (has_data(per_user_data)) {
        out.notice = QString("%1\n\nYour data is kept in:\n%2")
                         .arg(why, QDir::toNativeSeparators(per_user_data));
        return out;
    }
    // Copied into a temporary folder first, so a failure leaves no half copy.
    const QString staging = per_user_dir + "/data.copying";
    QDir(staging).removeRecursively();
    if (copy_tree(beside, staging) && QDir().rename(staging, per_user_data)) {
        out.notice = QString("%1\n\nYour data was copied to, and is now kept in:\n%2")
                         .arg(why, QDir::toNativeSeparators(per_user_data));
    } else {
        QDir(staging).removeRecursively();
        out.notice = QString(
                         "%1\n\nIt could not be copied either, so this session starts in:\n%2\n"
                         "Your files beside the program are untouched.")
                         .arg(why, QDir::toNativeSeparators(per_user_data));
    }
    return out;
}

QString resolve_resource_dir(const QString& program_dir) {
    const auto holds_resources = [](const QString& dir) {
        return QFileInfo::exists(dir + "/logo.png") || QFileInfo::exists(dir + "/icon.ico");
    };
    if (holds_resources(program_dir)) return program_dir;
    const QString shared = QDir::cleanPath(program_dir + "/../share/quorvik-link-builder");
    return holds_resources(shared) ? shared : program_dir;
}

DataFolderLock::DataFolderLock(const QString& base_dir) : m_path(base_dir + "/data.lock") {}

DataFolderLock::DataFolderLock(const QString& data_dir, OfDataDir)
    : m_path(lock_file_of(data_dir)) {}

QString DataFolderLock::lock_file_of(const QString& data_dir) {
    const QFileInfo folder(QDir::cleanPath(QFileInfo(data_dir).absoluteFilePath()));
    return folder.absolutePath() + "/" + folder.fileName() + ".lock";
}

DataFolderLock::~DataFolderLock() {
    release();
}

DataFolderLock::Outcome DataFolderLock::try_lock() {
    m_problem.clear();
    if (m_lock && m_lock->isLocked()) return Outcome::Taken;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_problem = "The folder cannot be created.";
        return Outcome::Unusable;
    }
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only a process that is gone leaves a stale lock; QLockFile checks its pid.
    m_lock->setStaleLockTime(0);
    for (int attempt = 0;; ++attempt) {
        if (m_lock->tryLock(0)) return Outcome::Taken;
        switch (m_lock->error()) {
            case QLockFile::PermissionError:
                m_problem = "This user may not create files in it.";
                return Outcome::Unusable;
            case QLockFile::LockFailedError:
                if (holder_alive()) return Outcome::Held;
                // A copy that is starting may not have written its pid yet.
                if (attempt == 0) {
                    QThread::msleep(100);
                    continue;
                }
                if (!QFileInfo(m_path).isFile())
                    m_problem = "Its lock file cannot be made: something else has its name.";
                else if (qint64 pid = 0; !m_lock->getLockInfo(&pid, nullptr, nullptr))
                    m_problem = "Its lock file cannot be read.";
                else
                    m_problem = "Its lock file belongs to no running copy and cannot be removed.";
                return Outcome::Unusable;
            default:
                m_problem = "Its lock file cannot be made.";
                return Outcome::Unusable;
        }
    }
}

// The pid in the lock file is a live process. A lock taken on another machine
// (a shared folder) cannot be checked, so it counts as live.
bool DataFolderLock::holder_alive() const {
    qint64 pid = 0;
    QString host;
    QString app;
    if (!m_lock->getLockInfo(&pid, &host, &app) || pid <= 0) return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) return true;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

void DataFolderLock::release() {
    if (m_lock) m_lock->unlock();
    m_lock.reset();
}

}  // namespace quorvik
