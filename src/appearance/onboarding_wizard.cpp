/*
 * Runs a three-step first-run dialog that collects brand details, then account details, then
 * keywords, rebuilding one content area for each step. show_step removes the previous step's
 * widgets and fills m_entries with the new step's entries, keyed by field key. next, _require,
 * _take_over and complete all read entries through that map, so they only work for keys of the
 * step on screen. Accepting step 1 or 2 copies its entries into the shared BoundText values before
 * moving on, while step 3 hands its keywords out through keywords_chosen. Completing and skipping
 * both end in _finish, which closes the self-deleting dialog and then reports whether setup was
 * skipped.
 */
#include "appearance/onboarding_wizard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/bound_value.h"
#include "ui/dialogs.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// Builds a word-wrapped label that carries its own stylesheet; it is parented, so Qt deletes it
// along with its parent.
QLabel* styled(QWidget* parent, const QString& text, const QString& style) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

// Footer buttons are not auto-default, so moving focus onto Skip does not make Enter trigger it.
// Enter stays with Next, which the constructor makes the default button.
QPushButton* footer_button(QWidget* parent, const QString& text, const QString& colour,
                           const QString& hover) {
    auto* button = new QPushButton(ui::caption(text), parent);
    button->setAutoDefault(false);
    button->setFixedHeight(40);
    button->setMinimumWidth(170);
    ui::set_button_colour(button, colour, hover);
    return button;
}

}  // namespace

OnboardingWizard::OnboardingWizard(QWidget* parent, QMap<QString, BoundText*> brand,
                                   Dialogs& dialogs, std::function<void(bool)> on_complete)
    : QDialog(parent),
      m_brand(std::move(brand)),
      m_dialogs(dialogs),
      m_on_complete(std::move(on_complete)) {
    // The dialog is deleted once closed, so callers must not keep the pointer past closing. It
    // also shows itself at the end of construction, so building it is enough to display it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("onboarding_wizard");
    setWindowTitle("Welcome - Quick Setup (3 Steps)");
    setFixedSize(700, 600);
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName("wizard_header");
    // The object-name selector limits the dark background to this frame, so the labels inside it
    // are not restyled.
    header->setStyleSheet("QFrame#wizard_header { background: #1a3a52; }");
    auto* header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(20, 12, 20, 12);
    step_label = styled(header, {},
                        "color: white; font-family: Arial; font-size: 14pt; "
                        "font-weight: bold; background: transparent;");
    header_layout->addWidget(step_label);
    progress = new QProgressBar(header);
    // The range is 0 to TOTAL_STEPS and the value is the step number, so step 2 fills two thirds
    // of the bar.
    progress->setRange(0, TOTAL_STEPS);
    progress->setTextVisible(false);
    progress->setFixedHeight(8);
    progress->setStyleSheet(
        "QProgressBar { background: #333333; border: none; border-radius: 4px; }"
        "QProgressBar::chunk { background: #2E9BDE; border-radius: 4px; }");
    ui::name_field(progress, "Setup progress");
    header_layout->addWidget(progress);
    layout->addWidget(header);

    // This is the one area whose contents show_step replaces. Its stretch factor of 1 gives it all
    // the height the header and footer leave.
    m_content = new QWidget(this);
    m_content_layout = new QVBoxLayout(m_content);
    m_content_layout->setContentsMargins(20, 20, 20, 20);
    m_content_layout->setSpacing(6);
    layout->addWidget(m_content, 1);

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(20, 10, 20, 20);
    footer->addStretch(1);
    skip_button = footer_button(this, "Skip & Use Defaults", "#555555", "#666666");
    next_button = footer_button(this, QString::fromUtf8("Next \u2192"), "#2E9BDE", "#1a6fa0");
    next_button->setDefault(true);
    footer->addWidget(skip_button);
    footer->addWidget(next_button);
    layout->addLayout(footer);
    connect(skip_button, &QPushButton::clicked, this, [this] { skip(); });
    connect(next_button, &QPushButton::clicked, this, [this] { next(); });

    show_step(1);
    show();
    raise();
    activateWindow();
}

