#include "app/profiles/profile_creation_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <mutex>

#include "app/shell/browser_opener.h"
#include "app/shell/messages.h"
#include "app/shell/workers.h"
#include "appearance/tab_help.h"
#include "core/storage.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

const char* const GREY_BUTTON =
    "QPushButton { background: #555; color: white; border: none; border-radius: 6px; }"
    "QPushButton:hover { background: #666; }"
    "QPushButton:disabled { color: #bbb; }";

constexpr int LIST_ROWS = 12;
constexpr int DETAILS_LINES = 8;
constexpr int CONTENT_LINES = 11;

struct Badge {
    const char* badge;
    const char* tag;
    const char* colour;
};

Badge badge_of(const ProfilePlatform& p) {
    if (p.completed) return {"\u2713", "completed", "#00FF00"};
    if (p.profile_creation_completed || p.post_created) return {"\u25D0", "in-progress", "#FFD700"};
    return {"\u25CB", "pending", "#FF6B6B"};
}

QLabel* bold_label(QWidget* parent, const QString& text, int size) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(size);
    f.setBold(true);
    label->setFont(f);
    return label;
}

// A read-mostly monospaced box of `lines` lines in its own colours.
void style_box(QPlainTextEdit* box, const char* background, const char* text, int lines) {
    QFont f("Courier");
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(10);
    box->setFont(f);
    box->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; border: 1px solid "
                               "#333; }")
                           .arg(background, text));
    box->setMinimumHeight(lines * QFontMetrics(f).lineSpacing() + 2 * box->frameWidth() + 8);
}

}  // namespace

ProfileCreationTab::ProfileCreationTab(TabContext ctx, QWidget* page)
    : QObject(page), m_ctx(std::move(ctx)) {
    const Json pp = m_ctx.state.app_config.value("profiles_progress", Json::object());
    wait_for_signup_ready = new BoundBool(
        !pp.contains("wait_for_signup_ready") || json_truth(pp["wait_for_signup_ready"]), this);
    current_profile_progress_index =
        position_value(pp.value("current_profile_progress_index", Json(0)));
    // A negative position is never a selection; it would read before the list.
    if (m_ctx.state.selected_platform_index < 0) m_ctx.state.selected_platform_index = 0;
    m_random = m_ctx.options.random_source
                   ? m_ctx.options.random_source
                   : std::make_shared<profile_content::SecureRandomSource>();
    profile_more_action_var = new BoundText(MORE_ACTIONS, this);
    _build_profile_creation_tab(page);
    _register_handlers();
}

Json ProfileCreationTab::_profile_creation_snapshot() const {
    Json snap = Json::object();
    snap["selected_platform_index"] = m_ctx.state.selected_platform_index;
    snap["current_profile_progress_index"] = m_ctx.state.selected_platform_index;
    snap["wait_for_signup_ready"] = wait_for_signup_ready->get();
    return snap;
}

// ------------------------------------------------------------------ layout

QPushButton* ProfileCreationTab::_button(QWidget* parent, const QString& label,
                                         std::function<void()> action) {
    QPushButton* b = ui::action_button(parent, label, this, std::move(action));
    buttons.insert(label, b);
    return b;
}

QPushButton* ProfileCreationTab::_later_button(QWidget* parent, const QString& label,
                                               const QString& tooltip) {
    auto* b = new QPushButton(label, parent);
    b->setAutoDefault(false);
    b->setEnabled(false);
    b->setToolTip(tooltip);
    buttons.insert(label, b);
    return b;
}

