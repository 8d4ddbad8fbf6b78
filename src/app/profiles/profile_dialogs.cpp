/*
 * Builds the modal-free dialogs of the Profile Creation tab from a few shared widget helpers, so
 * each dialog deletes itself on close and uses non-auto-default buttons. Each constructor lays out
 * its fields from a platform record or row list, then wires its buttons to a callback supplied by
 * the caller. The form and bulk-add dialogs ask their callback whether to close, keeping the typed
 * text for correction when it says no. The other dialogs read and trim their fields first, close,
 * and only then hand the values to the callback.
 */
#include "app/profiles/profile_dialogs.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/json_text.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// WA_DeleteOnClose makes close() also delete the dialog, so callers never free it themselves and
// every button handler below treats close() as the end of the dialog's life.
void setup(QDialog* dialog, const QString& title, int width, int height) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->resize(width, height);
}

// Auto-default is switched off so a focused button does not grab the Enter key; only the one made
// default with is_default answers Enter.
QPushButton* button(QWidget* parent, const QString& label, bool is_default = false) {
    auto* b = new QPushButton(ui::caption(label), parent);
    b->setAutoDefault(false);
    b->setDefault(is_default);
    return b;
}

// A size of 0 or less keeps the label's inherited point size and only makes it bold, so bold(body,
// text) stays at the normal size.
QLabel* bold(QWidget* parent, const QString& text, int size = 0) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    if (size > 0) f.setPointSize(size);
    label->setFont(f);
    return label;
}

