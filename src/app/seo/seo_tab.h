#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include "app/shell/app_context.h"
#include "app/shell/seo_values.h"

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace quorvik {

// The plain-text report of an SEO package, lines joined by "\n".
QString seo_report(const Json& package);

// The "SEO + Schema" tab: the page inputs, the excerpt and FAQ boxes, the
// report of the last package and its copy and export.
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

    // --- operations behind the buttons ---
    void generate_seo();
    void copy_seo_output();
    // "title", "meta" or "schema", from the last package.
    void copy_seo_section(const QString& section);
    void export_seo();

    QMap<QString, BoundText*> page_vars;
    Json last_seo_package;  // null until the first generation
    QString excerpt() const;
    QString faq_text() const;

  private:
    void _build_seo_tab(QWidget* page, const QString& excerpt, const QString& faq_text);
    QWidget* _build_inputs(QWidget* parent, const QString& excerpt, const QString& faq_text);
    QWidget* _build_output(QWidget* parent);
    QPushButton* _button(QWidget* parent, const QString& label, std::function<void()> action);

    TabContext m_ctx;
    QPlainTextEdit* m_excerpt_box = nullptr;
    QPlainTextEdit* m_faq_box = nullptr;
    QPlainTextEdit* m_seo_output = nullptr;
};

}  // namespace quorvik
