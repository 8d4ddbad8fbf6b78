#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/backlinks/brand_setup_dialog.h"
#include "app/shell/app_context.h"

namespace quorvik {

class SiteQueueView;
class SeoValues;

// Brand templates, the template snapshot, the website brand setup dialog
// and its library of saved website profiles.
class BrandOperations : public QObject, public BrandSetupHost {
    Q_OBJECT
  public:
    BrandOperations(TabContext ctx, SiteQueueView& view, QObject* parent, SeoValues& seo);

    bool _should_bootstrap_template() const;
    void apply_template(const QString& template_name, bool initial_load = false);
    bool _profile_is_defaultish() const;
    void export_template_snapshot();
    void open_website_brand_setup_dialog();
    Json _parse_website_profile_text(const QString& text) const override;
    QString _profile_identity(const Json& profile) const override;
    bool _upsert_website_profile(const Json& profile, bool show_limit_warning = true) override;
    static Json _normalize_website_profiles(const Json& stored);
    void save_profile_defaults();
    // Exports `values`, or the brand snapshot when null or empty.
    void export_website_brand_csv(const Json& values = Json()) override;
    // After the brand name or website URL changed from these: values that
    // followed the old brand, were never set, or still hold the template's
    // placeholders follow the new one.
    void follow_new_brand(const QString& previous_name, const QString& previous_url);
    // "Save Website Setup" of the setup dialog, given its snapshot.
    void _save_website_setup(const Json& dialog_snapshot) override;

    // For the setup dialog.
    Json _profile_snapshot() const override { return m_ctx.state._profile_snapshot(); }
    Json& website_profiles() override { return m_ctx.state.website_profiles; }
    Messages& messages() override { return m_ctx.messages; }
    bool _save_config() override { return m_ctx.save_config(); }

    // The dialog while it is open.
    QPointer<BrandSetupDialog> brand_setup_dialog;

  private:
    TabContext m_ctx;
    SiteQueueView& m_view;
    SeoValues& m_seo;
};

}  // namespace quorvik
