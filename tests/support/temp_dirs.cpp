/*
 * Writes go straight to the base folder, while every read and existence check first calls
 * settle_saves, so tests see the files after the program's posted saves have finished.
 */
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/live_savers.h"

namespace quorvik::test {

void settle_saves() {
    // Save requests become snapshots in a posted call; then their writes end.
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
    wait_all_idle();
}

TempBase::TempBase() {
    // Creates only the base folder; "data" and the key's "config" folder appear only when
    // something writes into them.
    QDir().mkpath(base());
}

std::shared_ptr<KeyStore> TempBase::key_store() const {
    return std::make_shared<FileKeyStore>(key_file());
}

void TempBase::write(const QString& relative, const QByteArray& bytes) const {
    const QString path = base() + "/" + relative;
    // Missing parent folders are made, so a relative path like "data/x/y.json" works in a fresh
    // base.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On failure the assertion returns from write at once, and nothing is written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void TempBase::write_json(const QString& relative, const Json& value) const {
    write(relative, QByteArray::fromStdString(value.dump(2)));
}

QByteArray TempBase::read(const QString& relative) const {
    settle_saves();
    QFile f(base() + "/" + relative);
    // A missing or unreadable file gives an empty array rather than a failure.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

Json TempBase::read_json(const QString& relative) const {
    const QByteArray bytes = read(relative);
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

bool TempBase::exists(const QString& relative) const {
    settle_saves();
    return QFileInfo::exists(base() + "/" + relative);
}

QString fixture_path(const QString& name) {
    return QString(QUORVIK_FIXTURES_DIR) + "/" + name;
}

}  // namespace quorvik::test
