#pragma once

#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace quorvik {

// "Bulk Add Sites (50+)": a box of pasted rows. "✓ Add All Sites" hands the
// text to `on_add`, which returns true when the dialog may close.
class BulkAddDialog : public QDialog {
    Q_OBJECT
  public:
    using Add = std::function<bool(const QString&)>;

    BulkAddDialog(QWidget* parent, Add on_add);

    // The four sample rows of "📝 Paste Example".
    static QString example_rows();

    QPlainTextEdit* text_box = nullptr;
    QPushButton* paste_example_button = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* cancel_button = nullptr;

  private:
    void _add_all();

    Add m_on_add;
};

}  // namespace quorvik
