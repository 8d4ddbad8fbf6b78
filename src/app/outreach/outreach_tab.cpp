/*
 * Builds the outreach tab: a fixed-width scrollable column of inputs on the left and the drafted
 * e-mail on the right. The inputs are BoundText values loaded from the "outreach" config section
 * and bound both ways to the widgets. The target site is held two ways: `m_target`, a weak pointer
 * to the chosen site record, and its real name in "selected_site_name". `_target_position`
 * resolves the pointer first and the name second. Menu entries are labels from
 * `outreach_site_labels`, and `m_menu_positions` maps each entry back to a queue position. The
 * menu shows real sites only after `refresh_outreach_sites` has run, and every read of the shared
 * site queue holds `records_mutex`.
 */
#include "app/outreach/outreach_tab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "app/shell/messages.h"
#include "app/shell/tab_widgets.h"
#include "generators/outreach.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// Keys of the "outreach" config section, in the order they are loaded and saved; each one gets
// exactly one BoundText in `outreach_vars`, and `_build_inputs` looks them up by these names.
const char* const OUTREACH_KEYS[] = {"outreach_type",  "selected_site_name", "recipient_name",
                                     "recipient_role", "target_page_url",    "broken_link_url",
                                     "angle",          "call_to_action"};
// The entries under the two menus, with their labels.
const std::pair<const char*, const char*> ENTRY_FIELDS[] = {
    {"recipient_name", "Recipient Name"},
    {"recipient_role", "Recipient Role"},
    {"target_page_url", "Target Page URL"},
    {"broken_link_url", "Broken Link URL"},
    {"angle", "Custom Angle"},
    {"call_to_action", "Call To Action"},
};

constexpr int INPUT_COLUMN_WIDTH = 520;

}  // namespace

// A missing section, a non-object section or a missing key gives empty text; only outreach_type
// falls back, so {"outreach_type": ""} becomes "Guest Post" while an absent "angle" stays "".
OutreachTab::OutreachTab(TabContext ctx, QWidget* page) : QObject(page), m_ctx(std::move(ctx)) {
    const Json outreach = m_ctx.state.app_config.value("outreach", Json::object());
    for (const char* key : OUTREACH_KEYS) {
        QString value;
        if (outreach.is_object() && outreach.contains(key)) value = qs(json_to_text(outreach[key]));
        if (std::string(key) == "outreach_type" && value.isEmpty()) value = "Guest Post";
        // The BoundText objects are children of this tab, so Qt deletes them with it.
        outreach_vars.insert(key, new BoundText(value, this));
    }
    // This runs after the loop because `_build_inputs` calls `value(key)->get()`, and QMap::value
    // returns a null pointer for a key not yet inserted.
    _build_outreach_tab(page);
}

// ------------------------------------------------------------------ layout

QPushButton* OutreachTab::_button(QWidget* parent, const QString& label,
                                  std::function<void()> action) {
    // Every action button in the column gets the same minimum height.
    QPushButton* b = ui::action_button(parent, label, this, std::move(action));
    b->setMinimumHeight(WIDE_BUTTON_HEIGHT);
    return b;
}

void OutreachTab::_build_outreach_tab(QWidget* page) {
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    // A short window still reaches every input.
    QScrollArea* scroll = input_column(page, INPUT_COLUMN_WIDTH, "outreach_inputs_scroll");
    // The inputs widget is created with the scroll area as its parent and then installed as that
    // area's content.
    set_input_column_content(scroll, _build_inputs(scroll));
    layout->addWidget(scroll);

    auto* area = new QWidget(page);
    auto* area_layout = new QVBoxLayout(area);
    area_layout->setContentsMargins(0, 0, 0, 0);
    area_layout->setSpacing(6);
    area_layout->addWidget(tab_heading(area, "Generated Outreach Email"));
    // Kept as a member: `generate_outreach_email` writes it and `copy_outreach_email` reads it
    // back.
    m_outreach_output = output_area(area, "Generated Outreach Email", "#ffe3aa");
    m_outreach_output->setObjectName("outreach_output");
    area_layout->addWidget(m_outreach_output, 1);
    // Only this side gets stretch, so the output grows with the window and the input column keeps
    // its fixed width.
    layout->addWidget(area, 1);
}

