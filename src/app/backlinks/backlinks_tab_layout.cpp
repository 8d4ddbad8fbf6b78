// The Profile Backlinks tab's widgets: the brand grid, the site queue with
// its buttons, and the side column with the details, the run buttons and
// the Automation Log. The tab's actions are in backlinks_tab.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/backlinks/backlinks_tab.h"
#include "app/backlinks/brand_operations.h"
#include "app/backlinks/browser_verify_setting.h"
#include "app/backlinks/check_schedule_row.h"
#include "app/backlinks/site_files.h"
#include "app/backlinks/site_processing.h"
#include "app/shell/messages.h"
#include "appearance/tab_help.h"
#include "core/templates.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// The brand fields in grid order. With the three columns that _build_top_block asks for, key i
// lands in row i / 3 and column i % 3, so these 21 keys fill seven full rows; for example
// "founder_name", at index 7, sits in row 2, column 1.
const char* const BRAND_GRID_KEYS[] = {
    "username",
    "email",
    "phone",
    "password",
    "site_name",
    "site_url",
    "logo_url",
    "founder_name",
    "founding_year",
    "default_anchor_text",
    "default_target_url",
    "extra_link_1_label",
    "extra_link_1_anchor",
    "extra_link_1_url",
    "extra_link_2_label",
    "extra_link_2_anchor",
    "extra_link_2_url",
    "same_as_links",
    "support_email",
    "company_description",
    "bio_template",
};
// Keys edited in an 84-pixel multi-line box rather than a one-line entry;
// _build_shared_profile_fields checks each key against this set.
const QSet<QString> MULTI_LINE_KEYS = {"bio_template", "same_as_links", "company_description"};

// The base style for the Help button; _build_top_block appends a smaller font-size rule to it.
const char* const GREY_BUTTON =
    "QPushButton { background: #555; color: white; border: none; border-radius: 6px; }"
    "QPushButton:hover { background: #666; }"
    "QPushButton:disabled { color: #bbb; }";

// The number of rows the site tree shows. _build_queue_column sets the tree's fixed height from
// this count and a measured row height.
constexpr int SITE_ROWS = 14;
// The number of text lines that the Automation Log's minimum height makes room for, measured in
// its font's line spacing.
constexpr int LOG_LINES = 18;

// A bold 18-point section title. The label is parented to `parent`, so Qt deletes it with that
// widget.
QLabel* heading(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(18);
    f.setBold(true);
    label->setFont(f);
    return label;
}

}  // namespace

// Builds the brand block above a row that holds the queue column and the side column. The queue
// column has stretch 1, so it takes any spare width, and the side column has stretch 0. m_schedule
// must already exist, because both columns call it while they are built; the other operation
// pointers are read only when their buttons are clicked.
void BacklinksTab::_build_profile_tab(QWidget* page) {
    // The tab is taller than the window, so it scrolls as a whole.
    auto* page_layout = new QVBoxLayout(page);
    // Zero margins so the scroll area reaches the page edges; the content widget adds its own
    // 8-pixel margins below.
    page_layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget and no horizontal bar, the content is fitted to the viewport's width
    // and scrolls only vertically.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page_layout->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setObjectName("profile_tab_content");
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    layout->addWidget(_build_top_block(content));

    auto* body = new QHBoxLayout();
    body->setSpacing(12);
    body->addWidget(_build_queue_column(content), 1);
    body->addWidget(_build_side_column(content), 0);
    layout->addLayout(body, 1);
    // Called last, once the content's layout is complete: a widget that gets its layout after
    // setWidget is not shown.
    scroll->setWidget(content);
}

// Makes the button through ui::action_button and records it in m_buttons under its label text, so
// code can look it up by label. A second button with the same label replaces the first in the map,
// because QMap::insert overwrites.
QPushButton* BacklinksTab::_button(QWidget* parent, const QString& label,
                                   std::function<void()> action) {
    QPushButton* b = ui::action_button(parent, label, this, std::move(action));
    m_buttons.insert(label, b);
    return b;
}

