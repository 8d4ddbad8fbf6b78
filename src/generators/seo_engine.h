#pragma once

// The on-page SEO package: title, meta description, headings, internal links,
// FAQ items and a schema.org JSON-LD graph, built from the brand profile and
// one page's inputs. Pure functions: the clock comes in as `now`.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json_text.h"
#include "core/storage.h"
#include "generators/text.h"

namespace quorvik::seo {

using text::clean_text;
using text::truncate;

inline constexpr qsizetype TITLE_LIMIT = 60;
inline constexpr qsizetype META_LIMIT = 155;
inline constexpr const char* SCHEMA_CONTEXT = "https://schema.org";
// Path levels of the page URL that get a breadcrumb, after Home.
inline constexpr qsizetype BREADCRUMB_LEVELS = 20;

// What the schema builders know about the page.
struct PageContext {
    QString page_type;
    QString page_url;
    QString keyword;
    QStringList secondary_keywords;
    QString publish_date;
    QString title;
    QString meta_description;
};

// `profile` is the brand profile map, `page_input` the raw page inputs
// ("page_type", "primary_keyword", "secondary_keywords", "page_url",
// "publish_date", "excerpt", "faq_text"; all optional).
Json generate_seo_package(const Json& profile, const Json& page_input, const QDateTime& now);

// Commas or line breaks between keywords; pieces trimmed, empty ones dropped.
QStringList split_keywords(const QString& text);
// One item per "question | answer" line; two default items when none parse.
Json parse_faq_text(const QString& faq_text, const QString& keyword, const QString& brand);

QString build_title(const QString& keyword, const QString& brand, const QString& page_type);
QString build_meta(const QString& keyword, const QString& brand, const QString& excerpt,
                   const QString& page_type);
QStringList build_headings(const QString& keyword, const QString& brand, const QString& page_type);

Json build_internal_links(const QString& site_url, const QString& page_type);
// The active template's links, moved onto the brand's own site when it has
// one; the generic links when the template has none.
Json build_internal_links_from_profile(const Json& profile, const QString& page_type);
QStringList build_same_as_links(const Json& profile);

Json build_organization(const Json& profile);
Json build_website(const Json& profile);
Json build_webpage(const Json& profile, const PageContext& page);
Json build_type_schema(const Json& profile, const PageContext& page, const Json& faq_items);
// Home and the first BREADCRUMB_LEVELS path levels. Absent when the page URL
// is empty or has no "//" to find its host by.
std::optional<Json> build_breadcrumbs(const PageContext& page);
Json build_faq_schema(const Json& faq_items);

// Writes the package below the SEO exports folder and says where, or why not.
struct SeoExportResult {
    QString path;   // the written file; empty on failure
    QString error;  // a sentence for the user; empty on success
    bool ok() const { return error.isEmpty(); }
};
SeoExportResult save_seo_package(const StoragePaths& paths, const Json& package,
                                 const QDateTime& now);

}  // namespace quorvik::seo