QWidget* OutreachTab::_build_inputs(QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setObjectName("outreach_inputs");
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 10, 0);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout();
    header->addWidget(tab_heading(column, "Outreach Draft Inputs"));
    header->addWidget(tab_help_button(column, "Outreach Emails"));
    header->addStretch(1);
    layout->addLayout(header);
    layout->addSpacing(6);

    QComboBox* type_menu = ui::option_menu(column, "Outreach Type", outreach::OUTREACH_TYPES);
    type_menu->setObjectName("outreach_type");
    layout->addWidget(ui::field_label(column, "Outreach Type", type_menu));
    // The type menu is not stored; `bind_option_menu` keeps it in step with outreach_type.
    bind_option_menu(type_menu, outreach_vars.value("outreach_type"));
    layout->addWidget(type_menu);

    // Starts with just the placeholder entry; `refresh_outreach_sites` later replaces it with real
    // labels and sets `m_menu_built`.
    m_site_menu = ui::option_menu(column, "Target Site", {outreach::NO_SITES_LOADED});
    m_site_menu->setObjectName("selected_site_name");
    layout->addSpacing(4);
    layout->addWidget(ui::field_label(column, "Target Site", m_site_menu));
    // Entries are labels, "{name} (k)" for a later site of a repeated name;
    // the stored value is the site's own name.
    show_menu_value(m_site_menu, outreach_vars.value("selected_site_name")->get());
    // QComboBox::activated fires only on a user pick. The entry index goes through
    // `m_menu_positions` because sites with empty labels are left out of the menu. Picking the
    // placeholder, which has no mapped position, leaves the target as it was but still redisplays
    // it.
    connect(m_site_menu, &QComboBox::activated, this, [this](int entry) {
        if (entry >= 0 && entry < m_menu_positions.size()) _take_target(m_menu_positions[entry]);
        _show_target();
    });
    // `_take_target` raises `m_setting_target` while it stores a name, so its own update is
    // skipped here; any other set makes the first site of that name the target.
    connect(outreach_vars.value("selected_site_name"), &BoundText::changed, this,
            [this](const QString& name) {
                if (!m_setting_target) _on_target_name_set(name);
            });
    layout->addWidget(m_site_menu);

    // Each of the six text entries is bound both ways to its BoundText.
    for (const auto& [key, label] : ENTRY_FIELDS) {
        BoundText* value = outreach_vars.value(key);
        QLineEdit* entry = ui::entry(column, label, value->get());
        entry->setObjectName(key);
        // BoundText ignores an unchanged value, which ends the round trip.
        connect(entry, &QLineEdit::textChanged, value, &BoundText::set);
        // The text is compared first, so the update coming back from the entry's own typing does
        // not reset the text or move the cursor.
        connect(value, &BoundText::changed, entry, [entry](const QString& v) {
            if (entry->text() != v) entry->setText(v);
        });
        layout->addSpacing(4);
        layout->addWidget(ui::field_label(column, label, entry));
        layout->addWidget(entry);
    }

    layout->addSpacing(8);
    layout->addWidget(
        _button(column, "Draft Outreach Email", [this] { generate_outreach_email(); }));
    layout->addWidget(
        _button(column, "Use Selected Site", [this] { use_selected_site_for_outreach(); }));
    layout->addWidget(_button(column, "Copy Email", [this] { copy_outreach_email(); }));
    layout->addStretch(1);
    return column;
}

// ------------------------------------------------------------ target site

QStringList OutreachTab::_site_names() const {
    QStringList names;
    // The names are copied under the lock, so callers can compare and loop over them after it is
    // released.
    std::lock_guard lock(m_ctx.state.records_mutex);
    names.reserve(qsizetype(m_ctx.state.sites.size()));
    for (const auto& site : m_ctx.state.sites) names << qs(site->name);
    return names;
}

