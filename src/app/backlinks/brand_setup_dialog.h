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

class Messages;

// What the setup dialog needs of the brand operations, which implement it.
class BrandSetupHost {
  public:
    static constexpr int MAX_WEBSITE_PROFILES = 20;

    virtual ~BrandSetupHost() = default;
    virtual Json _profile_snapshot() const = 0;
    virtual Json& website_profiles() = 0;
    virtual Messages& messages() = 0;
    virtual bool _save_config() = 0;
    virtual Json _parse_website_profile_text(const QString& text) const = 0;
    virtual QString _profile_identity(const Json& profile) const = 0;
    virtual bool _upsert_website_profile(const Json& profile, bool show_limit_warning = true) = 0;
    // Exports `values`, or the brand snapshot when null or empty.
    virtual void export_website_brand_csv(const Json& values = Json()) = 0;
    // "Save Website Setup", given the dialog's snapshot.
    virtual void _save_website_setup(const Json& dialog_snapshot) = 0;
};

// "Website and Brand Setup": the main brand fields, a paste box for
// "key: value" lines and the library of saved website profiles. Its edits
// reach the brand only through "Save Website Setup"; library saves and
// deletions are stored at once.
class BrandSetupDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* NO_PROFILES = "No saved profiles";

    BrandSetupDialog(BrandSetupHost& ops, QWidget* parent);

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

    // Pasted brand values that have no field here.
    Json overrides = Json::object();

  private:
    QPushButton* _button(QWidget* parent, const QString& label, void (BrandSetupDialog::*action)());

    BrandSetupHost& m_ops;
    QComboBox* m_library_menu = nullptr;
    // The single-line fields by brand key: the eight main ones and the address.
    QMap<QString, QLineEdit*> m_entries;
    QPlainTextEdit* m_description_box = nullptr;
    QPlainTextEdit* m_bio_box = nullptr;
    QPlainTextEdit* m_paste_box = nullptr;
};

}  // namespace quorvik
