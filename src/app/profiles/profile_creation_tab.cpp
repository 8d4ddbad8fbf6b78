/*
 * Builds and runs the Profile Creation tab: a scrolling column with the title, the editing buttons
 * and a vertical splitter holding the platform list, the details box and the generated-content
 * pane, plus a fixed footer with the run actions and the statistics line. The tab creates
 * ProfileEditing, ProfileAutofillRun and ProfileContentPanel and gives each of them itself as
 * their PlatformListView. The selected position lives in state.selected_platform_index: each list
 * row stores its position, a row picked by the user is written back there, and every redraw clamps
 * it into range and reselects it. Picking a row refreshes the details, regenerates the content and
 * saves the config.
 */
#include "app/profiles/profile_creation_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <mutex>

#include "app/profiles/profile_autofill_run.h"
#include "app/profiles/profile_content_panel.h"
#include "app/profiles/profile_editing.h"
#include "app/profiles/profile_records.h"
#include "app/profiles/profile_widgets.h"
#include "app/shell/browser_opener.h"
#include "app/shell/messages.h"
#include "appearance/tab_help.h"
#include "core/storage.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// Placeholder entry of the More Actions menu; _run_profile_more_action puts the menu back on it
// after every choice.
const char* const MORE_ACTIONS = "More Actions";

const char* const GREY_BUTTON =
    "QPushButton { background: #555; color: white; border: none; border-radius: 6px; }"
    "QPushButton:hover { background: #666; }"
    "QPushButton:disabled { color: #bbb; }";

// Minimum visible rows of the platform list, used to size its minimum height.
constexpr int LIST_ROWS = 12;
constexpr int DETAILS_LINES = 8;

struct Badge {
    const char* badge;
    const char* tag;
    const char* colour;
};

// Order decides: completed wins; otherwise a created profile or post means in-progress. For
// example, completed=false with post_created=true gives the yellow half-circle and the
// "in-progress" tag. With none of the three set, the platform is pending.
Badge badge_of(const ProfilePlatform& p) {
    if (p.completed) return {"\u2713", "completed", "#00FF00"};
    if (p.profile_creation_completed || p.post_created) return {"\u25D0", "in-progress", "#FFD700"};
    return {"\u25CB", "pending", "#FF6B6B"};
}

// The row's position in state.profiles is stored as text under Qt::UserRole and read back by
// _on_profile_platform_selected. The status tag goes under UserRole + 1, and every column takes
// the badge colour on the dark background.
QTreeWidgetItem* platform_row(const ProfilePlatform& p, size_t position) {
    const Badge b = badge_of(p);
    auto* item = new QTreeWidgetItem({QString::fromUtf8(b.badge) + " " + qs(p.name),
                                      qs(p.platform_type), qs(p.status), qs(p.submission_url)});
    item->setData(0, Qt::UserRole, QString::number(position));
    item->setData(0, Qt::UserRole + 1, QString(b.tag));
    item->setTextAlignment(2, Qt::AlignCenter);
    const QColor colour(b.colour);
    const QColor background("#1a1a1a");
    for (int c = 0; c < 4; ++c) {
        item->setForeground(c, colour);
        item->setBackground(c, background);
    }
    return item;
}

// The text of the details box for `p`.
QString details_text(const ProfilePlatform& p) {
    auto mark = [](bool on, const char* yes, const char* no) {
        return QString::fromUtf8(on ? yes : no);
    };
    auto or_else = [](const std::string& v, const char* fallback) {
        return v.empty() ? QString(fallback) : qs(v);
    };
    QStringList required;
    for (const auto& f : p.required_fields) required << qs(f);
    const QString rule(70, '=');
    // Empty profile URL, post URL, tags, username, last time and last result show fallback texts.
    // The password is never shown: it becomes one '*' per UTF-16 unit of its text, so "abc" shows
    // as "***".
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
    // Lines are joined with newlines and the text ends with one more.
    return lines.join("\n") + "\n";
}

}  // namespace

