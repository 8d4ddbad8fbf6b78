/*
 * Edits one backlink site in a dialog that deletes itself when closed. Each text field is an entry
 * built from TEXT_ROWS and bound to a BacklinkSite member through text_field(); menus cover
 * platform and status, plus a verified box and notes. record() reads the widgets back into a new
 * BacklinkSite and carries over the original's last-processed fields. _save() refuses a site
 * through m_refuse when it has no name or neither URL. Otherwise it hands the site to m_on_save
 * and closes.
 */
#include "app/backlinks/site_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/json_text.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// A form row: the label shown and the field name, which is both the entry's object name and its
// key in text_field().
struct Row {
    const char* label;
    const char* field;
};

// Each field name here must also be a key in text_field(), because record() and the constructor
// use its result without a null check.
const Row TEXT_ROWS[] = {
    {"Site Name", "name"},
    {"Signup or Listing URL", "signup_url"},
    {"Profile URL", "profile_url"},
    {"Anchor Text", "anchor_text"},
    {"Target URL", "target_url"},
    {"Extra Link 1 Label", "extra_link_1_label"},
    {"Extra Link 1 Anchor", "extra_link_1_anchor"},
    {"Extra Link 1 URL", "extra_link_1_url"},
    {"Extra Link 2 Label", "extra_link_2_label"},
    {"Extra Link 2 Anchor", "extra_link_2_anchor"},
    {"Extra Link 2 URL", "extra_link_2_url"},
    {"Backlink URL", "backlink_url"},
    {"Tags", "tags"},
    {"Username Override", "username"},
    {"Email Override", "email"},
};

// The text fields of a site by name, for reading and writing the entries.
std::string* text_field(BacklinkSite& s, const std::string& name) {
    // Member pointers let one loop read or write any named field; a linear search over fifteen
    // names is enough.
    static const std::vector<std::pair<const char*, std::string BacklinkSite::*>> fields = {
        {"name", &BacklinkSite::name},
        {"signup_url", &BacklinkSite::signup_url},
        {"profile_url", &BacklinkSite::profile_url},
        {"anchor_text", &BacklinkSite::anchor_text},
        {"target_url", &BacklinkSite::target_url},
        {"extra_link_1_label", &BacklinkSite::extra_link_1_label},
        {"extra_link_1_anchor", &BacklinkSite::extra_link_1_anchor},
        {"extra_link_1_url", &BacklinkSite::extra_link_1_url},
        {"extra_link_2_label", &BacklinkSite::extra_link_2_label},
        {"extra_link_2_anchor", &BacklinkSite::extra_link_2_anchor},
        {"extra_link_2_url", &BacklinkSite::extra_link_2_url},
        {"backlink_url", &BacklinkSite::backlink_url},
        {"tags", &BacklinkSite::tags},
        {"username", &BacklinkSite::username},
        {"email", &BacklinkSite::email},
    };
    for (const auto& [key, member] : fields) {
        if (name == key) return &(s.*member);
    }
    // Unknown names give null.
    return nullptr;
}

// An option menu that also shows a current value outside its choices, so
// opening and saving a site never changes that value by itself.
QComboBox* option_menu(QWidget* parent, const QString& name,
                       const std::vector<std::string>& options, const std::string& value) {
    auto* menu = ui::option_menu(parent, name, {});
    for (const auto& o : options) menu->addItem(qs(o));
    // A value that is not among the options is added as an item. A stored status that is no longer
    // offered therefore stays selected, instead of being saved as the first option.
    if (menu->findText(qs(value)) < 0) menu->addItem(qs(value));
    menu->setCurrentIndex(menu->findText(qs(value)));
    menu->setMinimumWidth(220);
    return menu;
}

