/*
 * Builds the "Website and Brand Setup" dialog: a scrolling column of brand entry fields,
 * description and bio boxes, optional address fields, a paste box, and a menu over the host's
 * saved website profiles. All data goes through BrandSetupHost. The fields start from its profile
 * snapshot. Library Save and Delete change its website_profiles array and save the config at once.
 * "Save Website Setup" hands dialog_snapshot() to the host and closes. Pasted keys that have no
 * field are kept in overrides, which dialog_snapshot lays on top and which loading a library
 * profile clears.
 */
#include "app/backlinks/brand_setup_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/backlinks/brand_operations.h"
#include "app/shell/messages.h"
#include "core/brand_setup.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// A shown label and the profile key it edits.
struct Field {
    const char* label;
    const char* key;
};

// Each key also becomes the entry's object name and its key in m_entries; keys ending in "_url"
// get the long URL guard.
const Field ENTRY_FIELDS[] = {
    {"Brand Name", "site_name"},
    {"Website URL", "site_url"},
    {"Support Email", "support_email"},
    {"Founder Name", "founder_name"},
    {"Founding Year", "founding_year"},
    {"Logo URL", "logo_url"},
    {"Default Anchor Text", "default_anchor_text"},
    {"Default Target URL", "default_target_url"},
};

// The paste box's initial text, in the key: value form the parser accepts; nothing from it is
// applied until "Apply Pasted Data" is pressed.
const char* const PASTE_SAMPLE =
    "site_name: Your Brand\n"
    "site_url: https://www.your-website.example\n"
    "support_email: support@your-website.example\n"
    "founder_name: Your Name\n"
    "founding_year: 2024\n"
    "logo_url: https://www.your-website.example/logo.png\n"
    "company_description: What your business does\n"
    "bio_template: Founder of [YourSite]. Learn more at [PrimaryLink]\n"
    "# Optional business address: street_address, city, region, postal_code, country\n";

// Gives an empty string when the key is absent; values that are not strings are turned into text
// by json_to_text.
QString text_at(const Json& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? QString() : qs(json_to_text(*it));
}

// Wraps ui::text_box, adding an object name and a fixed height.
QPlainTextEdit* text_box(QWidget* parent, const char* name, const QString& label, int height,
                         const QString& text) {
    auto* box = ui::text_box(parent, label, text);
    box->setObjectName(name);
    box->setFixedHeight(height);
    return box;
}

}  // namespace