ProfileCreationTab::ProfileCreationTab(TabContext ctx, QWidget* page)
    : QObject(page), m_ctx(std::move(ctx)) {
    const Json pp = m_ctx.state.app_config.value("profiles_progress", Json::object());
    // position_value turns the saved entry into a position, with 0 as the default when the key is
    // missing.
    m_current_profile_progress_index =
        position_value(pp.value("current_profile_progress_index", Json(0)));
    // A negative position is never a selection; it would read before the list.
    if (m_ctx.state.selected_platform_index < 0) m_ctx.state.selected_platform_index = 0;
    // The helpers are created before the layout is built, because the button rows capture
    // m_editing and m_autofill, and the splitter asks m_content for its pane.
    m_editing = new ProfileEditing(m_ctx, *this, this);
    m_autofill = new ProfileAutofillRun(m_ctx, *this, this);
    // The autofill run's log lines are passed on as the tab's own log_line signal.
    connect(m_autofill, &ProfileAutofillRun::log_line, this, &ProfileCreationTab::log_line);
    // The hooks are set after construction, so they are read at each use.
    ProfileContentPanel::Context context{
        [this]() -> std::optional<std::pair<QString, QString>> {
            if (!seo_keywords) return std::nullopt;
            return seo_keywords();
        },
        [this] { return selected_site_row ? selected_site_row() : std::nullopt; }};
    m_content = new ProfileContentPanel(m_ctx, *this, std::move(context), this);
    // Must exist before _build_more_actions, which connects the menu to it.
    m_profile_more_action_var = new BoundText(MORE_ACTIONS, this);
    _build_profile_creation_tab(page);
}

Json ProfileCreationTab::_profile_creation_snapshot() const {
    Json snap = Json::object();
    snap["selected_platform_index"] = m_ctx.state.selected_platform_index;
    snap["current_profile_progress_index"] = m_ctx.state.selected_platform_index;
    // Read from the autofill run's bound value, so the checkbox state goes into the state file.
    snap["wait_for_signup_ready"] = m_autofill->wait_for_signup_ready()->get();
    return snap;
}

// ------------------------------------------------------------------ layout

QPushButton* ProfileCreationTab::_button(QWidget* parent, const QString& label,
                                         std::function<void()> action) {
    // The tab is the action's context object, so the action lives no longer than the tab.
    return ui::action_button(parent, label, this, std::move(action));
}

void ProfileCreationTab::_build_profile_creation_tab(QWidget* page) {
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    // Only the title, buttons and splitter scroll; the footer is added to the page outside the
    // scroll area.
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
    layout->addLayout(_build_title_row(content));
    layout->addLayout(_build_button_row(content));

    // Panes cannot be collapsed to nothing. Extra height is shared 2:1:2 between the list, the
    // details and the content.
    auto* split = new QSplitter(Qt::Vertical, content);
    split->setObjectName("profile_split");
    split->setChildrenCollapsible(false);
    split->addWidget(_build_list_pane(split));
    split->addWidget(_build_details_pane(split));
    split->addWidget(m_content->_build_content_pane(split));
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 2);
    layout->addWidget(split, 1);
    scroll->setWidget(content);

    // The list and panels are taller than the window: they scroll, while the
    // actions and the statistics stay in view below them.
    auto* footer = new QWidget(page);
    footer->setObjectName("profile_actions");
    auto* footer_layout = new QVBoxLayout(footer);
    footer_layout->setContentsMargins(8, 4, 8, 8);
    footer_layout->setSpacing(6);
    footer_layout->addWidget(_build_action_rows(footer));
    // Placeholder text until the first _update_profile_stats.
    m_profile_stats = new QLabel("Platforms: 0 | Completed: 0 | Next: -", footer);
    m_profile_stats->setObjectName("profile_stats");
    footer_layout->addWidget(m_profile_stats);
    page_layout->addWidget(footer);
}

QLayout* ProfileCreationTab::_build_title_row(QWidget* parent) {
    auto* title_row = new QHBoxLayout();
    title_row->addWidget(bold_label(parent, "Professional Profile Platforms", 18));
    auto* help = new QPushButton(QString::fromUtf8("\u2753 Help"), parent);
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this,
            [this] { show_tab_help(m_ctx.messages.window(), "Profile Creation"); });
    help->setFixedSize(80, 28);
    help->setStyleSheet(QString(GREY_BUTTON) + "QPushButton { font-size: 9pt; }");
    title_row->addWidget(help);
    title_row->addStretch(1);
    return title_row;
}

