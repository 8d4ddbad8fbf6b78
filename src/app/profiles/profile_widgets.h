#pragma once

// Pieces the panes of the Profile Creation tab share.

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QPlainTextEdit;
class QWidget;

namespace quorvik {

// A bold heading of point size `size`.
QLabel* bold_label(QWidget* parent, const QString& text, int size);

// A read-mostly monospaced box of `lines` lines in its own colours.
void style_box(QPlainTextEdit* box, const char* background, const char* text, int lines);

// A row of exclusive, checkable buttons, one per choice, read as one
// selector. Tab and the arrow keys move between the choices; each button's
// accessible name is its choice, and its checked state says which is set.
class SegmentedSelector : public QWidget {
  public:
    SegmentedSelector(QWidget* parent, const QStringList& choices, const QString& current);

    QString value() const;
    void set_value(const QString& choice);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QList<QPushButton*> m_buttons;
};

}  // namespace quorvik