BrandSetupDialog::BrandSetupDialog(BrandSetupHost& ops, QWidget* parent)
    : QDialog(parent), m_ops(ops) {
    setObjectName("brand_setup_dialog");
    // The dialog frees itself on close, which nulls the host's QPointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Website and Brand Setup");
    resize(720, 620);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);

    auto* heading = new QLabel("Website and Brand Setup", content);
    QFont hf = heading->font();
    hf.setPointSize(18);
    hf.setBold(true);
    heading->setFont(hf);
    layout->addWidget(heading);
    auto* hint = new QLabel(
        "Save your brand, website, and supporting details here. The app uses these defaults "
        "across backlinks, SEO, outreach, and profile creation.",
        content);
    hint->setWordWrap(true);
    hint->setMaximumWidth(640);
    hint->setStyleSheet("color: #aaaaaa;");
    layout->addWidget(hint);

    // The menu may shrink, so long profile labels never widen the dialog.
    m_library_menu = ui::option_menu(content, "Saved Website Profiles", {});
    m_library_menu->setObjectName("library_menu");
    m_library_menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_library_menu->setMinimumContentsLength(16);
    m_library_menu->setMaximumWidth(350);
    m_library_menu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(ui::field_label(
        content,
        QString("Saved Website Profiles (max %1)").arg(BrandSetupHost::MAX_WEBSITE_PROFILES),
        m_library_menu));
    auto* library_row = new QHBoxLayout();
    library_row->addWidget(m_library_menu, 1);
    // Each button runs its member function through _button.
    QPushButton* load = _button(content, "Load", &BrandSetupDialog::load_profile);
    QPushButton* save = _button(content, "Save", &BrandSetupDialog::save_profile);
    QPushButton* remove = _button(content, "Delete", &BrandSetupDialog::delete_profile);
    for (QPushButton* b : {load, save, remove}) {
        b->setFixedWidth(70);
        library_row->addWidget(b);
    }
    remove->setStyleSheet(
        "QPushButton { background: #8b2d2d; color: white; border: none; border-radius: 6px; }"
        "QPushButton:hover { background: #a13636; }");
    layout->addLayout(library_row);

    // Fields are filled once, from the host's snapshot at construction; later brand changes do not
    // reach an open dialog.
    const Json brand = m_ops._profile_snapshot();
    for (const Field& f : ENTRY_FIELDS) {
        auto* entry = ui::entry(content, f.label, text_at(brand, f.key));
        entry->setObjectName(f.key);
        entry->setMinimumWidth(0);
        // Matches site_url, logo_url and default_target_url; the address entries never get this
        // guard.
        if (QLatin1String(f.key).endsWith(QLatin1String("_url")))
            refuse_long_urls(m_ops.messages(), entry);
        // m_entries is what dialog_snapshot and load_profile walk, so every single-line field must
        // be inserted here.
        m_entries.insert(f.key, entry);
        layout->addWidget(ui::field_label(content, f.label, entry));
        layout->addWidget(entry);
    }
    m_description_box = text_box(content, "company_description", "Brand Description", 110,
                                 text_at(brand, "company_description"));
    layout->addWidget(ui::field_label(content, "Brand Description", m_description_box));
    layout->addWidget(m_description_box);
    m_bio_box =
        text_box(content, "bio_template", "Bio Template", 90, text_at(brand, "bio_template"));
    layout->addWidget(ui::field_label(content, "Bio Template", m_bio_box));
    layout->addWidget(m_bio_box);

    // Listings that ask for an address get it; without one their address
    // boxes stay empty.
    auto* address_heading = new QLabel("Business Address (optional)", content);
    address_heading->setObjectName("address_heading");
    QFont af = address_heading->font();
    af.setBold(true);
    af.setPointSize(af.pointSize() + 2);
    address_heading->setFont(af);
    layout->addSpacing(6);
    layout->addWidget(address_heading);
    auto* address_hint = new QLabel(
        "Filled into directory listings that ask for an address. Leave empty to keep address "
        "boxes empty.",
        content);
    address_hint->setWordWrap(true);
    address_hint->setStyleSheet("color: #aaaaaa;");
    layout->addWidget(address_hint);
    // ADDRESS_KEYS and ADDRESS_LABELS are read with the same index, so they must stay in step.
    for (size_t i = 0; i < std::size(ADDRESS_KEYS); ++i) {
        auto* entry = ui::entry(content, ADDRESS_LABELS[i], text_at(brand, ADDRESS_KEYS[i]));
        entry->setObjectName(ADDRESS_KEYS[i]);
        entry->setMinimumWidth(0);
        m_entries.insert(ADDRESS_KEYS[i], entry);
        layout->addWidget(ui::field_label(content, ADDRESS_LABELS[i], entry));
        layout->addWidget(entry);
    }

    m_paste_box = text_box(content, "paste_box", "One Input Paste", 130, PASTE_SAMPLE);
    layout->addWidget(
        ui::field_label(content, "One Input Paste (key:value or key=value)", m_paste_box));
    layout->addWidget(m_paste_box);
    auto* apply_row = new QHBoxLayout();
    apply_row->addWidget(
        _button(content, "Apply Pasted Data", &BrandSetupDialog::apply_pasted_data));
    apply_row->addStretch(1);
    layout->addLayout(apply_row);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    // A null action gives a button with no handler; the click is connected just below.
    auto* cancel = _button(this, "Cancel", nullptr);
    cancel->setStyleSheet(
        "QPushButton { background: #555; color: white; border: none; border-radius: 6px; "
        "padding: 6px 14px; }"
        "QPushButton:hover { background: #666; }");
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    bottom->addWidget(cancel);
    auto* export_button = _button(this, "Export CSV", nullptr);
    // Exports what the dialog currently shows, overrides included, not the saved brand.
    connect(export_button, &QPushButton::clicked, this,
            [this] { m_ops.export_website_brand_csv(dialog_snapshot()); });
    bottom->addWidget(export_button);
    auto* save_setup = _button(this, "Save Website Setup", &BrandSetupDialog::save_website_setup);
    // Enter in an entry saves, as in any dialog.
    save_setup->setDefault(true);
    bottom->addWidget(save_setup);
    layout->addStretch(1);
    scroll->setWidget(content);
    // Below the scrolled fields, so Save is always in view.
    bottom->setContentsMargins(16, 8, 16, 12);
    outer->addLayout(bottom);

    // Filled only after every widget exists; no profile is preselected, so the first label shows.
    refresh_library_menu();
}

QPushButton* BrandSetupDialog::_button(QWidget* parent, const QString& label,
                                       void (BrandSetupDialog::*action)()) {
    // A null member pointer becomes an empty std::function, so ui::action_button gets no action.
    QPushButton* b =
        ui::action_button(parent, label, this,
                          action ? std::function<void()>([this, action] { (this->*action)(); })
                                 : std::function<void()>());
    return b;
}

Json BrandSetupDialog::dialog_snapshot() const {
    // Starts from the host snapshot, so brand keys the dialog does not show are carried through.
    Json snap = m_ops._profile_snapshot();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        snap[ss(it.key())] = ss(it.value()->text().trimmed());
    }
    snap["company_description"] = ss(m_description_box->toPlainText().trimmed());
    snap["bio_template"] = ss(m_bio_box->toPlainText().trimmed());
    // Applied last. overrides only holds keys with no field here, so it can replace only keys that
    // come from the host snapshot.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) snap[it.key()] = it.value();
    return snap;
}