QLayout* ProfileCreationTab::_build_button_row(QWidget* parent) {
    auto* row = new QHBoxLayout();
    ProfileEditing* e = m_editing;
    row->addWidget(_button(parent, "+ Add Profile Platform", [e] { e->add_profile_platform(); }));
    row->addWidget(
        _button(parent, "Bulk Add Profiles (50+)", [e] { e->bulk_add_profiles_dialog(); }));
    row->addWidget(
        _button(parent, "Load Top 25 Platforms", [e] { e->load_top_profile_platforms(); }));
    row->addWidget(_button(parent, "Delete Selected", [e] { e->delete_profile_platform(); }));
    m_browser_menu = ui::option_menu(parent, "Browser", {"Default", "Chrome", "Edge", "Firefox"});
    m_browser_menu->setObjectName("profile_browser_menu");
    m_browser_menu->setFixedWidth(140);
    m_browser_menu->setCurrentText(m_ctx.state.browser_choice->get());
    // Two-way binding with state.browser_choice: the menu writes the shared value, and outside
    // changes come back through the handler below. The equality check there stops a value that
    // came from the menu itself from being set on it again.
    connect(m_browser_menu, &QComboBox::currentTextChanged, m_ctx.state.browser_choice,
            &BoundText::set);
    connect(m_ctx.state.browser_choice, &BoundText::changed, m_browser_menu,
            [this](const QString& v) {
                if (m_browser_menu->currentText() != v) m_browser_menu->setCurrentText(v);
            });
    row->addWidget(ui::field_label(parent, "Browser", m_browser_menu));
    row->addWidget(m_browser_menu);
    row->addStretch(1);
    return row;
}

QWidget* ProfileCreationTab::_build_list_pane(QWidget* parent) {
    QTreeWidget* tree = m_profile_platforms_tree = new QTreeWidget(parent);
    tree->setObjectName("profile_platforms_tree");
    ui::name_field(tree, "Profile Platforms");
    tree->setColumnCount(4);
    tree->setHeaderLabels({"Platform Name", "Type", "Status", "Submission URL"});
    tree->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    const int widths[] = {200, 150, 100, 300};
    for (int c = 0; c < 4; ++c) tree->setColumnWidth(c, widths[c]);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->setStyleSheet("QTreeWidget { background: #1a1a1a; }");
    // Row height is estimated as font height plus 6. With a 14-pixel font that is 20 per row, so
    // the minimum is 240 plus the header height plus both frame edges.
    const int row = tree->fontMetrics().height() + 6;
    tree->setMinimumHeight(LIST_ROWS * row + tree->header()->sizeHint().height() +
                           2 * tree->frameWidth());
    // Only user selections arrive here; refresh_profile_platforms_tree and _select_row block this
    // signal while they change the selection.
    connect(tree, &QTreeWidget::itemSelectionChanged, this,
            [this] { _on_profile_platform_selected(); });
    return tree;
}

QWidget* ProfileCreationTab::_build_details_pane(QWidget* parent) {
    auto* pane = new QWidget(parent);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bold_label(pane, "Platform Details", 14));
    m_profile_details = ui::text_box(pane, "Platform Details");
    m_profile_details->setObjectName("profile_details");
    m_profile_details->setReadOnly(true);
    style_box(m_profile_details, "#212121", "#f0f0f0", DETAILS_LINES);
    layout->addWidget(m_profile_details, 1);
    return pane;
}

QWidget* ProfileCreationTab::_build_action_rows(QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_build_wait_checkbox(block));

    auto* row = new QHBoxLayout();
    auto sized = [](QPushButton* b) {
        b->setFixedSize(130, 30);
        return b;
    };
    // Captured as a raw pointer; the run is a child of the tab, which also serves as the button's
    // context.
    ProfileAutofillRun* run = m_autofill;
    row->addWidget(
        sized(_button(block, "Open URL", [this] { open_selected_platform_signup_url(); })));
    row->addWidget(
        sized(_button(block, "AutoFill", [run] { run->open_selected_platform_in_browser(); })));
    row->addWidget(
        sized(_button(block, "Open Created", [this] { open_selected_platform_profile_url(); })));
    row->addWidget(_build_more_actions(block));
    row->addStretch(1);
    layout->addLayout(row);
    return block;
}