void OnboardingWizard::_clear_content() {
    // The map is emptied first, so no lookup can find an entry that is about to be deleted.
    m_entries.clear();
    // takeAt removes every item, including spacings and the stretch, so nothing builds up across
    // steps. Widgets go through deleteLater, which defers their destruction to the event loop
    // instead of freeing them inside the current call.
    while (QLayoutItem* item = m_content_layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

void OnboardingWizard::_step_heading(const QString& title, const QString& subtitle) {
    m_content_layout->addWidget(
        styled(m_content, title, "font-family: Arial; font-size: 18pt; font-weight: bold;"));
    m_content_layout->addWidget(
        styled(m_content, subtitle, "color: #AAAAAA; font-family: Arial; font-size: 11pt;"));
    m_content_layout->addSpacing(14);
}

QLineEdit* OnboardingWizard::_field(const QString& key, const QString& label, const QString& value,
                                    const QString& placeholder) {
    // The key serves both as the entry's object name and as its key in m_entries. If a key is used
    // twice in one step, only the last entry stays in the map.
    QLineEdit* entry = ui::entry(m_content, label, value);
    entry->setObjectName(key);
    entry->setPlaceholderText(placeholder);
    entry->setCursorPosition(0);  // a long value shows its beginning
    entry->setStyleSheet("font-family: Arial; font-size: 12pt;");
    QLabel* caption = ui::field_label(m_content, label, entry);
    caption->setStyleSheet("font-family: Arial; font-size: 12pt; font-weight: bold;");
    m_content_layout->addWidget(caption);
    m_content_layout->addWidget(entry);
    m_content_layout->addSpacing(8);
    m_entries.insert(key, entry);
    return entry;
}

void OnboardingWizard::show_step(int step) {
    // m_step is set before the page is built, so next() acts on the step now shown.
    m_step = step;
    _clear_content();
    step_label->setText(QString("Step %1 of %2").arg(step).arg(TOTAL_STEPS));
    progress->setValue(step);
    next_button->setText(step == TOTAL_STEPS ? QString::fromUtf8("\u2713 Complete")
                                             : QString::fromUtf8("Next \u2192"));
    // A brand key that is missing from the map, or mapped to null, pre-fills an empty string
    // instead of failing.
    const auto value = [this](const char* key) {
        BoundText* v = m_brand.value(key);
        return v ? v->get() : QString();
    };
    QLineEdit* first = nullptr;
    // Any step other than 1 or 2 builds the keywords page.
    if (step == 1) {
        _step_heading("Tell Us About Your Brand",
                      "We'll use this info when creating profiles on other sites.");
        first = _field("site_name", "What's your company or brand name?", value("site_name"),
                       "e.g., Best Crypto Bot");
        // Only the URL entry gets the long-URL guard; its callback raises a warning box with the
        // ui kit's URL-too-long title and text.
        ui::refuse_long_urls(_field("site_url", "What's your website URL?", value("site_url"),
                                    "e.g., https://www.example.com"),
                             [this] {
                                 m_dialogs.message_box(this, Dialogs::Box::Warning,
                                                       ui::URL_TOO_LONG_TITLE, ui::URL_TOO_LONG);
                             });
        _field("company_description", "Describe what you do (1-2 sentences)",
               value("company_description"), "e.g., We provide AI-powered crypto trading tools");
    } else if (step == 2) {
        _step_heading("Your Account Details",
                      "We'll use these when creating accounts on profile sites.");
        first = _field("username", "Username (can be your name or brand)", value("username"),
                       "e.g., bestcryptobot");
        _field("email", "Your email address", value("email"), "e.g., hello@example.com");
        QLineEdit* password = _field("password", "Password (for new accounts)", value("password"),
                                     "Use a strong password!");
        password->setEchoMode(QLineEdit::Password);
        m_content_layout->addWidget(
            styled(m_content,
                   QString::fromUtf8("\u26a0 Use a password with uppercase, numbers, "
                                     "and symbols"),
                   "color: #FFB84C; font-family: Arial; font-size: 10pt;"));
    } else {
        _step_heading("What Do People Search For?",
                      "These keywords help us create better content for your profiles.");
        // The keyword entries always start from the class defaults, not from brand values, and
        // nothing in this file writes them into the brand map.
        first = _field("primary_keyword", "Main topic (what people search for)", DEFAULT_PRIMARY,
                       "e.g., best crypto trading bot");
        _field("secondary_keywords", "Related topics (comma-separated)", DEFAULT_SECONDARY,
               "e.g., crypto trading, security, fintech");
        m_content_layout->addSpacing(10);
        m_content_layout->addWidget(styled(
            m_content, QString::fromUtf8("\u2713 You're all set! Click 'Complete' to finish."),
            "color: #2FB149; font-family: Arial; font-size: 12pt; font-weight: bold;"));
    }
    m_content_layout->addStretch(1);
    // The new fields show once the event loop runs; the focus waits for that.
    if (first) {
        // first is also the timer's context object, so if it is deleted before the timer fires
        // (for example by another show_step), the call is dropped.
        QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
    }
}

bool OnboardingWizard::_require(const std::vector<std::pair<QString, QString>>& checks) {
    // Checks run in the given order and stop at the first blank entry, so only one warning
    // appears; text made only of spaces counts as blank. For example, username "  " with an empty
    // email warns only "Please enter a username."
    for (const auto& [key, warning] : checks) {
        // Every key checked must belong to the step on screen, because a key missing from
        // m_entries yields a null entry.
        if (m_entries.value(key)->text().trimmed().isEmpty()) {
            m_dialogs.message_box(this, Dialogs::Box::Warning, "Missing Info", warning);
            return false;
        }
    }
    return true;
}

void OnboardingWizard::_take_over(const QStringList& keys) {
    for (const QString& key : keys) {
        // Keys with no brand value are skipped. Text is stored exactly as typed, untrimmed, and
        // the entry must exist on the current step.
        if (BoundText* v = m_brand.value(key)) v->set(m_entries.value(key)->text());
    }
}

void OnboardingWizard::next() {
    // Steps 1 and 2 are validated and then copied into the brand values before moving on, so a
    // blank required field keeps the user on the step with nothing written.
    if (m_step == 1) {
        if (!_require({{"site_name", "Please enter your brand name."},
                       {"site_url", "Please enter your website URL."}})) {
            return;
        }
        _take_over({"site_name", "site_url", "company_description"});
    } else if (m_step == 2) {
        if (!_require({{"username", "Please enter a username."},
                       {"email", "Please enter your email."},
                       {"password", "Please create a password."}})) {
            return;
        }
        _take_over({"username", "email", "password"});
    } else {
        // Step 3 has no required fields, so blank keywords go straight through to complete.
        complete();
        return;
    }
    show_step(m_step + 1);
}

void OnboardingWizard::complete() {
    // This reads the step 3 entries, so complete can only be used while the keywords page is
    // shown. The signal fires before the confirmation box and the close.
    emit keywords_chosen(m_entries.value("primary_keyword")->text(),
                         m_entries.value("secondary_keywords")->text());
    m_dialogs.message_box(this, Dialogs::Box::Information, "Setup Complete!",
                          "Your basic info is saved.\n\nNext: Add backlink sites and start "
                          "creating profiles!");
    _finish(false);
}

void OnboardingWizard::skip() {
    // The question defaults to no, and declining leaves the wizard open on its current step.
    // Skipping does not emit keywords_chosen, but values from steps already accepted stay written.
    if (!m_dialogs.question(this, "Skip Setup?",
                            "Skip onboarding and use default values?\n\nYou can change these "
                            "later.",
                            false)) {
        return;
    }
    _finish(true);
}

void OnboardingWizard::_finish(bool skipped) {
    // The callback outlives the window, which is deleted once closed.
    auto done = std::exchange(m_on_complete, nullptr);
    close();
    // The callback runs after close(); it receives true for a skip and false for a completed
    // setup.
    if (done) done(skipped);
}

}  // namespace quorvik