void ProfileCreationTab::_build_profile_creation_tab(QWidget* page) {
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page_layout->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName("profile_creation_content");
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto* title_row = new QHBoxLayout();
    title_row->addWidget(bold_label(content, "Professional Profile Platforms", 18));
    auto* help = new QPushButton(QString::fromUtf8("\u2753 Help"), content);
    help->setAutoDefault(false);
    buttons.insert(help->text(), help);
    connect(help, &QPushButton::clicked, this,
            [this] { show_tab_help(m_ctx.messages.window(), "Profile Creation"); });
    help->setFixedSize(80, 28);
    help->setStyleSheet(QString(GREY_BUTTON) + "QPushButton { font-size: 9pt; }");
    title_row->addWidget(help);
    title_row->addStretch(1);
    layout->addLayout(title_row);

    auto* button_row = new QHBoxLayout();
    button_row->addWidget(
        _button(content, "+ Add Profile Platform", [this] { add_profile_platform(); }));
    button_row->addWidget(
        _button(content, "Bulk Add Profiles (50+)", [this] { bulk_add_profiles_dialog(); }));
    button_row->addWidget(
        _button(content, "Load Top 25 Platforms", [this] { load_top_profile_platforms(); }));
    button_row->addWidget(
        _button(content, "Delete Selected", [this] { delete_profile_platform(); }));
    browser_menu = ui::option_menu(content, "Browser", {"Default", "Chrome", "Edge", "Firefox"});
    browser_menu->setObjectName("profile_browser_menu");
    browser_menu->setFixedWidth(140);
    browser_menu->setCurrentText(m_ctx.state.browser_choice->get());
    connect(browser_menu, &QComboBox::currentTextChanged, m_ctx.state.browser_choice,
            &BoundText::set);
    connect(m_ctx.state.browser_choice, &BoundText::changed, browser_menu,
            [this](const QString& v) {
                if (browser_menu->currentText() != v) browser_menu->setCurrentText(v);
            });
    button_row->addWidget(ui::field_label(content, "Browser", browser_menu));
    button_row->addWidget(browser_menu);
    button_row->addStretch(1);
    layout->addLayout(button_row);

    auto* split = new QSplitter(Qt::Vertical, content);
    split->setObjectName("profile_split");
    split->setChildrenCollapsible(false);
    split->addWidget(_build_list_pane(split));
    split->addWidget(_build_details_pane(split));
    split->addWidget(_build_content_pane(split));
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 2);
    layout->addWidget(split, 1);

    layout->addWidget(_build_action_rows(content));
    profile_stats = new QLabel("Platforms: 0 | Completed: 0 | Next: -", content);
    profile_stats->setObjectName("profile_stats");
    layout->addWidget(profile_stats);
    scroll->setWidget(content);
}

QWidget* ProfileCreationTab::_build_list_pane(QWidget* parent) {
    profile_platforms_tree = new QTreeWidget(parent);
    profile_platforms_tree->setObjectName("profile_platforms_tree");
    ui::name_field(profile_platforms_tree, "Profile Platforms");
    profile_platforms_tree->setColumnCount(4);
    profile_platforms_tree->setHeaderLabels({"Platform Name", "Type", "Status", "Submission URL"});
    profile_platforms_tree->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    const int widths[] = {200, 150, 100, 300};
    for (int c = 0; c < 4; ++c) profile_platforms_tree->setColumnWidth(c, widths[c]);
    profile_platforms_tree->setRootIsDecorated(false);
    profile_platforms_tree->setUniformRowHeights(true);
    profile_platforms_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    profile_platforms_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    profile_platforms_tree->setStyleSheet("QTreeWidget { background: #1a1a1a; }");
    const int row = profile_platforms_tree->fontMetrics().height() + 6;
    profile_platforms_tree->setMinimumHeight(LIST_ROWS * row +
                                             profile_platforms_tree->header()->sizeHint().height() +
                                             2 * profile_platforms_tree->frameWidth());
    connect(profile_platforms_tree, &QTreeWidget::itemSelectionChanged, this,
            [this] { _on_profile_platform_selected(); });
    return profile_platforms_tree;
}

QWidget* ProfileCreationTab::_build_details_pane(QWidget* parent) {
    auto* pane = new QWidget(parent);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bold_label(pane, "Platform Details", 14));
    profile_details = ui::text_box(pane, "Platform Details");
    profile_details->setObjectName("profile_details");
    profile_details->setReadOnly(true);
    style_box(profile_details, "#212121", "#f0f0f0", DETAILS_LINES);
    layout->addWidget(profile_details, 1);
    return pane;
}