QWidget* ProfileCreationTab::_build_wait_checkbox(QWidget* parent) {
    BoundBool* wait = m_autofill->wait_for_signup_ready();
    m_wait_checkbox = new QCheckBox("Wait for signup page confirmation", parent);
    m_wait_checkbox->setObjectName("wait_for_signup_ready");
    ui::name_field(m_wait_checkbox, "Wait for signup page confirmation");
    m_wait_checkbox->setChecked(wait->get());
    // Each toggle writes the bound value and saves the config at once. The reverse connection
    // updates the box only when it differs, so that update does not save again.
    connect(m_wait_checkbox, &QCheckBox::toggled, this, [this, wait](bool on) {
        wait->set(on);
        m_ctx.save_config();
    });
    connect(wait, &BoundBool::changed, m_wait_checkbox, [this](bool on) {
        if (m_wait_checkbox->isChecked() != on) m_wait_checkbox->setChecked(on);
    });
    return m_wait_checkbox;
}

QComboBox* ProfileCreationTab::_build_more_actions(QWidget* parent) {
    m_profile_more_actions = ui::option_menu(parent, MORE_ACTIONS,
                                             {MORE_ACTIONS, "Edit Profile", "Set Credentials",
                                              "View/Edit Post", "Mark Completed", "Skip"});
    m_profile_more_actions->setObjectName("profile_more_actions");
    m_profile_more_actions->setFixedWidth(170);
    // activated fires only on user choice, so resetting the text through the bound value never
    // runs an action. The entry is routed through m_profile_more_action_var before the action
    // runs.
    connect(m_profile_more_actions, &QComboBox::activated, this, [this](int index) {
        const QString entry = m_profile_more_actions->itemText(index);
        m_profile_more_action_var->set(entry);
        _run_profile_more_action(entry);
    });
    connect(m_profile_more_action_var, &BoundText::changed, m_profile_more_actions,
            [this](const QString& v) {
                if (m_profile_more_actions->currentText() != v)
                    m_profile_more_actions->setCurrentText(v);
            });
    return m_profile_more_actions;
}

// ------------------------------------------------------------ list and details

std::optional<int> ProfileCreationTab::_selected_platform() const {
    // The stored index is bounds-checked under records_mutex against the current list. For
    // example, index 5 with 3 platforms gives nullopt, and so does any negative index.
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
    // Rows are built from the records under the lock, and the widget is changed only after the
    // lock is released.
    QList<QTreeWidgetItem*> rows;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        rows.reserve(qsizetype(m_ctx.state.profiles.size()));
        for (size_t i = 0; i < m_ctx.state.profiles.size(); ++i)
            rows.append(platform_row(*m_ctx.state.profiles[i], i));
    }
    {
        // Rebuilding and reselecting in code is no user's selection change.
        const QSignalBlocker block(m_profile_platforms_tree);
        m_profile_platforms_tree->clear();
        m_profile_platforms_tree->addTopLevelItems(rows);
    }
    // With an empty list, the index, details and content are left as they are and only the
    // statistics change. Otherwise the index is clamped: selected 7 with 5 rows becomes 4.
    if (!rows.isEmpty()) {
        m_ctx.state.selected_platform_index =
            std::clamp(m_ctx.state.selected_platform_index, 0, int(rows.size()) - 1);
        _select_row(m_ctx.state.selected_platform_index);
        update_profile_details();
        // Regenerated here because _select_row blocks the selection signal that would otherwise
        // trigger it.
        m_content->generate_profile_content_for_selected_platform();
    }
    _update_profile_stats();
}

void ProfileCreationTab::_select_row(int position) {
    // topLevelItem returns null for a position outside the list, and then nothing is selected.
    QTreeWidgetItem* item = m_profile_platforms_tree->topLevelItem(position);
    if (!item) return;
    const QSignalBlocker block(m_profile_platforms_tree);
    m_profile_platforms_tree->clearSelection();
    m_profile_platforms_tree->setCurrentItem(item);
    item->setSelected(true);
    m_profile_platforms_tree->setFocus();
    m_profile_platforms_tree->scrollToItem(item);
}

void ProfileCreationTab::update_profile_details() {
    m_profile_details->clear();
    const auto index = _selected_platform();
    if (!index) {
        m_profile_details->setPlainText("No platform selected.");
        return;
    }
    // record_copy gives a copy of the record, so details_text works without holding the records
    // lock.
    m_profile_details->setPlainText(details_text(record_copy(m_ctx.state, *index)));
    _update_profile_stats();
}