// Stacks the title row (Help and Quick Website Setup), the hint, the template row, the
// three-column field grid and the Save Profile Defaults row. The template menu is kept two-way in
// step with state.active_template.
QWidget* BacklinksTab::_build_top_block(QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* title_row = new QHBoxLayout();
    title_row->addWidget(heading(block, "Website and Brand Setup"));
    auto* help = _button(block, QString::fromUtf8("\u2753 Help"),
                         [this] { show_tab_help(m_ctx.messages.window(), "Profile Backlinks"); });
    help->setFixedSize(80, 28);
    help->setStyleSheet(QString(GREY_BUTTON) + "QPushButton { font-size: 9pt; }");
    title_row->addWidget(help);
    title_row->addStretch(1);
    auto* setup = _button(block, "Quick Website Setup",
                          [this] { m_brand->open_website_brand_setup_dialog(); });
    setup->setFixedWidth(150);
    title_row->addWidget(setup);
    layout->addLayout(title_row);

    auto* hint = new QLabel(
        "Enter your website and brand details once. These values are reused for backlinks, "
        "SEO, outreach, and profile generation.",
        block);
    hint->setWordWrap(true);
    hint->setStyleSheet("color: #aaaaaa;");
    layout->addWidget(hint);

    auto* template_row = new QHBoxLayout();
    m_template_menu = new QComboBox(block);
    template_row->addWidget(ui::field_label(block, "Optional Template", m_template_menu));
    m_template_menu->setObjectName("template_menu");
    // The known template names go in first; the stored active name is then checked against them.
    m_template_menu->addItems(get_template_names());
    // A stored name that is no template is shown as it is.
    if (m_template_menu->findText(m_ctx.state.active_template->get()) < 0) {
        m_template_menu->addItem(m_ctx.state.active_template->get());
    }
    // Runs after the possible addItem, so the stored name always has a matching item to select.
    m_template_menu->setCurrentText(m_ctx.state.active_template->get());
    m_template_menu->setMinimumWidth(160);
    // "activated" also fires when the shown template is chosen again.
    connect(m_template_menu, &QComboBox::activated, this, [this](int index) {
        // The name is read from the chosen item and stored in the shared state. The state's
        // changed signal reaches the lambda below, which finds the item already current, before
        // the template is applied.
        const QString name = m_template_menu->itemText(index);
        m_ctx.state.active_template->set(name);
        m_brand->apply_template(name, false);
    });
    // The other direction: when a name is set on the shared state elsewhere, it is added to the
    // menu if it is missing and then made current. Because m_template_menu is the context object,
    // the connection ends when the menu is destroyed.
    connect(m_ctx.state.active_template, &BoundText::changed, m_template_menu,
            [this](const QString& v) {
                if (m_template_menu->findText(v) < 0) m_template_menu->addItem(v);
                m_template_menu->setCurrentText(v);
            });
    template_row->addWidget(m_template_menu);
    template_row->addWidget(_button(block, "Export Template Snapshot",
                                    [this] { m_brand->export_template_snapshot(); }));
    template_row->addWidget(
        _button(block, "Export Setup CSV", [this] { m_brand->export_website_brand_csv(); }));
    template_row->addStretch(1);
    layout->addLayout(template_row);

    auto* fields = new QWidget(block);
    fields->setObjectName("brand_fields");
    QStringList keys;
    // Turns the C string table into the QStringList that the grid builder takes.
    for (const char* k : BRAND_GRID_KEYS) keys << k;
    _build_shared_profile_fields(fields, keys, 3);
    layout->addWidget(fields);

    auto* save_row = new QHBoxLayout();
    save_row->addStretch(1);
    save_row->addWidget(
        _button(block, "Save Profile Defaults", [this] { m_brand->save_profile_defaults(); }));
    layout->addLayout(save_row);
    return block;
}

