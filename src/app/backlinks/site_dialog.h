#pragma once

#include <QDialog>
#include <QMap>
#include <functional>

#include "core/models.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace quorvik {

// Adds or edits one site. "Save Site" checks the inputs and hands the new
// record to `on_save`; closing the window discards the changes.
class SiteDialog : public QDialog {
    Q_OBJECT
  public:
    // Shows a refusal to the user: title, message.
    using Refuse = std::function<void(const QString&, const QString&)>;
    using Save = std::function<void(const BacklinkSite&)>;

    SiteDialog(QWidget* parent, const BacklinkSite& site, bool is_new, Refuse refuse, Save on_save);

    // The record the inputs describe now (trimmed), without any checks.
    BacklinkSite record() const;

  private:
    void _save();

    BacklinkSite m_original;
    Refuse m_refuse;
    Save m_on_save;
    // Entry of each text field, keyed by field name.
    QMap<QString, QLineEdit*> m_entries;
    QComboBox* m_platform_menu = nullptr;
    QComboBox* m_status_menu = nullptr;
    QCheckBox* m_verified_box = nullptr;
    QPlainTextEdit* m_notes_box = nullptr;
};

}  // namespace quorvik
