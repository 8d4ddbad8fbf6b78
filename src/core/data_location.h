#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace quorvik {

// Where the data folder lives for this start.
struct DataLocation {
    QString base_dir;  // "data" lies below it
    // Set when the data moved to the per-user folder; says where and why.
    QString notice;
};

// The folder beside the program when its "data" can be created and written
// and the lock file can be made beside it; otherwise `per_user_dir`. A data folder beside the
// program that exists but cannot be written is copied into the per-user folder first, when that has
// no data of its own, so the user's queue does not seem lost.
DataLocation resolve_data_location(const QString& program_dir, const QString& per_user_dir);

// The folder that holds logo.png and icon.ico: beside the program when either
// lies there (a build folder), else "../share/quorvik-link-builder" from it
// when that holds one (an installed or unpacked package), else the program's.
QString resolve_resource_dir(const QString& program_dir);

// One program at a time per data folder. The lock file lies beside the data
// folder, never inside it, so no backup carries it and no restore or reset
// moves it. A lock left by a process that is gone is taken over.
class DataFolderLock {
  public:
    enum class Outcome {
        Taken,     // this process now holds the folder
        Held,      // a live copy of the program holds it
        Unusable,  // no lock can be had here; problem() says why
    };
    // The lock of the folder "data" below `base_dir`.
    explicit DataFolderLock(const QString& base_dir);
    // The lock of the data folder `data_dir`, whatever its name:
    // "<parent>/<folder name>.lock", so folders side by side each have one.
    struct OfDataDir {};
    DataFolderLock(const QString& data_dir, OfDataDir);
    static QString lock_file_of(const QString& data_dir);
    ~DataFolderLock();
    Outcome try_lock();
    // Why the last try_lock() gave Unusable, for the user.
    QString problem() const { return m_problem; }
    void release();
    QString path() const { return m_path; }

  private:
    bool holder_alive() const;
    QString m_path;
    QString m_problem;
    std::unique_ptr<QLockFile> m_lock;
};

// Thrown when another copy of the program holds the data folder.
class AlreadyRunningError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Thrown when the data folder cannot be locked at all; says where and why.
class DataFolderLockError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace quorvik