QWidget* ProfileCreationTab::_build_content_pane(QWidget* parent) {
    auto* pane = new QWidget(parent);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bold_label(pane, "Generated Profile Content (Auto)", 14));
    auto* row = new QHBoxLayout();
    row->addWidget(
        _button(pane, "Regenerate", [this] { generate_profile_content_for_selected_platform(); }));
    row->addWidget(_button(pane, "Copy All", [this] { copy_generated_profile_content("all"); }));
    row->addWidget(_button(pane, "Copy Bio", [this] { copy_generated_profile_content("bio"); }));
    row->addWidget(_button(pane, "Copy Post", [this] { copy_generated_profile_content("post"); }));
    row->addSpacing(12);
    row->addWidget(_button(pane, "Custom Limits", [this] { _open_custom_char_limits_popup(); }));
    profile_content_char_limit = ui::entry(pane, "Chars/section", "300");
    profile_content_char_limit->setObjectName("profile_content_char_limit");
    profile_content_char_limit->setPlaceholderText("e.g. 300");
    profile_content_char_limit->setFixedWidth(70);
    row->addWidget(ui::field_label(pane, "Chars/section:", profile_content_char_limit));
    row->addWidget(profile_content_char_limit);
    profile_content_variation = ui::option_menu(pane, "Variation", {"Low", "Medium", "High"});
    profile_content_variation->setObjectName("profile_content_variation");
    profile_content_variation->setCurrentText("Medium");
    profile_content_variation->setFixedWidth(170);
    row->addWidget(ui::field_label(pane, "Variation:", profile_content_variation));
    row->addWidget(profile_content_variation);
    row->addStretch(1);
    layout->addLayout(row);
    generated_profile_content = ui::text_box(pane, "Generated Profile Content");
    generated_profile_content->setObjectName("generated_profile_content");
    style_box(generated_profile_content, "#171717", "#d6f2ff", CONTENT_LINES);
    layout->addWidget(generated_profile_content, 1);
    return pane;
}

QWidget* ProfileCreationTab::_build_action_rows(QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    wait_checkbox = new QCheckBox("Wait for signup page confirmation", block);
    wait_checkbox->setObjectName("wait_for_signup_ready");
    ui::name_field(wait_checkbox, "Wait for signup page confirmation");
    wait_checkbox->setChecked(wait_for_signup_ready->get());
    connect(wait_checkbox, &QCheckBox::toggled, this, [this](bool on) {
        wait_for_signup_ready->set(on);
        m_ctx.save_config();
    });
    connect(wait_for_signup_ready, &BoundBool::changed, wait_checkbox, [this](bool on) {
        if (wait_checkbox->isChecked() != on) wait_checkbox->setChecked(on);
    });
    layout->addWidget(wait_checkbox);

    auto* row = new QHBoxLayout();
    auto sized = [](QPushButton* b) {
        b->setFixedSize(130, 30);
        return b;
    };
    row->addWidget(
        sized(_button(block, "Open URL", [this] { open_selected_platform_signup_url(); })));
    row->addWidget(
        sized(_button(block, "AutoFill", [this] { open_selected_platform_in_browser(); })));
    row->addWidget(
        sized(_button(block, "Open Created", [this] { open_selected_platform_profile_url(); })));
    profile_more_actions = ui::option_menu(block, MORE_ACTIONS,
                                           {MORE_ACTIONS, "Edit Profile", "Set Credentials",
                                            "View/Edit Post", "Mark Completed", "Skip"});
    profile_more_actions->setObjectName("profile_more_actions");
    profile_more_actions->setFixedWidth(170);
    connect(profile_more_actions, &QComboBox::activated, this, [this](int index) {
        const QString entry = profile_more_actions->itemText(index);
        profile_more_action_var->set(entry);
        _run_profile_more_action(entry);
    });
    connect(profile_more_action_var, &BoundText::changed, profile_more_actions,
            [this](const QString& v) {
                if (profile_more_actions->currentText() != v)
                    profile_more_actions->setCurrentText(v);
            });
    row->addWidget(profile_more_actions);
    row->addStretch(1);
    layout->addLayout(row);
    return block;
}

// ------------------------------------------------------------ list and details

std::optional<int> ProfileCreationTab::_selected_platform() const {
    const int i = m_ctx.state.selected_platform_index;
    std::lock_guard lock(m_ctx.state.records_mutex);
    if (i < 0 || i >= int(m_ctx.state.profiles.size())) return std::nullopt;
    return i;
}

std::optional<int> ProfileCreationTab::_require_selected_platform() {
    const auto index = _selected_platform();
    if (!index) m_ctx.messages._silent_popup("Select Platform", "Select a platform first.");
    return index;
}

void ProfileCreationTab::refresh_profile_platforms_tree() {
    QList<QTreeWidgetItem*> rows;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        const QColor background("#1a1a1a");
        rows.reserve(qsizetype(m_ctx.state.profiles.size()));
        for (size_t i = 0; i < m_ctx.state.profiles.size(); ++i) {
            const ProfilePlatform& p = *m_ctx.state.profiles[i];
            const Badge b = badge_of(p);
            auto* item =
                new QTreeWidgetItem({QString::fromUtf8(b.badge) + " " + qs(p.name),
                                     qs(p.platform_type), qs(p.status), qs(p.submission_url)});
            item->setData(0, Qt::UserRole, QString::number(i));
            item->setData(0, Qt::UserRole + 1, QString(b.tag));
            item->setTextAlignment(2, Qt::AlignCenter);
            const QColor colour(b.colour);
            for (int c = 0; c < 4; ++c) {
                item->setForeground(c, colour);
                item->setBackground(c, background);
            }
            rows.append(item);
        }
    }
    {
        // Rebuilding and reselecting in code is no user's selection change.
        const QSignalBlocker block(profile_platforms_tree);
        profile_platforms_tree->clear();
        profile_platforms_tree->addTopLevelItems(rows);
    }
    if (!rows.isEmpty()) {
        m_ctx.state.selected_platform_index =
            std::clamp(m_ctx.state.selected_platform_index, 0, int(rows.size()) - 1);
        _select_row(m_ctx.state.selected_platform_index);
        update_profile_details();
        generate_profile_content_for_selected_platform();
    }
    _update_profile_stats();
}

