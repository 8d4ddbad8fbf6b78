#pragma once

#include <QObject>
#include <QString>

namespace quorvik {

// A text value that widgets display and edit in place.
class BoundText : public QObject {
    Q_OBJECT
  public:
    explicit BoundText(QString value = {}, QObject* parent = nullptr)
        : QObject(parent), m_value(std::move(value)) {}

    const QString& get() const { return m_value; }
    void set(const QString& value) {
        if (value == m_value) return;
        m_value = value;
        emit changed(m_value);
    }

  signals:
    void changed(const QString& value);

  private:
    QString m_value;
};

// A boolean value that widgets display and edit in place.
class BoundBool : public QObject {
    Q_OBJECT
  public:
    explicit BoundBool(bool value = false, QObject* parent = nullptr)
        : QObject(parent), m_value(value) {}

    bool get() const { return m_value; }
    void set(bool value) {
        if (value == m_value) return;
        m_value = value;
        emit changed(m_value);
    }

  signals:
    void changed(bool value);

  private:
    bool m_value;
};

}  // namespace quorvik
