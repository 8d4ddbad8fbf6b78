#pragma once

#include <QDialog>
#include <functional>

class QPlainTextEdit;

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

  private:
    void _add_all();

    Add m_on_add;
    QPlainTextEdit* m_text_box = nullptr;
};

}  // namespace quorvik