void ProfileCreationTab::_select_row(int position) {
    QTreeWidgetItem* item = profile_platforms_tree->topLevelItem(position);
    if (!item) return;
    const QSignalBlocker block(profile_platforms_tree);
    profile_platforms_tree->clearSelection();
    profile_platforms_tree->setCurrentItem(item);
    item->setSelected(true);
    profile_platforms_tree->setFocus();
    profile_platforms_tree->scrollToItem(item);
}

void ProfileCreationTab::update_profile_details() {
    profile_details->clear();
    const auto index = _selected_platform();
    if (!index) {
        profile_details->setPlainText("No platform selected.");
        return;
    }
    ProfilePlatform p;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        p = *m_ctx.state.profiles[size_t(*index)];
    }
    auto mark = [](bool on, const char* yes, const char* no) {
        return QString::fromUtf8(on ? yes : no);
    };
    auto or_else = [](const std::string& v, const char* fallback) {
        return v.empty() ? QString(fallback) : qs(v);
    };
    QStringList required;
    for (const auto& f : p.required_fields) required << qs(f);
    const QString rule(70, '=');
    const QStringList lines = {
        rule,
        QStringList{
            mark(p.completed, "\u2713 COMPLETED", "\u25CB IN PROGRESS"),
            mark(p.profile_creation_completed, "\u2713 PROFILE CREATED", "\u25CB NOT CREATED"),
            mark(p.post_created, "\u2713 POST CREATED", "\u25CB NO POSTS")}
            .join(" | "),
        rule,
        "",
        "Platform: " + qs(p.name),
        "Type: " + qs(p.platform_type),
        "Status: " + qs(p.status),
        "",
        "CAPABILITIES:",
        "  " + mark(p.supports_login, "\u2713 Login Support", "\u2717 No Login") + " | " +
            mark(p.supports_posting, "\u2713 Posting Support", "\u2717 No Posting"),
        "",
        "URLs:",
        "  Platform: " + qs(p.platform_url),
        "  Submission: " + qs(p.submission_url),
        "  Profile URL: " + or_else(p.profile_url, "(Not yet created)"),
        "  Post URL: " + or_else(p.post_url, "(No posts yet)"),
        "",
        "DETAILS:",
        QString("  Image Support: ") + (p.image_support ? "Yes" : "No"),
        "  Required Fields: " +
            (required.isEmpty() ? QString("None specified") : required.join(", ")),
        "  Tags: " + or_else(p.tags, "None"),
        "",
        "CREDENTIALS:",
        "  Username: " + or_else(p.platform_username, "(Not set)"),
        "  Password: " + (p.platform_password.empty()
                              ? QString("(Not set)")
                              : QString(qs(p.platform_password).size(), '*')),
        "",
        "NOTES:",
        "  " + qs(p.notes),
        "",
        "LAST ACTION:",
        "  Time: " + or_else(p.last_processed, "(Never)"),
        "  Result: " + or_else(p.last_result, "(No result yet)"),
    };
    profile_details->setPlainText(lines.join("\n") + "\n");
    _update_profile_stats();
}

void ProfileCreationTab::_update_profile_stats() {
    int total = 0;
    int completed = 0;
    QString next = "-";
    const auto next_index = _find_next_unfinished_profile();
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        total = int(m_ctx.state.profiles.size());
        for (const auto& p : m_ctx.state.profiles) completed += p->completed;
        if (next_index && *next_index < total) next = qs(m_ctx.state.profiles[*next_index]->name);
    }
    profile_stats->setText(
        QString("Platforms: %1 | Completed: %2 | Next: %3").arg(total).arg(completed).arg(next));
}

