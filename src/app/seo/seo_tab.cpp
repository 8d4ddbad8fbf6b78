/*
 * Builds the SEO + Schema tab and runs its actions. The constructor fills page_vars with one
 * BoundText per page key, taken from the stored "seo" config or a fall-back, before building the
 * widgets. The page type menu and the entries are bound to those values in both directions.
 * Generating reads the trimmed values and boxes, asks the SEO engine for a package, keeps it in
 * last_seo_package and shows it through seo_report; the copy and export actions then work from
 * that package or from the shown report. Snapshots and template application read and write the
 * same values and boxes.
 */
#include "app/seo/seo_tab.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/shell/messages.h"
#include "app/shell/tab_widgets.h"
#include "generators/seo_engine.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// Every key here gets a BoundText in page_vars, and the snapshot and the generator input are built
// over this same list, so a key added here reaches both.
const char* const PAGE_KEYS[] = {"page_type", "primary_keyword", "secondary_keywords", "page_url",
                                 "publish_date"};
// The page values a template carries; page type and publish date stay with the page when a
// template is applied or saved.
const char* const TEMPLATE_PAGE_KEYS[] = {"primary_keyword", "secondary_keywords", "page_url"};
// The entries under the page type menu, with their labels.
const std::pair<const char*, const char*> ENTRY_FIELDS[] = {
    {"primary_keyword", "Primary Keyword"},
    {"secondary_keywords", "Secondary Keywords"},
    {"page_url", "Page URL"},
    {"publish_date", "Publish Date"},
};

constexpr int INPUT_COLUMN_WIDTH = 500;
constexpr int TEXT_BOX_HEIGHT = 160;
constexpr const char* NOTHING_TO_COPY = "Nothing to Copy";
constexpr const char* GENERATE_FIRST = "Generate SEO output first.";

// Returns empty when `map` is not an object or lacks `key`; otherwise the value goes through
// json_to_text before it becomes a QString.
QString text_at(const Json& map, const char* key) {
    if (!map.is_object()) return {};
    auto it = map.find(key);
    return it == map.end() ? QString() : qs(json_to_text(*it));
}

}  // namespace

// A missing scalar field prints as an empty line under its heading. A missing list falls back to
// an empty array, so its section keeps the heading with no items under it.
QString seo_report(const Json& package) {
    auto text = [&](const char* key) { return text_at(package, key); };
    QStringList lines = {
        "SEO PACKAGE FOR: " + text("primary_keyword"),
        "Page Type: " + text("page_type"),
        "Generated: " + text("generated_at"),
        "",
        "OPTIMIZED TITLE",
        text("title"),
        "",
        "META DESCRIPTION",
        text("meta_description"),
        "",
        "RECOMMENDED HEADINGS",
    };
    for (const Json& heading : package.value("headings", Json::array())) {
        lines << qs(json_to_text(heading));
    }
    lines << ""
          << "INTERNAL LINKS";
    for (const Json& link : package.value("internal_links", Json::array())) {
        // Each link prints as "- label: url (reason)", and any missing part is left blank.
        lines << QString("- %1: %2 (%3)")
                     .arg(text_at(link, "label"), text_at(link, "url"), text_at(link, "reason"));
    }
    lines << ""
          << "FAQ IDEAS";
    for (const Json& item : package.value("faq_items", Json::array())) {
        lines << QString("- %1 -> %2").arg(text_at(item, "question"), text_at(item, "answer"));
    }
    lines << ""
          << "JSON-LD" << text("schema_json");
    return lines.join("\n");
}

SeoTab::SeoTab(TabContext ctx, QWidget* page) : QObject(page), m_ctx(std::move(ctx)) {
    // Empty stored values take their fall-backs.
    const Json seo = m_ctx.state.app_config.value("seo", Json::object());
    // The page URL falls back to the profile's site URL and the publish date to today's date, both
    // as they stand when the tab is built.
    const QMap<QString, QString> fallback = {
        {"page_type", "Blog Post"},
        {"primary_keyword", "your main keyword"},
        {"secondary_keywords", "related keyword, brand visibility, customer trust"},
        {"page_url", m_ctx.state.profile_vars.value("site_url")->get()},
        {"publish_date", m_ctx.now().date().toString("yyyy-MM-dd")},
    };
    for (const char* key : PAGE_KEYS) {
        QString value = text_at(seo, key);
        if (value.isEmpty()) value = fallback.value(key);
        // Each BoundText is parented to the tab, so it lives as long as the tab. page_vars must be
        // full before the widgets are built, because the builders read it.
        page_vars.insert(key, new BoundText(value, this));
    }
    _build_seo_tab(page, text_at(seo, "excerpt"), text_at(seo, "faq_text"));
}

// ------------------------------------------------------------------ layout

QPushButton* SeoTab::_button(QWidget* parent, const QString& label, std::function<void()> action) {
    QPushButton* b = ui::action_button(parent, label, this, std::move(action));
    b->setMinimumHeight(WIDE_BUTTON_HEIGHT);
    return b;
}