bool OutreachTab::_refresh_site_labels() {
    QStringList names = _site_names();
    // The first call always rebuilds; after that the labels are made again only when the list of
    // names differs.
    if (m_menu_built && names == m_site_names) return false;
    m_site_names = std::move(names);
    // Labels run parallel to `m_site_names`; an empty label keeps a site out of the menu.
    m_site_labels = outreach::outreach_site_labels(m_site_names);
    return true;
}

void OutreachTab::refresh_outreach_sites() {
    const bool changed = _refresh_site_labels();
    if (changed) {
        m_menu_positions.clear();
        QStringList choices;
        // For example, labels ["A", "", "B"] give choices ["A", "B"] and positions [0, 2], so menu
        // entry 1 means queue position 2.
        for (int i = 0; i < m_site_labels.size(); ++i) {
            if (m_site_labels[i].isEmpty()) continue;
            choices.append(m_site_labels[i]);
            m_menu_positions.append(i);
        }
        // With no usable labels the placeholder returns and `m_menu_positions` stays empty.
        if (choices.isEmpty()) choices.append(outreach::NO_SITES_LOADED);
        // Signals are blocked so that clearing and refilling the combo does not emit index-change
        // signals midway through the rebuild.
        const QSignalBlocker block(m_site_menu);
        m_site_menu->clear();
        m_site_menu->addItems(choices);
        m_menu_built = true;
    }
    // The chosen site while it is in the queue; else the first site of the
    // stored name; else the site selected in the queue; else the first one.
    std::optional<int> position = _target_position();
    const int selected = m_ctx.state.selected_site_index;
    // The queue's selection is used only if it indexes a current label and that label is
    // non-empty, i.e. a site that is in the menu.
    if (!position && selected >= 0 && selected < m_site_labels.size() &&
        !m_site_labels[selected].isEmpty())
        position = selected;
    if (!position && !m_menu_positions.isEmpty()) position = m_menu_positions.front();
    // A -1 here, from an empty queue, makes `_take_target` clear the target and store the
    // placeholder name.
    _take_target(position.value_or(-1));
    _show_target();
}

void OutreachTab::set_target_site(int position) {
    // The labels are rebuilt first if the queue's names changed, so that `position` indexes the
    // current labels.
    if (!m_menu_built || _site_names() != m_site_names) refresh_outreach_sites();
    // An out-of-range position is ignored and the current target is kept.
    if (position < 0 || position >= m_site_labels.size()) return;
    _take_target(position);
    _show_target();
}

void OutreachTab::_take_target(int position) {
    QString name = outreach::NO_SITES_LOADED;
    std::shared_ptr<BacklinkSite> site;
    {
        // Only the read is locked; the lock is released before `set()` emits `changed`.
        std::lock_guard lock(m_ctx.state.records_mutex);
        if (position >= 0 && position < int(m_ctx.state.sites.size())) {
            site = m_ctx.state.sites[size_t(position)];
            name = qs(site->name);
        }
    }
    // A site with an empty name is not kept as the target, although its empty name is still
    // stored.
    m_target = name.isEmpty() ? nullptr : site;
    // Without this flag the `changed` handler would reset the target to the first site of the
    // name, losing a pick of a later site with a repeated name.
    m_setting_target = true;
    outreach_vars.value("selected_site_name")->set(name);
    m_setting_target = false;
}

void OutreachTab::_on_target_name_set(const QString& name) {
    // Cleared first, so a name with no match leaves no target.
    m_target.reset();
    if (const auto position = _first_site_named(name)) {
        std::lock_guard lock(m_ctx.state.records_mutex);
        // The queue may have shrunk between `_site_names` and this lock, so the position is
        // checked again.
        if (*position < int(m_ctx.state.sites.size()))
            m_target = m_ctx.state.sites[size_t(*position)];
    }
    _show_target();
}