// Builds one labelled cell per key, row-major in `columns` columns, and binds each editor both
// ways to the BoundText stored under that key in profile_vars. Every key needs an entry there,
// because the pointer it returns is used without a check.
void BacklinksTab::_build_shared_profile_fields(QWidget* container, const QStringList& keys,
                                                int columns) {
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Equal stretch on every column, so the cells share the width evenly whatever their label
    // lengths.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    for (int i = 0; i < keys.size(); ++i) {
        const QString& key = keys[i];
        BoundText* value = m_ctx.state.profile_vars.value(key);
        auto* cell = new QWidget(container);
        auto* cell_layout = new QVBoxLayout(cell);
        cell_layout->setContentsMargins(8, 8, 8, 8);
        cell_layout->setSpacing(3);
        // The label text comes from PROFILE_FIELD_LABELS through json_to_text when that table has
        // the key; otherwise the raw key, such as "site_url", is shown.
        const auto label_it = PROFILE_FIELD_LABELS.find(ss(key));
        const QString label_text =
            label_it == PROFILE_FIELD_LABELS.end() ? key : qs(json_to_text(*label_it));
        auto* label = new QLabel(label_text, cell);
        cell_layout->addWidget(label);

        if (MULTI_LINE_KEYS.contains(key)) {
            auto* box = ui::text_box(cell, label_text, value->get());
            box->setObjectName(key);
            box->setFixedHeight(84);
            // Every edit, not only key releases: paste and cut from the menu
            // release no key.
            connect(box, &QPlainTextEdit::textChanged, value,
                    [box, value] { value->set(box->toPlainText().trimmed()); });
            connect(value, &BoundText::changed, box, [box](const QString& v) {
                // The box is rewritten only when its trimmed text differs. An edit that started in
                // the box comes back here trimmed and equal, so setPlainText does not run, and so
                // it does not reset the cursor or remove the whitespace the user is still typing.
                if (box->toPlainText().trimmed() != v) box->setPlainText(v);
            });
            ui::name_field(box, label);
            cell_layout->addWidget(box);
        } else {
            auto* entry = ui::entry(cell, label_text, value->get());
            entry->setObjectName(key);
            // Applies to each key ending in "_url": site_url, logo_url, default_target_url and the
            // two extra link URLs. same_as_links does not match.
            if (key.endsWith("_url")) refuse_long_urls(m_ctx.messages, entry);
            if (key == "password") {
                entry->setEchoMode(QLineEdit::Password);
                entry->setStyleSheet("lineedit-password-character: 42;");  // "*"
            }
            // BoundText ignores an unchanged value, which ends the round trip.
            connect(entry, &QLineEdit::textChanged, value, &BoundText::set);
            connect(value, &BoundText::changed, entry, [entry](const QString& v) {
                // Only text that differs is written, so a change that came from this entry does
                // not call setText on it again and move the cursor.
                if (entry->text() != v) entry->setText(v);
            });
            ui::name_field(entry, label);
            cell_layout->addWidget(entry);
        }
        cell_layout->addStretch(1);
        // Row-major placement: with 3 columns, key 10 goes to row 3, column 1.
        grid->addWidget(cell, i / columns, i % columns);
    }
}

