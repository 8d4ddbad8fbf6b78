// The generated-content panel of the Profile Creation tab: runs the pure
// generator on the selected platform and copies its sections.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <mutex>

#include "app/profiles/profile_creation_tab.h"
#include "app/profiles/profile_dialogs.h"
#include "app/shell/messages.h"

namespace quorvik {

namespace pc = profile_content;

QStringList ProfileCreationTab::_keyword_candidates(const QString& primary_keyword,
                                                    const QString& secondary_keywords) {
    return pc::_keyword_candidates(primary_keyword, secondary_keywords);
}

QString ProfileCreationTab::_normalize_signature(const QString& text) {
    return pc::_normalize_signature(text);
}

std::optional<qsizetype> ProfileCreationTab::_selected_site_for_profile_content() {
    const std::optional<int> row = selected_site_row ? selected_site_row() : std::nullopt;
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

void ProfileCreationTab::generate_profile_content_for_selected_platform() {
    const auto index = _selected_platform();
    if (!index) return;
    const auto site_index = _selected_site_for_profile_content();
    ProfilePlatform platform;
    std::optional<BacklinkSite> site;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        platform = *m_ctx.state.profiles[size_t(*index)];
        if (site_index && *site_index < qsizetype(m_ctx.state.sites.size()))
            site = *m_ctx.state.sites[size_t(*site_index)];
    }
    pc::Inputs in =
        pc::make_inputs(platform, m_ctx.state._profile_snapshot(), site ? &*site : nullptr);
    if (seo_keywords) std::tie(in.primary_keyword, in.secondary_keywords) = seo_keywords();
    in.char_limit_text = profile_content_char_limit->text();
    in.custom_char_limits = custom_char_limits;
    in.variation = profile_content_variation->currentText();
    const quint32 r = pc::variation_draw(in.variation, *m_random);
    const pc::Generation out = pc::generate(in, generated_profile_signatures,
                                            quint64(++profile_content_generation_count), r);
    if (out.signature_added) generated_profile_signatures.insert(out.signature);
    m_last_pack = out.pack;
    last_profile_content_pack = out.pack.to_dict();
    generated_profile_content->setPlainText(out.display_text);
}

void ProfileCreationTab::copy_generated_profile_content(const QString& section) {
    if (!m_last_pack) generate_profile_content_for_selected_platform();
    const pc::CopyOutcome out =
        pc::content_to_copy(section, m_last_pack, generated_profile_content->toPlainText());
    if (out.copied) QGuiApplication::clipboard()->setText(out.text);
    m_ctx.messages._silent_popup(out.title, out.message);
}

void ProfileCreationTab::_open_custom_char_limits_popup() {
    auto* dialog = new CustomLimitsDialog(
        m_ctx.messages.window(), custom_char_limits,
        [this](const CustomLimitsDialog::Entries& entries) {
            custom_char_limits = pc::apply_custom_limit_entries(custom_char_limits, entries);
            generate_profile_content_for_selected_platform();
        },
        [this] { custom_char_limits.clear(); });
    _open(dialog);
}

}  // namespace quorvik