void SeoTab::_build_seo_tab(QWidget* page, const QString& excerpt, const QString& faq_text) {
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    // The inputs are taller than a short window, so their column scrolls.
    QScrollArea* scroll = input_column(page, INPUT_COLUMN_WIDTH, "seo_inputs_scroll");
    set_input_column_content(scroll, _build_inputs(scroll, excerpt, faq_text));
    layout->addWidget(scroll);
    layout->addWidget(_build_output(page), 1);
}

QWidget* SeoTab::_build_inputs(QWidget* parent, const QString& excerpt, const QString& faq_text) {
    auto* column = new QWidget(parent);
    column->setObjectName("seo_inputs");
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 10, 0);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout();
    header->addWidget(tab_heading(column, "Page Inputs"));
    header->addWidget(tab_help_button(column, "SEO + Schema"));
    header->addStretch(1);
    layout->addLayout(header);
    layout->addSpacing(6);

    // The menu offers PAGE_TYPE_OPTIONS and is bound to the "page_type" value, which the
    // constructor has already filled.
    QStringList page_types;
    for (const std::string& t : PAGE_TYPE_OPTIONS) page_types << qs(t);
    QComboBox* page_type_menu = ui::option_menu(column, "Page Type", page_types);
    page_type_menu->setObjectName("page_type");
    layout->addWidget(ui::field_label(column, "Page Type", page_type_menu));
    bind_option_menu(page_type_menu, page_vars.value("page_type"));
    layout->addWidget(page_type_menu);

    for (const auto& [key, label] : ENTRY_FIELDS) {
        BoundText* value = page_vars.value(key);
        QLineEdit* entry = ui::entry(column, label, value->get());
        entry->setObjectName(key);
        if (QLatin1String(key) == QLatin1String("page_url"))
            refuse_long_urls(m_ctx.messages, entry);
        // BoundText ignores an unchanged value, which ends the round trip.
        connect(entry, &QLineEdit::textChanged, value, &BoundText::set);
        connect(value, &BoundText::changed, entry, [entry](const QString& v) {
            // The comparison skips setText when the entry already shows the value, as it does
            // after the user's own typing, so the text and the cursor are left as they are.
            if (entry->text() != v) entry->setText(v);
        });
        layout->addSpacing(4);
        layout->addWidget(ui::field_label(column, label, entry));
        layout->addWidget(entry);
    }

    m_excerpt_box = ui::text_box(column, "Page Content Excerpt", excerpt);
    m_excerpt_box->setObjectName("excerpt");
    m_faq_box = ui::text_box(column, "FAQs (one per line: Question | Answer)", faq_text);
    m_faq_box->setObjectName("faq_text");
    // Both boxes share one fixed height, and each takes its label text from the box's accessible
    // name.
    for (QPlainTextEdit* box : {m_excerpt_box, m_faq_box}) {
        box->setFixedHeight(TEXT_BOX_HEIGHT);
        layout->addSpacing(4);
        layout->addWidget(ui::field_label(column, box->accessibleName(), box));
        layout->addWidget(box);
    }

    layout->addSpacing(8);
    layout->addWidget(_button(column, "Generate SEO Package", [this] { generate_seo(); }));
    layout->addWidget(_button(column, "Copy Output", [this] { copy_seo_output(); }));
    layout->addWidget(_button(column, "Export JSON", [this] { export_seo(); }));
    layout->addStretch(1);
    return column;
}

QWidget* SeoTab::_build_output(QWidget* parent) {
    auto* area = new QWidget(parent);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* title = tab_heading(area, "SEO Recommendations + JSON-LD");
    title->setWordWrap(true);
    layout->addWidget(title);

    // Beside the heading they would not fit the window's width.
    auto* copy_row = new QHBoxLayout();
    copy_row->addStretch(1);
    const std::pair<const char*, const char*> sections[] = {
        {"Copy Schema", "schema"}, {"Copy Meta", "meta"}, {"Copy Title", "title"}};
    for (const auto& [label, section] : sections) {
        QPushButton* b =
            _button(area, label, [this, s = QString(section)] { copy_seo_section(s); });
        ui::set_button_colour(b, "#2a5a8a", "#1e4570");
        // 100 wide, unless the font needs more for the label.
        b->setFixedWidth(std::max(100, b->minimumSizeHint().width()));
        copy_row->addWidget(b);
    }
    layout->addLayout(copy_row);

    m_seo_output = output_area(area, "SEO Recommendations + JSON-LD", "#8fffd1");
    m_seo_output->setObjectName("seo_output");
    layout->addWidget(m_seo_output, 1);
    return area;
}

// ------------------------------------------------------------------ values

QString SeoTab::excerpt() const {
    return m_excerpt_box->toPlainText();
}

QString SeoTab::faq_text() const {
    return m_faq_box->toPlainText();
}

// Values are trimmed as they are stored, so surrounding blanks do not reach the snapshot.
Json SeoTab::_seo_snapshot() const {
    Json snap = Json::object();
    for (const char* key : PAGE_KEYS) snap[key] = ss(page_vars.value(key)->get().trimmed());
    snap["excerpt"] = ss(excerpt().trimmed());
    snap["faq_text"] = ss(faq_text().trimmed());
    return snap;
}