std::optional<int> OutreachTab::_target_position() const {
    // `lock()` is empty once the record is gone. A target that is still in the queue with a
    // non-empty name wins, at its current position even if the queue moved; otherwise the stored
    // name decides.
    if (const auto site = m_target.lock()) {
        std::lock_guard lock(m_ctx.state.records_mutex);
        const auto& sites = m_ctx.state.sites;
        const auto it = std::find(sites.begin(), sites.end(), site);
        if (it != sites.end() && !site->name.empty()) return int(it - sites.begin());
    }
    return _first_site_named(outreach_vars.value("selected_site_name")->get());
}

std::optional<int> OutreachTab::_first_site_named(const QString& name) const {
    // An exact match after trimming comes first, so the name "  Foo " finds site "Foo"; other
    // forms are left to `outreach_site_index`.
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) return std::nullopt;
    const QStringList names = _site_names();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].trimmed() == wanted) return i;
    }
    return outreach::outreach_site_index(names, wanted);
}

void OutreachTab::_show_target() {
    const std::optional<int> position = _target_position();
    // The labels can lag behind the queue, so the position is also checked against them.
    if (position && *position < m_site_labels.size()) {
        show_menu_value(m_site_menu, m_site_labels[*position]);
    } else {
        // Without a resolvable site the stored text itself is shown, for example the placeholder.
        show_menu_value(m_site_menu, outreach_vars.value("selected_site_name")->get());
    }
}

// -------------------------------------------------------------- operations

void OutreachTab::use_selected_site_for_outreach() {
    // `selected_site` is set from outside; while it is empty the position is -1 and the popup
    // below is shown.
    const int position = selected_site ? selected_site().value_or(-1) : -1;
    std::optional<BacklinkSite> site;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        if (position >= 0 && position < int(m_ctx.state.sites.size())) {
            // The record is copied under the lock, so its fields are read later without holding
            // it.
            site = *m_ctx.state.sites[position];
        }
    }
    if (!site) {
        m_ctx.messages._silent_popup("Select Site", "Select a site first from the backlinks tab.");
        return;
    }
    set_target_site(position);
    // Prefers the profile URL and falls back to the signup URL; if both are empty the field is
    // cleared.
    const std::string& page = site->profile_url.empty() ? site->signup_url : site->profile_url;
    outreach_vars.value("target_page_url")->set(qs(page));
    m_ctx.save_config();
}

void OutreachTab::generate_outreach_email() {
    std::optional<BacklinkSite> site;
    {
        // `_target_position` takes the records lock itself, so it is called before this
        // lock_guard.
        const std::optional<int> index = _target_position();
        std::lock_guard lock(m_ctx.state.records_mutex);
        // The queue may have changed between the two looks; a gone site is no match.
        if (index && *index < int(m_ctx.state.sites.size())) site = *m_ctx.state.sites[*index];
    }
    if (!site) {
        m_ctx.messages._silent_popup("Missing Site", "Choose a target site first.");
        return;
    }
    // The type and every input are passed trimmed, along with a copy of the profile and of the
    // site.
    const outreach::OutreachEmail email = outreach::generate_outreach_email(
        m_ctx.state._profile_snapshot(), *site,
        outreach_vars.value("outreach_type")->get().trimmed(), _outreach_snapshot());
    m_outreach_output->setPlainText(
        QString("SUBJECT\n%1\n\nBODY\n%2").arg(email.subject, email.body));
    m_ctx.save_config();
}

void OutreachTab::copy_outreach_email() {
    // Output that is only whitespace counts as nothing to copy.
    const QString text = m_outreach_output->toPlainText().trimmed();
    if (text.isEmpty()) {
        m_ctx.messages._silent_popup("Nothing to Copy", "Generate an outreach email first.");
        return;
    }
    put_on_clipboard(text);
    m_ctx.messages._silent_popup("Copied", "Outreach email copied to clipboard.");
}

Json OutreachTab::_outreach_snapshot() const {
    Json snap = Json::object();
    // Every value is saved trimmed; selected_site_name holds the site's real name, not its menu
    // label.
    for (const char* key : OUTREACH_KEYS) snap[key] = ss(outreach_vars.value(key)->get().trimmed());
    return snap;
}

}  // namespace quorvik