void ProfileCreationTab::_on_profile_platform_selected() {
    const QList<QTreeWidgetItem*> selected = profile_platforms_tree->selectedItems();
    if (selected.isEmpty()) return;
    bool ok = false;
    const int id = selected.first()->data(0, Qt::UserRole).toString().toInt(&ok);
    if (!ok || id < 0) return;
    m_ctx.state.selected_platform_index = id;
    update_profile_details();
    generate_profile_content_for_selected_platform();
    m_ctx.save_config();
}

void ProfileCreationTab::_run_profile_more_action(const QString& action_name) {
    static const QMap<QString, void (ProfileCreationTab::*)()> actions = {
        {"Edit Profile", &ProfileCreationTab::edit_profile_platform},
        {"Set Credentials", &ProfileCreationTab::set_platform_credentials},
        {"View/Edit Post", &ProfileCreationTab::edit_platform_post},
        {"Mark Completed", &ProfileCreationTab::mark_profile_completed},
        {"Skip", &ProfileCreationTab::skip_profile_platform},
    };
    if (auto op = actions.value(action_name)) (this->*op)();
    profile_more_action_var->set(MORE_ACTIONS);
}

void ProfileCreationTab::_open_url(const QString& url) {
    open_url_in_browser(m_ctx.messages, m_ctx.state.browser_choice->get(), url,
                        m_ctx.options.open_default_url);
}

void ProfileCreationTab::open_selected_platform_signup_url() {
    const auto index = _require_selected_platform();
    if (!index) return;
    QString url;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        const ProfilePlatform& p = *m_ctx.state.profiles[size_t(*index)];
        url = qs(p.submission_url.empty() ? p.platform_url : p.submission_url).trimmed();
    }
    if (url.isEmpty()) {
        m_ctx.messages._silent_popup("Missing URL", "Selected platform has no submission URL.");
        return;
    }
    _open_url(url);
}

void ProfileCreationTab::open_selected_platform_profile_url() {
    const auto index = _require_selected_platform();
    if (!index) return;
    QString url;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        const ProfilePlatform& p = *m_ctx.state.profiles[size_t(*index)];
        url = qs(p.profile_url.empty() ? p.post_url : p.profile_url).trimmed();
    }
    if (url.isEmpty()) {
        m_ctx.messages._silent_popup("No Created URL",
                                     "No profile/post URL is saved yet for this platform.");
        return;
    }
    _open_url(url);
}

void ProfileCreationTab::_on_tab_shown() {
    if (m_ctx.state.profiles.empty()) return;
    update_profile_details();
    generate_profile_content_for_selected_platform();
}

void ProfileCreationTab::_on_site_details_shown() {
    if (_selected_platform()) generate_profile_content_for_selected_platform();
}

// ------------------------------------------------------------ auto-fill messages

void ProfileCreationTab::_register_handlers() {
    Workers& w = m_ctx.workers;
    w.on<msg::ProfileLog>(
        [this](const msg::ProfileLog& m) { emit log_line("[Profile] " + m.line); });
    w.on<msg::ProfilePause>([this](const msg::ProfilePause& m) {
        const QString phase = m.phase.isEmpty() ? QString(kPostFillPhase) : m.phase;
        QString prompt = m.prompt;
        QString body;
        if (phase == "pre_fill") {
            if (prompt.isEmpty())
                prompt = "Navigate to the exact signup/register page in the opened browser.";
            body = QString("Platform: %1\n\n%2\n\nClick OK to start auto-fill on the current page.")
                       .arg(m.platform_name, prompt);
        } else {
            if (prompt.isEmpty()) prompt = "Auto-fill is complete.";
            body = QString(
                       "Platform: %1\n\n%2\n\nReview fields, solve CAPTCHA/email/SMS checks, "
                       "submit in the browser, then click OK to continue.")
                       .arg(m.platform_name, prompt);
        }
        auto gate = m.gate;
        m_ctx.messages.prompt("Manual Step Required", body, [gate] {
            if (gate) gate->open();
        });
    });
    w.on<msg::ProfileProcessingResult>([this](const msg::ProfileProcessingResult& m) {
        profile_processing = false;
        m_ctx.save_config();
        refresh_profile_platforms_tree();
        QString name = m.platform_name;
        if (name.isEmpty() && m.index >= 0 && m.index < int(m_ctx.state.profiles.size()))
            name = qs(m_ctx.state.profiles[size_t(m.index)]->name);
        if (m.success) {
            emit log_line(QString("[Profile] Auto-fill completed for %1.").arg(name));
        } else {
            emit log_line(QString("[Profile] Auto-fill failed for %1: %2").arg(name, m.error));
        }
    });
}

}  // namespace quorvik