// Word wrap lets long notes and suggestions break over lines instead of widening the dialog.
QLabel* italic(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setItalic(true);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

// The minimum height fits `lines` rows of the monospace font plus both frame edges and 8 pixels of
// padding; with a line spacing of 17 and a frame of 1, 12 lines give 12*17 + 2 + 8 = 214 pixels.
QPlainTextEdit* post_box(QWidget* parent, const QString& name, const QString& text, int lines,
                         int point_size) {
    auto* box = ui::text_box(parent, name, text);
    QFont f("Courier");
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(point_size);
    box->setFont(f);
    box->setStyleSheet("QPlainTextEdit { background: #2d2d2d; color: #f0f0f0; }");
    box->setMinimumHeight(lines * QFontMetrics(f).lineSpacing() + 2 * box->frameWidth() + 8);
    return box;
}

// The stored std::string is converted with qs and the echo mode hides the typed characters.
QLineEdit* password_entry(QWidget* parent, const QString& name, const std::string& value) {
    QLineEdit* e = ui::entry(parent, name, qs(value));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

}  // namespace

// Each (label, text) pair becomes one labelled entry in grid order, so the list handed to on_save
// holds the trimmed texts in the same order as `rows` and callers read them by position.
PlatformFormDialog::PlatformFormDialog(QWidget* parent, const QString& title,
                                       const QList<QPair<QString, QString>>& rows, Save on_save)
    : QDialog(parent) {
    setObjectName("platform_form_dialog");
    setup(this, title, 600, 500);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    int r = 0;
    for (const auto& [label, text] : rows) {
        QLineEdit* e = ui::entry(this, label, text);
        e->setFixedWidth(400);
        grid->addWidget(ui::field_label(this, label, e), r, 0);
        grid->addWidget(e, r, 1);
        entries.append(e);
        ++r;
    }
    // Save spans both columns on the row after the last entry, and the stretch on the row below it
    // keeps the fields packed at the top.
    save_button = button(this, "Save", true);
    grid->addWidget(save_button, r, 0, 1, 2);
    grid->setRowStretch(r + 1, 1);
    connect(save_button, &QPushButton::clicked, this, [this, on_save = std::move(on_save)] {
        QStringList values;
        for (QLineEdit* e : entries) values << e->text().trimmed();
        // A false result from on_save leaves the dialog open with the entered texts intact, for
        // example after a missing-name warning.
        if (on_save(values)) close();
    });
}

// Five sample rows in the "Name | Platform URL | Submission URL | Type" form shown by the dialog's
// hint, one per line.
QString ProfileBulkAddDialog::example_rows() {
    return QStringList{
        "LinkedIn Business | https://www.linkedin.com | "
        "https://www.linkedin.com/company/setup/new/ | Social Network",
        "Google Business Profile | https://www.google.com/business/ | "
        "https://business.google.com/create | Business Listing",
        "Facebook Business | https://www.facebook.com | "
        "https://www.facebook.com/pages/create | Social Network",
        "Twitter/X Business | https://x.com | https://x.com/i/flow/signup | Social Network",
        "Angel List | https://wellfound.com | https://wellfound.com/company/new | "
        "Startup Listing",
    }
        .join("\n");
}

ProfileBulkAddDialog::ProfileBulkAddDialog(QWidget* parent, Add on_add) : QDialog(parent) {
    setObjectName("profile_bulk_add_dialog");
    setup(this, "Bulk Add Profiles (50+)", 900, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(bold(this, "Bulk Add Profiles\n(CSV or Tab-Separated Format)", 16));
    auto* hint = new QLabel("Format: Name | Platform URL | Submission URL | Type (optional)", this);
    hint->setStyleSheet("color: #B0B0B0;");
    layout->addWidget(hint);
    // The box is given stretch 1 below so it takes all extra height, and a fixed-width system font
    // keeps the pipe-separated columns aligned.
    text_box = ui::text_box(this, "Profile rows", {}, ui::BULK_PASTE_MAX_CHARS);
    text_box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(text_box, 1);
    auto* row = new QHBoxLayout();
    paste_example_button = button(this, "Paste Example");
    ui::set_button_colour(paste_example_button, "#FF6B35", "#E55A2B");
    add_button = button(this, "Add All Profiles", true);
    ui::set_button_colour(add_button, "#06D6A0", "#05A377");
    cancel_button = button(this, "Cancel");
    row->addWidget(paste_example_button);
    row->addWidget(add_button);
    row->addStretch(1);
    row->addWidget(cancel_button);
    layout->addLayout(row);
    // Paste Example replaces whatever is already in the box rather than appending to it.
    connect(paste_example_button, &QPushButton::clicked, this,
            [this] { text_box->setPlainText(example_rows()); });
    // The dialog closes only when on_add accepts the text, so rejected pastes stay editable.
    connect(add_button, &QPushButton::clicked, this, [this, on_add = std::move(on_add)] {
        if (on_add(text_box->toPlainText())) close();
    });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::close);
}

// Prefills both entries from the platform record; the password entry hides its text.
CredentialsDialog::CredentialsDialog(QWidget* parent, const ProfilePlatform& platform, Save on_save)
    : QDialog(parent) {
    setObjectName("credentials_dialog");
    setup(this, "Credentials: " + qs(platform.name), 500, 250);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    username_entry = ui::entry(this, "Platform Username", qs(platform.platform_username));
    username_entry->setFixedWidth(450);
    layout->addWidget(ui::field_label(this, "Platform Username:", username_entry));
    layout->addWidget(username_entry);
    password_entry = quorvik::password_entry(this, "Platform Password", platform.platform_password);
    password_entry->setFixedWidth(450);
    layout->addWidget(ui::field_label(this, "Platform Password:", password_entry));
    layout->addWidget(password_entry);
    layout->addWidget(italic(this, "Note: Credentials are stored locally in config.json"));
    auto* row = new QHBoxLayout();
    save_button = button(this, "Save Credentials", true);
    cancel_button = button(this, "Cancel");
    row->addWidget(save_button);
    row->addWidget(cancel_button);
    row->addStretch(1);
    layout->addLayout(row);
    // Both texts are copied into locals before close(), so on_save receives plain values and never
    // touches the dialog's entries.
    connect(save_button, &QPushButton::clicked, this, [this, on_save = std::move(on_save)] {
        const QString user = username_entry->text().trimmed();
        const QString pass = password_entry->text().trimmed();
        close();
        on_save(user, pass);
    });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::close);
}

