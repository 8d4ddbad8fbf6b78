// The generated-content panel of the Profile Creation tab: runs the pure
// generator on the selected platform and copies its sections.
#include "app/profiles/profile_content_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <mutex>

#include "app/profiles/platform_list_view.h"
#include "app/profiles/profile_dialogs.h"
#include "app/profiles/profile_widgets.h"
#include "app/shell/messages.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace pc = profile_content;

namespace {

// Height of the generated-content box in text lines, passed to style_box.
constexpr int CONTENT_LINES = 11;

}  // namespace

ProfileContentPanel::ProfileContentPanel(TabContext ctx, PlatformListView& view, Context context,
                                         QObject* parent)
    : QObject(parent), m_ctx(std::move(ctx)), m_view(view), m_context(std::move(context)) {
    // A random source supplied in the options, for example by a test, takes precedence over the
    // SecureRandomSource.
    m_random = m_ctx.options.random_source
                   ? m_ctx.options.random_source
                   : std::make_shared<profile_content::SecureRandomSource>();
}

QWidget* ProfileContentPanel::_build_content_pane(QWidget* parent) {
    auto* pane = new QWidget(parent);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bold_label(pane, "Generated Profile Content (Auto)", 14));
    auto* row = new QHBoxLayout();
    auto button = [this, pane](const QString& label, std::function<void()> action) {
        return ui::action_button(pane, label, this, std::move(action));
    };
    row->addWidget(
        button("Regenerate", [this] { generate_profile_content_for_selected_platform(); }));
    row->addWidget(button("Copy All", [this] { copy_generated_profile_content("all"); }));
    row->addWidget(button("Copy Bio", [this] { copy_generated_profile_content("bio"); }));
    row->addWidget(button("Copy Post", [this] { copy_generated_profile_content("post"); }));
    row->addSpacing(12);
    row->addWidget(button("Custom Limits", [this] { _open_custom_char_limits_popup(); }));
    // The field's raw text, "300" by default, is passed to the generator unparsed as
    // char_limit_text at each generation.
    m_profile_content_char_limit = ui::entry(pane, "Chars/section", "300");
    m_profile_content_char_limit->setObjectName("profile_content_char_limit");
    m_profile_content_char_limit->setPlaceholderText("e.g. 300");
    m_profile_content_char_limit->setFixedWidth(70);
    row->addWidget(ui::field_label(pane, "Chars/section:", m_profile_content_char_limit));
    row->addWidget(m_profile_content_char_limit);
    // The selected variation is read again at each generation; "Medium" is only the start value.
    m_profile_content_variation = new SegmentedSelector(pane, {"Low", "Medium", "High"}, "Medium");
    m_profile_content_variation->setObjectName("profile_content_variation");
    m_profile_content_variation->setFixedWidth(170);
    row->addWidget(ui::field_label(pane, "Variation:", m_profile_content_variation));
    row->addWidget(m_profile_content_variation);
    row->addStretch(1);
    layout->addLayout(row);
    m_generated_profile_content = ui::text_box(pane, "Generated Profile Content");
    m_generated_profile_content->setObjectName("generated_profile_content");
    style_box(m_generated_profile_content, "#171717", "#d6f2ff", CONTENT_LINES);
    layout->addWidget(m_generated_profile_content, 1);
    return pane;
}

QStringList ProfileContentPanel::_keyword_candidates(const QString& primary_keyword,
                                                     const QString& secondary_keywords) {
    return pc::_keyword_candidates(primary_keyword, secondary_keywords);
}

QString ProfileContentPanel::_normalize_signature(const QString& text) {
    return pc::_normalize_signature(text);
}

// The first tab's row, the stored selected_site_index and the site count (read under
// records_mutex) are handed to the pure chooser. Whatever it picks is written back to
// selected_site_index, so later calls start from it.
std::optional<qsizetype> ProfileContentPanel::_selected_site_for_profile_content() {
    const std::optional<int> row = m_context.selected_site_row();
    qsizetype count = 0;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        count = qsizetype(m_ctx.state.sites.size());
    }
    const auto site =
        pc::selected_site_for_profile_content(count, qsizetype(m_ctx.state.selected_site_index),
                                              row ? std::optional<qsizetype>(*row) : std::nullopt);
    if (site) m_ctx.state.selected_site_index = int(*site);
    return site;
}

void ProfileContentPanel::generate_profile_content_for_selected_platform() {
    const auto index = m_view._selected_platform();
    // No selected platform means no generation, and no change to the pack or the text box.
    if (!index) return;
    const auto site_index = _selected_site_for_profile_content();
    ProfilePlatform platform;
    std::optional<BacklinkSite> site;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        platform = *m_ctx.state.profiles[size_t(*index)];
        // The site position is checked again under the lock, because the site list may have shrunk
        // since it was chosen.
        if (site_index && *site_index < qsizetype(m_ctx.state.sites.size()))
            site = *m_ctx.state.sites[size_t(*site_index)];
    }
    // Copies are taken under the lock and generation runs outside it, on these copies.
    pc::Inputs in =
        pc::make_inputs(platform, m_ctx.state._profile_snapshot(), site ? &*site : nullptr);
    // Once known, the SEO tab's keywords replace whatever make_inputs set.
    if (const auto keywords = m_context.seo_keywords())
        std::tie(in.primary_keyword, in.secondary_keywords) = *keywords;
    in.char_limit_text = m_profile_content_char_limit->text();
    in.custom_char_limits = m_custom_char_limits;
    in.variation = m_profile_content_variation->value();
    const quint32 r = pc::variation_draw(in.variation, *m_random);
    // The count is incremented first, so the first generation gets 1. The set of earlier
    // signatures lets the generator tell a repeat, and a signature is recorded only when
    // out.signature_added is set.
    const pc::Generation out = pc::generate(in, m_generated_profile_signatures,
                                            quint64(++m_profile_content_generation_count), r);
    if (out.signature_added) m_generated_profile_signatures.insert(out.signature);
    // Kept twice: the pack itself for copying sections, and its map form for
    // last_profile_content_pack.
    m_last_pack = out.pack;
    m_last_profile_content_pack = out.pack.to_dict();
    m_generated_profile_content->setPlainText(out.display_text);
}

void ProfileContentPanel::copy_generated_profile_content(const QString& section) {
    // A copy before any generation generates first. With no platform selected, m_last_pack stays
    // empty and content_to_copy decides the outcome from the box text.
    if (!m_last_pack) generate_profile_content_for_selected_platform();
    const pc::CopyOutcome out =
        pc::content_to_copy(section, m_last_pack, m_generated_profile_content->toPlainText());
    // The clipboard changes only when something was copied, but the popup with the outcome's title
    // and message always appears.
    if (out.copied) QGuiApplication::clipboard()->setText(out.text);
    m_ctx.messages._silent_popup(out.title, out.message);
}

void ProfileContentPanel::_open_custom_char_limits_popup() {
    // OK merges the entered limits into the current ones and regenerates at once. The other
    // callback clears every custom limit without regenerating, so that takes effect on the next
    // generation.
    auto* dialog = new CustomLimitsDialog(
        m_ctx.messages.window(), m_custom_char_limits,
        [this](const CustomLimitsDialog::Entries& entries) {
            m_custom_char_limits = pc::apply_custom_limit_entries(m_custom_char_limits, entries);
            generate_profile_content_for_selected_platform();
        },
        [this] { m_custom_char_limits.clear(); });
    m_ctx.messages._show_dialog(dialog);
}

}  // namespace quorvik
