#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/shell/app_context.h"
#include "generators/profile_content.h"

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace quorvik {

class PlatformListView;
class SegmentedSelector;

// The generated-content panel of the Profile Creation tab: runs the pure
// generator on the selected platform, shows and copies its sections, and
// holds the per-section limits and the variation.
class ProfileContentPanel : public QObject {
    Q_OBJECT
  public:
    // Where the content finds its context outside the tab.
    struct Context {
        // The SEO tab's primary and secondary keywords, once they are known.
        std::function<std::optional<std::pair<QString, QString>>()> seo_keywords;
        // The row selected in the first tab's site list.
        std::function<std::optional<int>()> selected_site_row;
    };

    ProfileContentPanel(TabContext ctx, PlatformListView& view, Context context, QObject* parent);

    // Builds the panel's heading, buttons and text box into a new pane.
    QWidget* _build_content_pane(QWidget* parent);
    // Nothing happens while no platform is selected.
    void generate_profile_content_for_selected_platform();

    static QStringList _keyword_candidates(const QString& primary_keyword,
                                           const QString& secondary_keywords);
    static QString _normalize_signature(const QString& text);

    // The last generated pack as a map of its sections.
    const Json& last_profile_content_pack() const { return m_last_profile_content_pack; }
    // Generations so far; each one differs from those before it.
    int profile_content_generation_count() const { return m_profile_content_generation_count; }
    const profile_content::CustomCharLimits& custom_char_limits() const {
        return m_custom_char_limits;
    }
    // Used from the next generation on.
    void set_custom_char_limits(profile_content::CustomCharLimits limits) {
        m_custom_char_limits = std::move(limits);
    }

  private:
    void copy_generated_profile_content(const QString& section = "all");
    void _open_custom_char_limits_popup();
    std::optional<qsizetype> _selected_site_for_profile_content();

    TabContext m_ctx;
    PlatformListView& m_view;
    Context m_context;
    std::shared_ptr<profile_content::RandomSource> m_random;
    std::optional<profile_content::ContentPack> m_last_pack;
    Json m_last_profile_content_pack = Json::object();
    int m_profile_content_generation_count = 0;
    QSet<QString> m_generated_profile_signatures;
    profile_content::CustomCharLimits m_custom_char_limits;

    QLineEdit* m_profile_content_char_limit = nullptr;
    SegmentedSelector* m_profile_content_variation = nullptr;
    QPlainTextEdit* m_generated_profile_content = nullptr;
};

}  // namespace quorvik
