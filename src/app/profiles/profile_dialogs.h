#pragma once

// The dialogs of the Profile Creation tab. Each is built hidden and deletes
// itself on close; its buttons hand the entered texts to the tab.

#include <QDialog>
#include <QList>
#include <QPair>
#include <array>
#include <functional>

#include "core/models.h"
#include "generators/profile_content.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvik {

// "Add Profile Platform" and "Edit: {name}": labelled entries over "Save".
class PlatformFormDialog : public QDialog {
    Q_OBJECT
  public:
    // The entries' texts, trimmed; returns true when the dialog may close.
    using Save = std::function<bool(const QStringList&)>;

    PlatformFormDialog(QWidget* parent, const QString& title,
                       const QList<QPair<QString, QString>>& rows, Save on_save);

    QList<QLineEdit*> entries;
    QPushButton* save_button = nullptr;
};

// "Bulk Add Profiles (50+)": a box of pasted rows.
class ProfileBulkAddDialog : public QDialog {
    Q_OBJECT
  public:
    // The box's text; returns true when the dialog may close.
    using Add = std::function<bool(const QString&)>;

    ProfileBulkAddDialog(QWidget* parent, Add on_add);
    static QString example_rows();

    QPlainTextEdit* text_box = nullptr;
    QPushButton* paste_example_button = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

// "Credentials: {name}".
class CredentialsDialog : public QDialog {
    Q_OBJECT
  public:
    // The user name and password, trimmed.
    using Save = std::function<void(const QString&, const QString&)>;

    CredentialsDialog(QWidget* parent, const ProfilePlatform& platform, Save on_save);

    QLineEdit* username_entry = nullptr;
    QLineEdit* password_entry = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

// "Post Content: {name}".
class PostDialog : public QDialog {
    Q_OBJECT
  public:
    // The post text, trimmed.
    using Save = std::function<void(const QString&)>;

    PostDialog(QWidget* parent, const ProfilePlatform& platform, const QString& brand_name,
               const QString& target_url, Save on_save);

    QPlainTextEdit* text_box = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

// "Profile Complete: {name}": what was created, with "Confirm & Next".
class CompletionDialog : public QDialog {
    Q_OBJECT
  public:
    // Texts trimmed; the login and posting values only when those parts exist.
    struct Values {
        QString profile_url;
        bool profile_created = false;
        QString username;
        QString password;
        QString post_content;
        bool post_created = false;
        QString post_url;
    };
    using Confirm = std::function<void(const Values&)>;

    CompletionDialog(QWidget* parent, const ProfilePlatform& platform, Confirm on_confirm);

    QLineEdit* profile_url_entry = nullptr;
    QLineEdit* username_entry = nullptr;  // null without login support
    QLineEdit* password_entry = nullptr;  // null without login support
    QCheckBox* profile_created_box = nullptr;
    QPlainTextEdit* post_text = nullptr;  // null without posting support
    QCheckBox* post_created_box = nullptr;
    QLineEdit* post_url_entry = nullptr;
    QPushButton* confirm_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

// "Custom Character Limits": one entry per content section.
class CustomLimitsDialog : public QDialog {
    Q_OBJECT
  public:
    using Entries = std::array<QString, profile_content::SECTION_COUNT>;

    CustomLimitsDialog(QWidget* parent, const profile_content::CustomCharLimits& limits,
                       std::function<void(const Entries&)> on_apply,
                       std::function<void()> on_clear);

    std::array<QLineEdit*, profile_content::SECTION_COUNT> entries{};
    QPushButton* apply_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

}  // namespace quorvik