// Stacks the heading, the stats label, the site tree, the verify row (hidden at first), the
// schedule's last-check line and the grid of queue buttons.
QWidget* BacklinksTab::_build_queue_column(QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(heading(column, "Backlink Site Queue"));
    m_stats_label = new QLabel(column);
    m_stats_label->setObjectName("stats_label");
    layout->addWidget(m_stats_label);

    m_site_tree = new QTreeWidget(column);
    m_site_tree->setObjectName("site_tree");
    ui::name_field(m_site_tree, "Backlink Site Queue");
    m_site_tree->setColumnCount(4);
    m_site_tree->setHeaderLabels({"Name", "Status", "Type", "Signup/Profile URL"});
    m_site_tree->setRootIsDecorated(false);
    m_site_tree->setItemsExpandable(false);
    m_site_tree->setUniformRowHeights(true);
    m_site_tree->setAllColumnsShowFocus(true);
    // Shift and Ctrl clicks can select several rows at once.
    m_site_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Starting widths only: the user drags them, and the URL takes what is left.
    m_site_tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_site_tree->header()->setStretchLastSection(true);
    const int widths[] = {220, 120, 130, 380};
    for (int c = 0; c < 4; ++c) m_site_tree->header()->resizeSection(c, widths[c]);
    // Fourteen rows as the style draws them, measured on a probe row.
    m_site_tree->addTopLevelItem(new QTreeWidgetItem({"probe"}));
    // sizeHintForRow needs a real row, so the probe is measured and then cleared before any site
    // rows are added.
    const int row_height = m_site_tree->sizeHintForRow(0);
    m_site_tree->clear();
    // The height is the header, plus 14 rows, plus both frame edges, plus room for a horizontal
    // scroll bar. This way 14 rows stay visible even when that bar appears.
    m_site_tree->setFixedHeight(m_site_tree->header()->sizeHint().height() +
                                SITE_ROWS * row_height + 2 * m_site_tree->frameWidth() +
                                m_site_tree->horizontalScrollBar()->sizeHint().height());
    // Every selection change refreshes the details, including changes made in code; _select_row is
    // the declared way to avoid this.
    connect(m_site_tree, &QTreeWidget::itemSelectionChanged, this,
            [this] { update_site_details(); });
    // A double click edits the site through the same path as the Edit Site button.
    connect(m_site_tree, &QTreeWidget::itemDoubleClicked, this, [this] { open_site_dialog(); });
    layout->addWidget(m_site_tree);

    m_verify_row = new QWidget(column);
    m_verify_row->setObjectName("verify_progress_row");
    auto* verify_layout = new QHBoxLayout(m_verify_row);
    verify_layout->setContentsMargins(0, 0, 0, 0);
    m_verify_bar = new QProgressBar(m_verify_row);
    m_verify_bar->setObjectName("verify_progress_bar");
    m_verify_bar->setTextVisible(false);
    m_verify_label = new QLabel(m_verify_row);
    m_verify_label->setObjectName("verify_progress_label");
    ui::name_field(m_verify_bar, "Verification progress");
    verify_layout->addWidget(m_verify_bar, 1);
    verify_layout->addWidget(m_verify_label);
    // Not among the column's buttons: it is shown only while a pass runs.
    verify_layout->addWidget(
        ui::action_button(m_verify_row, "Stop", this, [this] { m_processing->stop_verify_all(); }));
    m_verify_row->hide();
    layout->addWidget(m_verify_row);
    // m_schedule must be non-null here, because the line is built now and not on a click.
    layout->addWidget(m_schedule->build_last_check_line(column));

    // Eleven buttons do not fit beside the details column in one row.
    auto* grid = new QGridLayout();
    grid->setSpacing(6);
    // Eleven buttons placed row-major three per row, which gives four rows; the last row holds
    // only Export History (row 3, column 0) and Export JSON (row 3, column 1).
    QPushButton* row_buttons[] = {
        _button(column, "Add Site", [this] { open_new_site_dialog(); }),
        _button(column, "Bulk Add (50+)", [this] { m_files->bulk_add_sites_dialog(); }),
        _button(column, "Edit Site", [this] { open_site_dialog(); }),
        _button(column, "Delete Site", [this] { delete_selected_site(); }),
        _button(column, "Duplicate", [this] { duplicate_selected_site(); }),
        _button(column, "Load Starter Directories", [this] { load_top_directories(); }),
        _button(column, "Import Sites", [this] { m_files->import_sites(); }),
        _button(column, "Save Sites", [this] { persist_sites(true); }),
        _button(column, "Export CSV", [this] { m_files->export_sites(); }),
        _button(column, "Export History",
                [this] { m_files->export_history(*m_processing->history); }),
        _button(column, "Export JSON", [this] { m_files->export_sites_json(); }),
    };
    for (int i = 0; i < int(std::size(row_buttons)); ++i)
        grid->addWidget(row_buttons[i], i / 3, i % 3);
    layout->addLayout(grid);
    layout->addStretch(1);
    return column;
}