// The post box shows 12 lines at 11 points, and the suggestion below substitutes the brand name
// and target URL for %1 and %2.
PostDialog::PostDialog(QWidget* parent, const ProfilePlatform& platform, const QString& brand_name,
                       const QString& target_url, Save on_save)
    : QDialog(parent) {
    setObjectName("post_dialog");
    setup(this, "Post Content: " + qs(platform.name), 700, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(bold(this, "Compose post for " + qs(platform.name) + ":", 14));
    text_box = post_box(this, "Post Content", qs(platform.post_content), 12, 11);
    layout->addWidget(text_box, 1);
    layout->addWidget(
        italic(this, QString("Suggestion: Mention %1 and include %2").arg(brand_name, target_url)));
    auto* row = new QHBoxLayout();
    save_button = button(this, "Save Post");
    cancel_button = button(this, "Cancel");
    row->addWidget(save_button);
    row->addWidget(cancel_button);
    row->addStretch(1);
    layout->addLayout(row);
    // The trimmed post text is taken before close(), then passed to on_save.
    connect(save_button, &QPushButton::clicked, this, [this, on_save = std::move(on_save)] {
        const QString text = text_box->toPlainText().trimmed();
        close();
        on_save(text);
    });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::close);
}

// Lays its fields out in a scroll area because the login and posting groups can make the body
// taller than the 500-pixel window.
CompletionDialog::CompletionDialog(QWidget* parent, const ProfilePlatform& platform,
                                   Confirm on_confirm)
    : QDialog(parent) {
    setObjectName("completion_dialog");
    setup(this, "Profile Complete: " + qs(platform.name), 650, 500);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    // A resizable scroll widget keeps the body as wide as the view, and with the horizontal bar
    // off the 600-pixel entries never scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    // Sets the width, adds a bold label and the entry, and returns the entry so each call can be
    // assigned straight to its member.
    auto add_entry = [&](const QString& label, QLineEdit* e) {
        e->setMinimumWidth(600);
        QLabel* l = ui::field_label(body, label, e);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        layout->addWidget(l);
        layout->addWidget(e);
        return e;
    };
    profile_url_entry = add_entry("Profile URL (created profile link):",
                                  ui::entry(body, "Profile URL", qs(platform.profile_url)));
    // The username and password entries are created together and only for platforms with login
    // support; otherwise both stay null.
    if (platform.supports_login) {
        username_entry = add_entry("Username (optional):",
                                   ui::entry(body, "Username", qs(platform.platform_username)));
        password_entry =
            add_entry("Password (optional):",
                      quorvik::password_entry(body, "Password", platform.platform_password));
    }
    layout->addWidget(bold(body, "Profile Creation Status:"));
    profile_created_box = new QCheckBox("Profile successfully created on this platform", body);
    ui::name_field(profile_created_box, profile_created_box->text());
    profile_created_box->setChecked(platform.profile_creation_completed);
    layout->addWidget(profile_created_box);
    // The post text, its checkbox and the post URL entry are created together and only for
    // platforms with posting support; otherwise all three stay null.
    if (platform.supports_posting) {
        post_text = post_box(body, "Post Content", qs(platform.post_content), 6, 10);
        QLabel* post_label = ui::field_label(body, "Post Content (optional):", post_text);
        QFont pf = post_label->font();
        pf.setBold(true);
        post_label->setFont(pf);
        layout->addWidget(post_label);
        layout->addWidget(post_text);
        post_created_box = new QCheckBox("Post was successfully created", body);
        ui::name_field(post_created_box, post_created_box->text());
        post_created_box->setChecked(platform.post_created);
        layout->addWidget(post_created_box);
        post_url_entry =
            add_entry("Post URL (if posted):", ui::entry(body, "Post URL", qs(platform.post_url)));
    }
    auto* row = new QHBoxLayout();
    confirm_button = button(body, "Confirm & Next", true);
    cancel_button = button(body, "Cancel");
    row->addWidget(confirm_button);
    row->addWidget(cancel_button);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    // The body is handed to the scroll area only after all its widgets and layouts are in place.
    scroll->setWidget(body);
    connect(confirm_button, &QPushButton::clicked, this,
            [this, on_confirm = std::move(on_confirm)] {
                Values v;
                v.profile_url = profile_url_entry->text().trimmed();
                v.profile_created = profile_created_box->isChecked();
                // A non-null username entry stands for the whole login group, since password_entry
                // is always created with it.
                if (username_entry) {
                    v.username = username_entry->text().trimmed();
                    v.password = password_entry->text().trimmed();
                }
                // Likewise post_text stands for the posting group; without it the post fields of
                // Values keep their empty and false defaults.
                if (post_text) {
                    v.post_content = post_text->toPlainText().trimmed();
                    v.post_created = post_created_box->isChecked();
                    v.post_url = post_url_entry->text().trimmed();
                }
                close();
                on_confirm(v);
            });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::close);
}

