#include "core/data_location.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

using namespace quorvik;

TEST(DataFolderLock, TellsALiveCopyFromALockThatCannotBeHad) {
    QTemporaryDir dir;
    const QString base = dir.path();
    {
        DataFolderLock first(base);
        ASSERT_EQ(first.try_lock(), DataFolderLock::Outcome::Taken);
        DataFolderLock second(base);
        EXPECT_EQ(second.try_lock(), DataFolderLock::Outcome::Held);
        EXPECT_EQ(second.problem(), "");
    }
    // A lock left by a process that is gone is taken over.
    {
        QFile stale(base + "/data.lock");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("4194305\nquorvik\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    {
        DataFolderLock again(base);
        EXPECT_EQ(again.try_lock(), DataFolderLock::Outcome::Taken);
    }

    struct Case {
        const char* name;
        QString base;
        QString problem;
    };
    QFile(base + "/file").open(QIODevice::WriteOnly);
    QDir().mkpath(base + "/taken/data.lock");
    const Case unusable[] = {
        {"below a file", base + "/file/app", "The folder cannot be created."},
        {"a folder with the lock's name", base + "/taken",
         "Its lock file cannot be made: something else has its name."},
    };
    for (const Case& c : unusable) {
        DataFolderLock lock(c.base);
        EXPECT_EQ(lock.try_lock(), DataFolderLock::Outcome::Unusable) << c.name;
        EXPECT_EQ(lock.problem(), c.problem) << c.name;
    }
}

TEST(ResourceDir, BesideTheProgramFirstThenTheInstalledShareFolder) {
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString bin = root + "/usr/bin";
    const QString share = root + "/usr/share/quorvik-link-builder";
    QDir().mkpath(bin);
    const auto touch = [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); };

    // Nothing anywhere: the program's folder, where a build puts them.
    EXPECT_EQ(resolve_resource_dir(bin), bin);
    QDir().mkpath(share);
    EXPECT_EQ(resolve_resource_dir(bin), bin) << "an empty share folder holds nothing";
    touch(share + "/icon.ico");
    EXPECT_EQ(resolve_resource_dir(bin), QDir::cleanPath(share));
    // Files beside the program win, as in a build folder.
    touch(bin + "/logo.png");
    EXPECT_EQ(resolve_resource_dir(bin), bin);
}
