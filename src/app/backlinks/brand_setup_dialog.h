#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

#include "core/json_text.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvik {

class BrandOperations;

// "Website and Brand Setup": the main brand fields, a paste box for
// "key: value" lines and the library of saved website profiles. Its edits
// reach the brand only through "Save Website Setup"; library saves and
// deletions are stored at once.
class BrandSetupDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* NO_PROFILES = "No saved profiles";

    BrandSetupDialog(BrandOperations& ops, QWidget* parent);

    // The brand snapshot with the dialog's values and the pasted overrides on top.
    Json dialog_snapshot() const;
    // Lists the library; names `identity`'s first profile, else the first one.
    void refresh_library_menu(const QString& identity = {});
    // Library position of the profile the menu shows; -1 when there is none.
    int selected_profile() const;

    void apply_pasted_data();
    void load_profile();
    void save_profile();
    void delete_profile();
    void save_website_setup();

    QComboBox* library_menu = nullptr;
    // The eight single-line fields, by brand key.
    QMap<QString, QLineEdit*> entries;
    QPlainTextEdit* description_box = nullptr;
    QPlainTextEdit* bio_box = nullptr;
    QPlainTextEdit* paste_box = nullptr;
    // Every button, by its label.
    QMap<QString, QPushButton*> buttons;
    // Pasted brand values that have no field here.
    Json overrides = Json::object();

  private:
    QPushButton* _button(QWidget* parent, const QString& label, void (BrandSetupDialog::*action)());

    BrandOperations& m_ops;
};

}  // namespace quorvik