// Builds one entry per content section from CUSTOM_LIMIT_ROWS, prefilled with the current limit
// text and showing the default as placeholder text.
CustomLimitsDialog::CustomLimitsDialog(QWidget* parent,
                                       const profile_content::CustomCharLimits& limits,
                                       std::function<void(const Entries&)> on_apply,
                                       std::function<void()> on_clear)
    : QDialog(parent) {
    using namespace profile_content;
    setObjectName("custom_limits_dialog");
    setup(this, "Custom Character Limits", 480, 520);
    // The fixed size stops resizing, so the 220-pixel labels and 100-pixel entries keep their
    // columns.
    setFixedSize(480, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* heading = bold(this, "Set Custom Character Limits", 15);
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    auto* hint = new QLabel(
        "Enter maximum characters (including spaces) per section.\nLeave blank to use platform "
        "defaults.",
        this);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setStyleSheet("color: #9a9a9a;");
    layout->addWidget(hint);
    auto* grid = new QGridLayout();
    for (int i = 0; i < SECTION_COUNT; ++i) {
        const CustomLimitRow& row = CUSTOM_LIMIT_ROWS[size_t(i)];
        QLineEdit* e = ui::entry(this, row.label, custom_limit_entry_text(limits, row.key));
        e->setPlaceholderText(custom_limit_placeholder(row));
        e->setFixedWidth(100);
        QLabel* label = ui::field_label(this, row.label, e);
        label->setFixedWidth(220);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(label, i, 0);
        grid->addWidget(e, i, 1);
        // Entry i belongs to row i of CUSTOM_LIMIT_ROWS, so the Entries array passed on apply
        // follows that row order.
        entries[size_t(i)] = e;
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    apply_button = button(this, "Apply & Regenerate", true);
    apply_button->setFixedWidth(160);
    clear_button = button(this, "Clear All");
    clear_button->setFixedWidth(100);
    ui::set_button_colour(clear_button, "#6b6b6b");
    cancel_button = button(this, "Cancel");
    cancel_button->setFixedWidth(80);
    ui::set_button_colour(cancel_button, "#454545");
    buttons->addWidget(apply_button);
    buttons->addWidget(clear_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    // Unlike the other dialogs the texts are passed untrimmed; blank or invalid values are left to
    // on_apply to interpret.
    connect(apply_button, &QPushButton::clicked, this, [this, on_apply = std::move(on_apply)] {
        Entries texts;
        for (size_t i = 0; i < texts.size(); ++i) texts[i] = entries[i]->text();
        close();
        on_apply(texts);
    });
    // Clear All empties every entry and calls on_clear but leaves the dialog open.
    connect(clear_button, &QPushButton::clicked, this, [this, on_clear = std::move(on_clear)] {
        for (QLineEdit* e : entries) e->clear();
        on_clear();
    });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::close);
}

}  // namespace quorvik