void ProfileCreationTab::_update_profile_stats() {
    int total = 0;
    int completed = 0;
    QString next = "-";
    // The next unfinished position is looked up before records_mutex is taken, and it is checked
    // against the count under the lock before its name is read.
    const auto next_index = m_editing->_find_next_unfinished_profile();
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        total = int(m_ctx.state.profiles.size());
        // Each completed flag adds 1.
        for (const auto& p : m_ctx.state.profiles) completed += p->completed;
        if (next_index && *next_index < total) next = qs(m_ctx.state.profiles[*next_index]->name);
    }
    m_profile_stats->setText(
        QString("Platforms: %1 | Completed: %2 | Next: %3").arg(total).arg(completed).arg(next));
}

void ProfileCreationTab::_on_profile_platform_selected() {
    const QList<QTreeWidgetItem*> selected = m_profile_platforms_tree->selectedItems();
    if (selected.isEmpty()) return;
    bool ok = false;
    // The position comes from the row's UserRole text. Non-numeric or negative values are ignored,
    // and values past the end are caught later by _selected_platform.
    const int id = selected.first()->data(0, Qt::UserRole).toString().toInt(&ok);
    if (!ok || id < 0) return;
    m_ctx.state.selected_platform_index = id;
    update_profile_details();
    m_content->generate_profile_content_for_selected_platform();
    // Only a user selection saves the config; redraws that reselect a row do not.
    m_ctx.save_config();
}

void ProfileCreationTab::_run_profile_more_action(const QString& action_name) {
    // Names map to ProfileEditing member functions. An unknown name, including the placeholder,
    // gives a null pointer, so nothing runs, but the menu is still reset below.
    static const QMap<QString, void (ProfileEditing::*)()> actions = {
        {"Edit Profile", &ProfileEditing::edit_profile_platform},
        {"Set Credentials", &ProfileEditing::set_platform_credentials},
        {"View/Edit Post", &ProfileEditing::edit_platform_post},
        {"Mark Completed", &ProfileEditing::mark_profile_completed},
        {"Skip", &ProfileEditing::skip_profile_platform},
    };
    if (auto op = actions.value(action_name)) (m_editing->*op)();
    m_profile_more_action_var->set(MORE_ACTIONS);
}

// ------------------------------------------------------------ opening pages

void ProfileCreationTab::_open_url(const QString& url) {
    // Opened with the current browser choice; the fallback for the default browser comes from the
    // options.
    open_url_in_browser(m_ctx.messages, m_ctx.state.browser_choice->get(), url,
                        m_ctx.options.open_default_url);
}

void ProfileCreationTab::open_selected_platform_signup_url() {
    const auto index = _require_selected_platform();
    if (!index) return;
    // The submission URL takes priority and platform_url is used only when it is empty; the result
    // is trimmed, so a URL of only spaces counts as missing.
    const QString url = with_record(m_ctx.state, *index, [](const ProfilePlatform& p) {
        return qs(p.submission_url.empty() ? p.platform_url : p.submission_url).trimmed();
    });
    if (url.isEmpty()) {
        m_ctx.messages._silent_popup("Missing URL", "Selected platform has no submission URL.");
        return;
    }
    _open_url(url);
}

void ProfileCreationTab::open_selected_platform_profile_url() {
    const auto index = _require_selected_platform();
    if (!index) return;
    // The profile URL takes priority, with the post URL used when it is empty. Only a page saved
    // for this platform is ever opened.
    const QString url = with_record(m_ctx.state, *index, [](const ProfilePlatform& p) {
        return qs(p.profile_url.empty() ? p.post_url : p.profile_url).trimmed();
    });
    if (url.isEmpty()) {
        m_ctx.messages._silent_popup("No Created URL",
                                     "No profile/post URL is saved yet for this platform.");
        return;
    }
    _open_url(url);
}

void ProfileCreationTab::_on_tab_shown() {
    // With no platforms there is nothing to show, and the details and content keep their current
    // text.
    if (m_ctx.state.profiles.empty()) return;
    update_profile_details();
    m_content->generate_profile_content_for_selected_platform();
}

void ProfileCreationTab::_on_site_details_shown() {
    // The content uses the site selected in the first tab through selected_site_row, so it is
    // regenerated when site details are shown, but only while a platform is selected.
    if (_selected_platform()) m_content->generate_profile_content_for_selected_platform();
}

}  // namespace quorvik
