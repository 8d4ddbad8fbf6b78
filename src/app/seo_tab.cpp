/*
 * Keeps the SEO tab's page values and its excerpt and FAQ text without building any widgets. The
 * constructor fills page_vars from the stored "seo" config or from fall-backs, and holds the
 * excerpt and FAQ as plain strings. Snapshots, template application and site-URL following read
 * and write only those values and strings.
 */
#include "app/seo_tab.h"

#include <QWidget>

namespace quorvik {

namespace {

const char* const PAGE_KEYS[] = {"page_type", "primary_keyword", "secondary_keywords", "page_url",
                                 "publish_date"};
// The page values a template carries; page type and publish date are left out.
const char* const TEMPLATE_PAGE_KEYS[] = {"primary_keyword", "secondary_keywords", "page_url"};

QString text_at(const Json& map, const char* key) {
    if (!map.is_object()) return {};
    auto it = map.find(key);
    return it == map.end() ? QString() : qs(json_to_text(*it));
}

}  // namespace

SeoTab::SeoTab(TabContext ctx, QWidget* page) : QObject(page), m_ctx(std::move(ctx)) {
    // Empty stored values take their fall-backs.
    const Json seo = m_ctx.state.app_config.value("seo", Json::object());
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
        page_vars.insert(key, new BoundText(value, this));
    }
    // The excerpt and FAQ are kept as stored, untrimmed and without fall-backs; they are trimmed
    // only when a snapshot is taken.
    m_excerpt = text_at(seo, "excerpt");
    m_faq_text = text_at(seo, "faq_text");
}

Json SeoTab::_seo_snapshot() const {
    Json snap = Json::object();
    for (const char* key : PAGE_KEYS) snap[key] = ss(page_vars.value(key)->get().trimmed());
    snap["excerpt"] = ss(m_excerpt.trimmed());
    snap["faq_text"] = ss(m_faq_text.trimmed());
    return snap;
}

void SeoTab::apply_template_seo(const Json& seo, bool initial_load) {
    for (const char* key : TEMPLATE_PAGE_KEYS) {
        if (seo.is_object() && seo.contains(key)) page_vars.value(key)->set(text_at(seo, key));
    }
    // After the initial load, the template text replaces only a blank excerpt or FAQ.
    if (initial_load || m_excerpt.trimmed().isEmpty()) m_excerpt = text_at(seo, "excerpt");
    if (initial_load || m_faq_text.trimmed().isEmpty()) m_faq_text = text_at(seo, "faq_text");
}

Json SeoTab::template_seo_snapshot() const {
    Json seo = Json::object();
    for (const char* key : TEMPLATE_PAGE_KEYS) seo[key] = ss(page_vars.value(key)->get().trimmed());
    seo["excerpt"] = ss(m_excerpt.trimmed());
    seo["faq_text"] = ss(m_faq_text.trimmed());
    return seo;
}

void SeoTab::follow_site_url(const QString& previous_url, const QString& url) {
    BoundText* var = page_vars.value("page_url");
    const QString v = var->get().trimmed();
    if (url.isEmpty()) return;
    // A new non-empty site URL replaces the page URL only when it is blank, still equal to the
    // previous site URL, or equal to the profile default.
    if (v.isEmpty() || v == previous_url || v == qs(profile_default("site_url"))) var->set(url);
}

}  // namespace quorvik
