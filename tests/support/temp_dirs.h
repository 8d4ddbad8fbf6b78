#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/json_text.h"
#include "core/secrets.h"
#include "support/qt_printers.h"

namespace quorvik::test {

// A throw-away base folder whose "data" is the program's data folder, and a
// key file outside it, as in a real installation.
class TempBase {
  public:
    TempBase();
    QString base() const { return m_dir.path() + "/app"; }
    QString data() const { return base() + "/data"; }
    QString key_file() const { return m_dir.path() + "/config/state-file.key"; }
    std::shared_ptr<KeyStore> key_store() const;

    void write(const QString& relative, const QByteArray& bytes) const;
    void write_json(const QString& relative, const Json& value) const;
    QByteArray read(const QString& relative) const;
    Json read_json(const QString& relative) const;
    bool exists(const QString& relative) const;

  private:
    QTemporaryDir m_dir;
};

// Lets every save the program asked for reach the disk. The readers of
// TempBase do this first, as a user looking at the files after an action would.
void settle_saves();

// The fixtures folder of the test tree.
QString fixture_path(const QString& name);

}  // namespace quorvik::test