// A template key that is present overwrites its value, even when the value is empty. An absent
// key, or a template that is not an object, leaves the value alone.
void SeoTab::apply_template_seo(const Json& seo, bool initial_load) {
    for (const char* key : TEMPLATE_PAGE_KEYS) {
        if (seo.is_object() && seo.contains(key)) page_vars.value(key)->set(text_at(seo, key));
    }
    // On a later template, the excerpt and FAQ boxes are replaced only while they are blank, so
    // text already typed survives. On the initial load they take the template's text, which is
    // empty when the template lacks it.
    if (initial_load || excerpt().trimmed().isEmpty()) {
        m_excerpt_box->setPlainText(text_at(seo, "excerpt"));
    }
    if (initial_load || faq_text().trimmed().isEmpty()) {
        m_faq_box->setPlainText(text_at(seo, "faq_text"));
    }
}

// Mirrors apply_template_seo: it writes the template keys and the two boxes, trimmed.
Json SeoTab::template_seo_snapshot() const {
    Json seo = Json::object();
    for (const char* key : TEMPLATE_PAGE_KEYS) seo[key] = ss(page_vars.value(key)->get().trimmed());
    seo["excerpt"] = ss(excerpt().trimmed());
    seo["faq_text"] = ss(faq_text().trimmed());
    return seo;
}

void SeoTab::follow_site_url(const QString& previous_url, const QString& url) {
    BoundText* var = page_vars.value("page_url");
    const QString v = var->get().trimmed();
    if (url.isEmpty()) return;
    // The page URL follows the site only while it still looks unedited: blank, equal to the
    // previous site URL, or equal to the profile's default. A field showing the old site URL
    // becomes the new one, while the old URL with a path added is kept. An empty new URL never
    // replaces the field.
    if (v.isEmpty() || v == previous_url || v == qs(profile_default("site_url"))) var->set(url);
}

// -------------------------------------------------------------- operations

void SeoTab::generate_seo() {
    // A blank or whitespace-only keyword stops generation before anything is built or saved.
    if (page_vars.value("primary_keyword")->get().trimmed().isEmpty()) {
        m_ctx.messages._silent_popup("Missing Keyword", "Enter a primary keyword.");
        return;
    }
    Json page_input = Json::object();
    for (const char* key : PAGE_KEYS) page_input[key] = ss(page_vars.value(key)->get().trimmed());
    page_input["excerpt"] = ss(excerpt().trimmed());
    page_input["faq_text"] = ss(faq_text().trimmed());

    // The package comes from the profile snapshot, this page input and the current time. Keeping
    // it lets the copy and export actions work from it later.
    last_seo_package =
        seo::generate_seo_package(m_ctx.state._profile_snapshot(), page_input, m_ctx.now());
    m_seo_output->setPlainText(seo_report(last_seo_package));
    m_ctx.save_config();
}

void SeoTab::copy_seo_output() {
    // Checks the shown report, not the package, so a blank output box counts as nothing to copy.
    const QString text = m_seo_output->toPlainText().trimmed();
    if (text.isEmpty()) {
        m_ctx.messages._silent_popup(NOTHING_TO_COPY, GENERATE_FIRST);
        return;
    }
    put_on_clipboard(text);
    m_ctx.messages._silent_popup("Copied", "SEO output copied to clipboard.");
}

void SeoTab::copy_seo_section(const QString& section) {
    static const QMap<QString, std::pair<const char*, QString>> SECTIONS = {
        {"title", {"title", "Title"}},
        {"meta", {"meta_description", "Meta description"}},
        {"schema", {"schema_json", "JSON-LD schema"}},
    };
    // The package is null until one is generated, so the popup asks for a generation first.
    if (last_seo_package.is_null()) {
        m_ctx.messages._silent_popup(NOTHING_TO_COPY, GENERATE_FIRST);
        return;
    }
    // An unknown section falls back to an empty key and to its own name as the label. For example,
    // "footer" looks up "" in the package and, unless such a key exists, reports "No footer in the
    // current package."
    const auto [key, label] = SECTIONS.value(section, {"", section});
    const QString value = text_at(last_seo_package, key);
    if (value.isEmpty()) {
        m_ctx.messages._silent_popup(NOTHING_TO_COPY,
                                     QString("No %1 in the current package.").arg(label));
        return;
    }
    put_on_clipboard(value);
    m_ctx.messages._silent_popup("Copied", QString("%1 copied to clipboard.").arg(label));
}

void SeoTab::export_seo() {
    if (last_seo_package.is_null()) {
        m_ctx.messages._silent_popup("Nothing to Export", GENERATE_FIRST);
        return;
    }
    // The package is saved under the storage paths with the current time. An error result shows
    // its message in an error popup and stops there.
    const seo::SeoExportResult result =
        seo::save_seo_package(m_ctx.storage.paths(), last_seo_package, m_ctx.now());
    if (!result.ok()) {
        m_ctx.messages._silent_popup("Export Failed", result.error, "error");
        return;
    }
    m_ctx.messages._silent_popup(
        "Exported", "Saved SEO package to:\n" + QFileInfo(result.path).absoluteFilePath());
}

}  // namespace quorvik