// Example: labels "A", "B", "A" give the menu A, B. If the identity matches the third profile, "A"
// is chosen. With an empty library, only NO_PROFILES is listed.
void BrandSetupDialog::refresh_library_menu(const QString& identity) {
    const Json& library = m_ops.website_profiles();
    m_library_menu->clear();
    // Profiles that share a label are listed once; the first of them is the one acted on.
    QStringList labels;
    QString chosen;
    for (const Json& p : library) {
        const QString label = profile_label(p);
        if (!labels.contains(label)) labels.append(label);
        if (chosen.isEmpty() && !identity.isEmpty() && m_ops._profile_identity(p) == identity) {
            chosen = label;
        }
    }
    if (labels.isEmpty()) {
        m_library_menu->addItem(NO_PROFILES);
        return;
    }
    m_library_menu->addItems(labels);
    m_library_menu->setCurrentText(chosen.isEmpty() ? labels.first() : chosen);
}

// The first library entry whose label equals the shown text wins, which matches the de-duplication
// in refresh_library_menu.
int BrandSetupDialog::selected_profile() const {
    const QString current = m_library_menu->currentText();
    const Json& library = m_ops.website_profiles();
    for (size_t i = 0; i < library.size(); ++i) {
        if (profile_label(library[i]) == current) return int(i);
    }
    return -1;
}

void BrandSetupDialog::apply_pasted_data() {
    const Json parsed = m_ops._parse_website_profile_text(m_paste_box->toPlainText());
    // On an empty parse, the fields and the existing overrides stay untouched.
    if (parsed.empty()) {
        m_ops.messages()._silent_popup(
            "No Fields Parsed",
            "Use key:value or key=value lines, for example site_name: Your Brand", "warning");
        return;
    }
    // Overrides are reset, so keys from an earlier paste do not linger.
    overrides = Json::object();
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        const QString key = qs(it.key());
        const QString value = qs(json_to_text(it.value()));
        if (QLineEdit* entry = m_entries.value(key)) {
            entry->setText(value);
        } else if (key == "company_description") {
            m_description_box->setPlainText(value);
        } else if (key == "bio_template") {
            m_bio_box->setPlainText(value);
        } else {
            overrides[it.key()] = it.value();
        }
    }
    // The count covers every parsed key, including those kept only as overrides.
    m_ops.messages()._silent_popup(
        "Paste Applied", QString("Loaded %1 fields from pasted input.").arg(parsed.size()));
}

void BrandSetupDialog::load_profile() {
    const int index = selected_profile();
    if (index < 0) {
        m_ops.messages()._silent_popup("No Profile Selected",
                                       "Select a saved website profile first.", "warning");
        return;
    }
    // The profile is copied out of the library. Fields whose key the profile lacks are cleared,
    // and nothing reaches the brand until "Save Website Setup".
    const Json profile = m_ops.website_profiles()[size_t(index)];
    overrides = Json::object();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        it.value()->setText(text_at(profile, ss(it.key())));
    }
    m_description_box->setPlainText(text_at(profile, "company_description"));
    m_bio_box->setPlainText(text_at(profile, "bio_template"));
}

void BrandSetupDialog::save_profile() {
    const Json snapshot = dialog_snapshot();
    const QString identity = m_ops._profile_identity(snapshot);
    // A profile must have an identity, as the popup asks for Brand Name or Website URL.
    if (identity.isEmpty()) {
        m_ops.messages()._silent_popup("Missing Identity",
                                       "Provide at least Brand Name or Website URL before saving.",
                                       "warning");
        return;
    }
    // A false result, such as a full library, stops the save. The limit warning was already shown
    // by the host.
    if (!m_ops._upsert_website_profile(snapshot, true)) return;
    m_ops._save_config();
    // The menu is rebuilt with the saved profile's identity, so it stays selected.
    refresh_library_menu(identity);
    m_ops.messages()._silent_popup("Profile Saved", QString("Website profile saved. Stored: %1/%2")
                                                        .arg(m_ops.website_profiles().size())
                                                        .arg(BrandSetupHost::MAX_WEBSITE_PROFILES));
}

void BrandSetupDialog::delete_profile() {
    const int index = selected_profile();
    if (index < 0) {
        m_ops.messages()._silent_popup("No Profile Selected",
                                       "Select a saved website profile first.", "warning");
        return;
    }
    Json& library = m_ops.website_profiles();
    // Every profile sharing this identity is removed, not only the one shown; for example, entries
    // 0 and 2 with the same identity both go.
    const QString identity = m_ops._profile_identity(library[size_t(index)]);
    Json kept = Json::array();
    for (size_t i = 0; i < library.size(); ++i) {
        // A profile without identity matches only itself.
        const bool same =
            identity.isEmpty() ? int(i) == index : m_ops._profile_identity(library[i]) == identity;
        if (!same) kept.push_back(library[i]);
    }
    // The whole array is replaced in the host's storage, then saved.
    library = kept;
    m_ops._save_config();
    refresh_library_menu();
    m_ops.messages()._silent_popup("Profile Deleted",
                                   "Website profile removed from saved library.");
}

void BrandSetupDialog::save_website_setup() {
    // The host applies the snapshot first, then the dialog closes and deletes itself.
    m_ops._save_website_setup(dialog_snapshot());
    close();
}

}  // namespace quorvik
