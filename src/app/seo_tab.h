#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include "app/app_context.h"
#include "app/seo_values.h"

class QWidget;

namespace quorvik {

// The "SEO + Schema" tab: the page inputs, the excerpt and FAQ texts, and
// the last package shown.
class SeoTab : public QObject, public SeoValues {
    Q_OBJECT
  public:
    // Builds the tab into `page`, which then owns this object.
    SeoTab(TabContext ctx, QWidget* page);

    // The tab's part of the state file.
    Json _seo_snapshot() const;

    void apply_template_seo(const Json& seo, bool initial_load) override;
    Json template_seo_snapshot() const override;
    void follow_site_url(const QString& previous_url, const QString& url) override;

    QMap<QString, BoundText*> page_vars;
    Json last_seo_package;  // null when absent
    const QString& excerpt() const { return m_excerpt; }
    const QString& faq_text() const { return m_faq_text; }

  private:
    TabContext m_ctx;
    QString m_excerpt;
    QString m_faq_text;
};

}  // namespace quorvik