QLabel* form_label(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace

SiteDialog::SiteDialog(QWidget* parent, const BacklinkSite& site, bool is_new, Refuse refuse,
                       Save on_save)
    : QDialog(parent),
      m_original(site),
      m_refuse(std::move(refuse)),
      m_on_save(std::move(on_save)) {
    setObjectName("site_dialog");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(is_new ? "Add Site" : "Edit Site");
    resize(760, 760);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    auto* heading = new QLabel("Site Settings", this);
    QFont hf = heading->font();
    hf.setPointSize(18);
    hf.setBold(true);
    heading->setFont(hf);
    outer->addWidget(heading);

    auto* form = new QGridLayout();
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(4);
    form->setColumnStretch(1, 1);
    int row = 0;
    // A copy, because text_field needs a non-const site.
    BacklinkSite values = site;
    for (const Row& r : TEXT_ROWS) {
        auto* entry = ui::entry(this, r.label, qs(*text_field(values, r.field)));
        entry->setObjectName(r.field);
        entry->setMaximumWidth(500);
        // Only fields whose names end in "_url" get the length check. An over-long URL is reported
        // through m_refuse with the shared title and message.
        if (QLatin1String(r.field).endsWith(QLatin1String("_url")))
            ui::refuse_long_urls(entry,
                                 [this] { m_refuse(ui::URL_TOO_LONG_TITLE, ui::URL_TOO_LONG); });
        // Kept by field name, which record() uses to write each entry back to its member.
        m_entries.insert(r.field, entry);
        auto* label = form_label(this, r.label);
        ui::name_field(entry, label);
        form->addWidget(label, row, 0);
        form->addWidget(entry, row, 1);
        ++row;
    }
    m_platform_menu = option_menu(this, "Platform Type", PLATFORM_OPTIONS, site.platform_type);
    m_platform_menu->setObjectName("platform_type");
    auto* platform_label = form_label(this, "Platform Type");
    ui::name_field(m_platform_menu, platform_label);
    form->addWidget(platform_label, row, 0);
    form->addWidget(m_platform_menu, row++, 1, Qt::AlignLeft);
    m_status_menu = option_menu(this, "Status", STATUS_OPTIONS, site.status);
    m_status_menu->setObjectName("status");
    auto* status_label = form_label(this, "Status");
    ui::name_field(m_status_menu, status_label);
    form->addWidget(status_label, row, 0);
    form->addWidget(m_status_menu, row++, 1, Qt::AlignLeft);
    m_verified_box = new QCheckBox("Backlink Verified", this);
    m_verified_box->setObjectName("backlink_verified");
    m_verified_box->setChecked(site.backlink_verified);
    form->addWidget(m_verified_box, row++, 1);
    auto* notes_label = form_label(this, "Notes");
    notes_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notes_box = ui::text_box(this, "Notes", qs(site.notes));
    m_notes_box->setObjectName("notes");
    m_notes_box->setMinimumHeight(160);
    ui::name_field(m_notes_box, notes_label);
    form->addWidget(notes_label, row, 0, Qt::AlignTop);
    form->addWidget(m_notes_box, row, 1);
    // The notes row takes any spare height.
    form->setRowStretch(row, 1);
    outer->addLayout(form, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* save_button = new QPushButton("Save Site", this);
    // Enter in an entry saves; Escape closes without saving.
    save_button->setDefault(true);
    buttons->addWidget(save_button);
    outer->addLayout(buttons);
    connect(save_button, &QPushButton::clicked, this, &SiteDialog::_save);
}

BacklinkSite SiteDialog::record() const {
    BacklinkSite out;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        *text_field(out, ss(it.key())) = ss(it.value()->text().trimmed());
    }
    out.platform_type = ss(m_platform_menu->currentText().trimmed());
    out.status = ss(m_status_menu->currentText().trimmed());
    out.backlink_verified = m_verified_box->isChecked();
    out.notes = ss(m_notes_box->toPlainText().trimmed());
    // Not editable here: they tell what last happened to the site.
    out.last_processed = m_original.last_processed;
    out.last_result = m_original.last_result;
    return out;
}

void SiteDialog::_save() {
    const BacklinkSite site = record();
    // Checked on the trimmed record, so a name made only of spaces counts as missing.
    if (site.name.empty()) {
        m_refuse("Missing Name", "Enter a site name.");
        return;
    }
    // Either of the two URLs is enough.
    if (site.signup_url.empty() && site.profile_url.empty()) {
        m_refuse("Missing URL", "Enter at least one site URL.");
        return;
    }
    // Closes only after the callback has taken the site; because of WA_DeleteOnClose, the dialog
    // is then deleted.
    m_on_save(site);
    close();
}

}  // namespace quorvik