// The side column has a fixed width of 460 pixels and stretch 0, so any width the window gains
// goes to the queue column.
QWidget* BacklinksTab::_build_side_column(QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setFixedWidth(460);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(heading(column, "Selected Site Details"));
    m_site_details = new QPlainTextEdit(column);
    m_site_details->setObjectName("site_details");
    ui::name_field(m_site_details, "Selected Site Details");
    m_site_details->setFixedHeight(380);  // room for the last checks
    m_site_details->setReadOnly(true);
    layout->addWidget(m_site_details);

    auto* browser_row = new QHBoxLayout();
    m_browser_menu = new QComboBox(column);
    browser_row->addWidget(ui::field_label(column, "Browser", m_browser_menu));
    m_browser_menu->setObjectName("browser_menu");
    m_browser_menu->addItems({"Default", "Chrome", "Edge", "Firefox"});
    m_browser_menu->setFixedWidth(140);
    // On a non-editable combo box, a stored choice that is none of the four items matches nothing,
    // so the menu stays on "Default" and the state is left unchanged.
    m_browser_menu->setCurrentText(m_ctx.state.browser_choice->get());
    // setCurrentText from the state also emits currentTextChanged, but BoundText::set ignores an
    // unchanged value, so the loop stops there.
    connect(m_browser_menu, &QComboBox::currentTextChanged, m_ctx.state.browser_choice,
            &BoundText::set);
    connect(m_ctx.state.browser_choice, &BoundText::changed, m_browser_menu,
            [this](const QString& v) {
                if (m_browser_menu->currentText() != v) m_browser_menu->setCurrentText(v);
            });
    browser_row->addWidget(m_browser_menu);
    browser_row->addStretch(1);
    layout->addLayout(browser_row);
    layout->addWidget(build_verify_in_browser_box(column, m_ctx.state, m_ctx.save_config));
    layout->addWidget(m_schedule->build_setting(column));

    // Each run button goes through _button, so it can be found in m_buttons by its label.
    layout->addWidget(
        _button(column, "Open Site Only", [this] { open_selected_site_in_browser(); }));
    layout->addWidget(
        _button(column, "Process Selected", [this] { m_processing->process_selected_site(); }));
    layout->addWidget(
        _button(column, "Process Next Queued", [this] { m_processing->process_next_site(); }));
    layout->addWidget(
        _button(column, "Verify Selected", [this] { m_processing->verify_selected_site(); }));
    layout->addWidget(_button(column, "Verify All", [this] { m_processing->verify_all_sites(); }));
    layout->addWidget(_button(column, "Overview", [this] { open_overview(); }));
    layout->addWidget(_button(column, "Mark Verified", [this] { mark_selected_verified(); }));
    layout->addWidget(_button(column, "Skip Selected", [this] { skip_selected_site(); }));

    layout->addWidget(heading(column, "Automation Log"));
    m_profile_log = new QPlainTextEdit(column);
    m_profile_log->setObjectName("profile_log");
    ui::name_field(m_profile_log, "Automation Log");
    m_profile_log->setReadOnly(true);
    // Read-only but still selectable with mouse and keyboard, so log lines can be copied.
    m_profile_log->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    // Its own colours: themes leave the log alone.
    m_profile_log->setStyleSheet(
        "QPlainTextEdit { background: #1e1e1e; color: #c7ffd1; border: 1px solid #333; }");
    QPalette pal = m_profile_log->palette();
    pal.setColor(QPalette::Text, QColor("#c7ffd1"));
    pal.setColor(QPalette::Base, QColor("#1e1e1e"));
    m_profile_log->setPalette(pal);
    // Eighteen lines of the log's font plus both frame edges plus 8 pixels. For example, a
    // 16-pixel line spacing and a 1-pixel frame give 288 + 2 + 8 = 298.
    m_profile_log->setMinimumHeight(LOG_LINES * m_profile_log->fontMetrics().lineSpacing() +
                                    2 * m_profile_log->frameWidth() + 8);
    // Stretch 1 gives the log whatever height is left in the column.
    layout->addWidget(m_profile_log, 1);
    return column;
}

// Passes the schedule text straight to the CheckScheduleRow and returns its output unchanged.
CommandOutput BacklinksTab::set_check_schedule(const QString& text) {
    return m_schedule->apply(text);
}

}  // namespace quorvik
