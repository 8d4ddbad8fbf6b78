/*
 * Builds an SEO package for one page from a stored brand profile and a page input map: title, meta
 * description, heading outline, internal links and FAQ items, plus a JSON-LD schema graph that is
 * kept both as JSON and as text that can be embedded in a script tag. generate_seo_package drives
 * the work: it resolves a page context with fallbacks, then calls the builders in a fixed order.
 * The graph nodes refer to each other through "@id" values made from the trailing-slash-free site
 * URL plus "#organization" or "#website", and from the page URL plus "#webpage", so every builder
 * must use the same suffixes. save_seo_package writes a finished package and reports failures as
 * an error message.
 */
#include "generators/seo_engine.h"

#include <stdexcept>

#include "core/exports.h"
#include "core/models.h"
#include "core/templates.h"

namespace quorvik::seo {

namespace {

// Returns an empty string both when the key is missing and when the map is not an object, so
// callers cannot tell those cases apart from a present empty value. has_value covers the cases
// where that difference matters.
QString value_of(const Json& map, const char* key) {
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : qs(json_to_text(*it));
}

// True only when the key exists and is not JSON null. For page_type, a null therefore falls back
// to "Homepage", while an empty string is kept and then matches none of the named page types.
bool has_value(const Json& map, const char* key) {
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    return it != map.end() && !it->is_null();
}

QString strip_trailing_slashes(QString url) {
    while (url.endsWith(u'/')) url.chop(1);
    return url;
}

QString base_of(const Json& profile) {
    return strip_trailing_slashes(value_of(profile, "site_url"));
}

// A JSON-LD reference node holding only "@id". It resolves only when some node in the graph
// carries exactly the same id string.
Json ref(const QString& id) {
    return Json{{"@id", ss(id)}};
}

Json string_list(const QStringList& items) {
    Json list = Json::array();
    for (const QString& item : items) list.push_back(ss(item));
    return list;
}

// The template is read as UTF-8, so the escaped em dash in build_meta's homepage text survives
// conversion to QString.
QString fill(const char* tmpl, const QString& keyword, const QString& brand) {
    return text::fill_template(QString::fromUtf8(tmpl), {{"keyword", keyword}, {"brand", brand}});
}

// Python's notion of a line break, so pasted FAQ text splits the same way
// whatever the platform wrote.
bool is_line_break(QChar c) {
    switch (c.unicode()) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

// A "\r\n" pair counts as one break, and a trailing break adds no empty last line, while blank
// lines in the middle do produce empty entries. Tracing "a\r\nb\n": "\r" at index 1 ends "a" and
// skips the "\n" after it; the "\n" at index 4 ends "b"; start then equals the size, so nothing
// more is added. The result is ["a", "b"]. Empty text gives an empty list.
QStringList split_lines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!is_line_break(text.at(i))) continue;
        lines.append(text.mid(start, i - start));
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

// The built-in template's links point at the placeholder site; a brand with
// its own site gets them on that site instead.
QString moved_to_brand(const QString& url, const QString& brand_base) {
    const QString placeholder = QString::fromUtf8(PLACEHOLDER_SITE_URL);
    // The URL is left unchanged when the brand has no base of its own or the link is not on the
    // placeholder site.
    if (brand_base.isEmpty() || !url.startsWith(placeholder)) return url;
    const QString rest = url.mid(placeholder.size());
    // Only an exact match, or a continuation that begins with '/', '?' or '#', counts as the
    // placeholder site. A URL whose host merely starts with the same characters, such as the
    // placeholder followed by "-docs", is left alone.
    if (!rest.isEmpty() && !QStringLiteral("/?#").contains(rest.front())) return url;
    // For example, the placeholder followed by "/about?x=1" becomes brand_base + "/about?x=1", and
    // the bare placeholder becomes brand_base itself.
    return brand_base + rest;
}

}  // namespace

// Newlines are turned into commas first, so either separator works. Pieces are trimmed, which also
// drops a '\r' left before a newline, and empty pieces are skipped. For example, "seo, ,ads\nppc"
// becomes ["seo", "ads", "ppc"]. Duplicates are kept, and order is preserved.
QStringList split_keywords(const QString& text) {
    QString joined = text;
    joined.replace(u'\n', u',');
    QStringList out;
    for (const QString& piece : joined.split(u',')) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) out.append(trimmed);
    }
    return out;
}

// Each line is split at its first '|', so any later bars stay in the answer: "Q? | A | B" gives
// the answer " A | B" before cleaning. Lines without a bar, or with either side empty after
// clean_text, are skipped.
Json parse_faq_text(const QString& faq_text, const QString& keyword, const QString& brand) {
    Json items = Json::array();
    for (const QString& line : split_lines(faq_text)) {
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0) continue;
        const QString question = clean_text(line.left(bar));
        const QString answer = clean_text(line.mid(bar + 1));
        if (question.isEmpty() || answer.isEmpty()) continue;
        items.push_back(Json{{"question", ss(question)}, {"answer", ss(answer)}});
    }
    if (!items.empty()) return items;
    // The two fallback items are used only when no line qualified. The second answer is fixed text
    // with no placeholders.
    items.push_back(
        Json{{"question", ss(fill("What makes {keyword} important?", keyword, brand))},
             {"answer", ss(fill("{brand} positions {keyword} around trust, user clarity, and "
                                "measurable business outcomes.",
                                keyword, brand))}});
    items.push_back(
        Json{{"question", ss(fill("How should visitors evaluate {keyword}?", keyword, brand))},
             {"answer",
              "Review the provider's security posture, regulatory positioning, operating "
              "model, pricing transparency, and proof of results."}});
    return items;
}

// Page types are compared exactly and case-sensitively. Any other type, including "Product/Landing
// Page" and "Financial Product", gets "{keyword} | {brand}". The filled title is truncated to
// TITLE_LIMIT, so a long brand name can be cut off.
QString build_title(const QString& keyword, const QString& brand, const QString& page_type) {
    const char* tmpl = "{keyword} | {brand}";
    if (page_type == "Homepage")
        tmpl = "{brand} | Official Website";
    else if (page_type == "Blog Post")
        tmpl = "{keyword} Guide | {brand}";
    else if (page_type == "About Us")
        tmpl = "About {brand} | Our Story & Mission";
    else if (page_type == "Directory Listing")
        tmpl = "{keyword} Directory Listing | {brand}";
    return truncate(fill(tmpl, keyword, brand), TITLE_LIMIT);
}

QString build_meta(const QString& keyword, const QString& brand, const QString& excerpt,
                   const QString& page_type) {
    // Blankness is judged on the cleaned excerpt, but it is the excerpt as given that gets
    // truncated to META_LIMIT.
    if (!clean_text(excerpt).isEmpty()) return truncate(excerpt, META_LIMIT);
    const char* tmpl = "Discover {keyword} with {brand}.";
    if (page_type == "Homepage") {
        tmpl =
            "Explore {brand} \u2014 trusted expertise, transparent operations, and solutions "
            "built for real results.";
    } else if (page_type == "Blog Post") {
        tmpl =
            "Learn about {keyword} with {brand}. Clear explanations, expert insight, and "
            "practical takeaways built for trust and search visibility.";
    } else if (page_type == "Product/Landing Page") {
        tmpl = "Discover {keyword} from {brand}. Built for clarity, trust, and conversion.";
    } else if (page_type == "Financial Product") {
        tmpl =
            "Compare {keyword} with {brand}. Understand features, trust signals, and how the "
            "product supports your goals.";
    } else if (page_type == "About Us") {
        tmpl =
            "Meet the team behind {brand}. Learn about our mission, values, and the expertise "
            "that drives everything we do.";
    } else if (page_type == "Directory Listing") {
        tmpl =
            "Review this {keyword} listing from {brand}. Understand positioning, trust "
            "signals, and why the profile belongs in your discovery flow.";
    }
    return truncate(fill(tmpl, keyword, brand), META_LIMIT);
}

// Only "About Us" and "Directory Listing" get their own outlines; every other type shares the
// generic one. The "H1: " and "H2: " prefixes are part of each string.
QStringList build_headings(const QString& keyword, const QString& brand, const QString& page_type) {
    if (page_type == "About Us") {
        return {"H1: About " + brand, "H2: Why We Exist", "H2: Leadership and Expertise",
                "H2: Security, Compliance, and Trust", "H2: Contact and Next Steps"};
    }
    if (page_type == "Directory Listing") {
        return {"H1: " + keyword + " Listing", "H2: Company Snapshot",
                "H2: Products, Services, and Coverage", "H2: Trust Signals and Proof",
                "H2: Contact and Website Details"};
    }
    return {"H1: " + keyword, "H2: Why This Matters", "H2: Key Benefits and Trust Signals",
            "H2: How It Works", "H2: Frequently Asked Questions"};
}

// Paths are glued straight onto the base, which is why trailing slashes are stripped first. An
// empty site URL gives relative links such as "/about". The result has three links, or four for
// the two commercial page types, which also get pricing.
Json build_internal_links(const QString& site_url, const QString& page_type) {
    const QString base = strip_trailing_slashes(site_url);
    Json links = Json::array();
    auto add = [&](const char* label, const char* path, const char* reason) {
        links.push_back(Json{{"label", label}, {"url", ss(base) + path}, {"reason", reason}});
    };
    add("About page", "/about", "Supports experience and trust signals.");
    add("Products page", "/products", "Connects commercial intent to core offers.");
    add("Blog hub", "/blog", "Builds topical authority around adjacent queries.");
    if (page_type == "Financial Product" || page_type == "Product/Landing Page") {
        add("Pricing or plans", "/pricing", "Supports comparison and conversion intent.");
    }
    return links;
}

// The template is taken from the profile's "active_template", or the default when that is empty.
// When the template lacks a non-empty "internal_links" array, the generated links are used
// instead. Entries that are not objects, or whose "url" is not a string, are copied unchanged.
Json build_internal_links_from_profile(const Json& profile, const QString& page_type) {
    QString name = value_of(profile, "active_template");
    if (name.isEmpty()) name = get_default_template_name();
    const Json tmpl = get_template(name);
    const auto it = tmpl.find("internal_links");
    if (it == tmpl.end() || !it->is_array() || it->empty()) {
        return build_internal_links(value_of(profile, "site_url"), page_type);
    }
    Json links = *it;
    // A site URL made only of whitespace counts as absent, so links stay on the placeholder site
    // rather than moving to an empty base.
    const QString brand_base =
        value_of(profile, "site_url").trimmed().isEmpty() ? QString() : base_of(profile);
    for (Json& link : links) {
        if (!link.is_object() || !link.contains("url") || !link["url"].is_string()) continue;
        link["url"] = ss(moved_to_brand(qs(link["url"].get<std::string>()), brand_base));
    }
    return links;
}

// The profile's "same_as_links" text is split by commas or newlines, in the same way as keywords.
QStringList build_same_as_links(const Json& profile) {
    return split_keywords(value_of(profile, "same_as_links"));
}

// "@id" uses the stripped base, while "url" keeps the raw site URL, trailing slash included.
// "sameAs" is omitted when there are no links; every other field is always present, even as an
// empty string.
Json build_organization(const Json& profile) {
    const QString base = base_of(profile);
    Json node = Json::object();
    node["@id"] = ss(base + "#organization");
    node["@type"] = "Organization";
    node["name"] = ss(value_of(profile, "site_name"));
    node["url"] = ss(value_of(profile, "site_url"));
    node["logo"] = ss(value_of(profile, "logo_url"));
    node["foundingDate"] = ss(value_of(profile, "founding_year"));
    node["description"] = ss(value_of(profile, "company_description"));
    node["founder"] = Json{{"@type", "Person"}, {"name", ss(value_of(profile, "founder_name"))}};
    const QStringList same_as = build_same_as_links(profile);
    if (!same_as.isEmpty()) node["sameAs"] = string_list(same_as);
    return node;
}

Json build_website(const Json& profile) {
    const QString base = base_of(profile);
    Json node = Json::object();
    node["@id"] = ss(base + "#website");
    node["@type"] = "WebSite";
    node["url"] = ss(value_of(profile, "site_url"));
    node["name"] = ss(value_of(profile, "site_name"));
    node["publisher"] = ref(base + "#organization");
    // "{search_term_string}" is literal text, not a template. It must match the name given in
    // "query-input".
    node["potentialAction"] = Json{{"@type", "SearchAction"},
                                   {"target", ss(base + "/search?q={search_term_string}")},
                                   {"query-input", "required name=search_term_string"}};
    return node;
}

// The page id comes from page_url, not from the base. A Blog Post's "mainEntityOfPage" refers to
// this same id, and "dateModified" is the publish date.
Json build_webpage(const Json& profile, const PageContext& page) {
    const QString base = base_of(profile);
    Json node = Json::object();
    node["@id"] = ss(page.page_url + "#webpage");
    node["@type"] = "WebPage";
    node["url"] = ss(page.page_url);
    node["name"] = ss(page.title);
    node["description"] = ss(page.meta_description);
    node["isPartOf"] = ref(base + "#website");
    node["about"] = ref(base + "#organization");
    node["dateModified"] = ss(page.publish_date);
    node["inLanguage"] = "en";
    return node;
}

// Exactly one node type is chosen by page_type; unlisted types fall through to a generic WebPage
// with three elements. This node has no "@id", so no other node can refer to it. The financial
// offer always states a price of "0" in USD.
Json build_type_schema(const Json& profile, const PageContext& page, const Json& /*faq_items*/) {
    const QString base = base_of(profile);
    const std::string title = ss(page.title);
    const std::string meta = ss(page.meta_description);
    const std::string url = ss(page.page_url);
    Json node = Json::object();
    if (page.page_type == "Blog Post") {
        node["@type"] = "BlogPosting";
        node["headline"] = title;
        node["description"] = meta;
        node["datePublished"] = ss(page.publish_date);
        node["dateModified"] = ss(page.publish_date);
        node["author"] = Json{{"@type", "Person"}, {"name", ss(value_of(profile, "founder_name"))}};
        node["publisher"] = ref(base + "#organization");
        node["mainEntityOfPage"] = ref(page.page_url + "#webpage");
        node["keywords"] = string_list(QStringList{page.keyword} + page.secondary_keywords);
    } else if (page.page_type == "Financial Product") {
        node["@type"] = "FinancialProduct";
        node["name"] = ss(page.keyword);
        node["description"] = meta;
        node["provider"] = ref(base + "#organization");
        node["url"] = url;
        node["offers"] = Json{{"@type", "Offer"},
                              {"priceCurrency", "USD"},
                              {"price", "0"},
                              {"availability", "https://schema.org/InStock"}};
    } else if (page.page_type == "Product/Landing Page") {
        node["@type"] = "Service";
        node["name"] = ss(page.keyword);
        node["description"] = meta;
        node["provider"] = ref(base + "#organization");
        node["url"] = url;
        node["serviceType"] = ss(page.keyword);
        node["areaServed"] = "Global";
    } else if (page.page_type == "About Us") {
        node["@type"] = "AboutPage";
        node["name"] = title;
        node["description"] = meta;
        node["url"] = url;
        node["mainEntity"] = ref(base + "#organization");
    } else if (page.page_type == "Directory Listing") {
        node["@type"] = "CollectionPage";
        node["name"] = title;
        node["description"] = meta;
        node["url"] = url;
        const Json item = Json{{"@type", "ListItem"},
                               {"position", 1},
                               {"name", ss(value_of(profile, "site_name"))},
                               {"url", ss(value_of(profile, "site_url"))}};
        node["mainEntity"] = Json{{"@type", "ItemList"}, {"itemListElement", Json::array({item})}};
    } else {
        node["@type"] = "WebPage";
        node["name"] = title;
        node["description"] = meta;
        node["url"] = url;
        Json parts = Json::array();
        for (const char* name : {"Primary hero", "Trust and proof section", "FAQ section"}) {
            parts.push_back(Json{{"@type", "WebPageElement"}, {"name", name}});
        }
        node["mainContentOfPage"] = parts;
    }
    return node;
}

std::optional<Json> build_breadcrumbs(const PageContext& page) {
    // An empty URL, or one with no "//", yields no breadcrumb node at all, and the graph then
    // simply skips it.
    if (page.page_url.isEmpty()) return std::nullopt;
    // Query and fragment are not levels of the path: "/post?utm=1" is "Post".
    QString url = page.page_url;
    const qsizetype scheme_end = url.indexOf(QStringLiteral("//"));
    if (scheme_end < 0) return std::nullopt;
    for (qsizetype i = scheme_end + 2; i < url.size(); ++i) {
        if (url.at(i) == u'?' || url.at(i) == u'#') {
            url.truncate(i);
            break;
        }
    }
    const QString after = url.mid(scheme_end + 2);
    const qsizetype host_end = after.indexOf(u'/');
    const QString host = host_end < 0 ? after : after.left(host_end);
    const QString path = host_end < 0 ? QString() : after.mid(host_end);
    const QString home = url.left(scheme_end) + "//" + host;

    Json items = Json::array();
    items.push_back(
        Json{{"@type", "ListItem"}, {"position", 1}, {"name", "Home"}, {"item", ss(home)}});
    QString running = home;
    int position = 2;
    // Every item holds its whole running address, so the list grows with the
    // square of the depth: deeper levels are left out.
    const QStringList levels = path.split(u'/', Qt::SkipEmptyParts).mid(0, BREADCRUMB_LEVELS);
    for (const QString& level : levels) {
        running = strip_trailing_slashes(running) + "/" + level;
        QString name = level;
        name.replace(u'-', u' ');
        items.push_back(Json{{"@type", "ListItem"},
                             {"position", position++},
                             {"name", ss(text::title_case(name))},
                             {"item", ss(running)}});
    }
    return Json{{"@type", "BreadcrumbList"}, {"itemListElement", items}};
}

// Each item becomes one Question. An item that lacks "question" or "answer" yields an empty string
// for that field rather than being dropped.
Json build_faq_schema(const Json& faq_items) {
    Json questions = Json::array();
    for (const Json& item : faq_items) {
        questions.push_back(Json{
            {"@type", "Question"},
            {"name", ss(value_of(item, "question"))},
            {"acceptedAnswer", Json{{"@type", "Answer"}, {"text", ss(value_of(item, "answer"))}}}});
    }
    return Json{{"@type", "FAQPage"}, {"mainEntity", questions}};
}

namespace {

// Every "<" of the ASCII text sits inside a JSON string, where \u003c reads
// back as the same character.
std::string script_safe_dump(const Json& schema) {
    std::string dumped;
    // Long brand texts make a document of hundreds of kilobytes.
    dumped.reserve(64 * 1024);
    append_file_form(schema, dumped);
    // When there is no '<', the dump is returned as is, avoiding a second copy.
    if (dumped.find('<') == std::string::npos) return dumped;
    std::string out;
    out.reserve(dumped.size() + 64);
    for (char c : dumped) {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

}  // namespace

Json generate_seo_package(const Json& profile, const Json& page_input, const QDateTime& now) {
    const QString brand = value_of(profile, "site_name");
    const QString keyword_input = clean_text(value_of(page_input, "primary_keyword"));
    PageContext page;
    // An empty keyword falls back to the site name, so the title, meta description, FAQ and schema
    // always have a keyword to fill in.
    page.keyword = keyword_input.isEmpty() ? brand : keyword_input;
    page.page_type =
        has_value(page_input, "page_type") ? value_of(page_input, "page_type") : "Homepage";
    page.page_url = clean_text(value_of(page_input, "page_url"));
    if (page.page_url.isEmpty()) page.page_url = value_of(profile, "site_url");
    page.secondary_keywords = split_keywords(value_of(page_input, "secondary_keywords"));
    page.publish_date = clean_text(value_of(page_input, "publish_date"));
    // With no publish date given, today's date from now is used in "yyyy-MM-dd" form, which also
    // becomes the modified date in the schema.
    if (page.publish_date.isEmpty()) page.publish_date = now.date().toString("yyyy-MM-dd");

    // The FAQ is parsed with the resolved keyword, so the fallback questions name the site name
    // when no keyword was given.
    Json faq_items = parse_faq_text(value_of(page_input, "faq_text"), page.keyword, brand);
    page.title = build_title(page.keyword, brand, page.page_type);
    page.meta_description =
        build_meta(page.keyword, brand, value_of(page_input, "excerpt"), page.page_type);
    const QStringList headings = build_headings(page.keyword, brand, page.page_type);
    Json internal_links = build_internal_links_from_profile(profile, page.page_type);

    Json graph = Json::array();
    graph.push_back(build_organization(profile));
    graph.push_back(build_website(profile));
    graph.push_back(build_webpage(profile, page));
    graph.push_back(build_type_schema(profile, page, faq_items));
    if (auto crumbs = build_breadcrumbs(page)) graph.push_back(std::move(*crumbs));
    graph.push_back(build_faq_schema(faq_items));
    Json schema = Json::object();
    schema["@context"] = SCHEMA_CONTEXT;
    schema["@graph"] = std::move(graph);
    // The schema is stored both as a JSON object and as escaped text; the two are made from the
    // same graph.
    std::string schema_json = script_safe_dump(schema);

    Json package = Json::object();
    package["generated_at"] = ss(now.toString("yyyy-MM-dd HH:mm"));
    package["page_type"] = ss(page.page_type);
    package["primary_keyword"] = ss(page.keyword);
    package["secondary_keywords"] = string_list(page.secondary_keywords);
    package["title"] = ss(page.title);
    package["meta_description"] = ss(page.meta_description);
    package["headings"] = string_list(headings);
    package["internal_links"] = std::move(internal_links);
    package["faq_items"] = std::move(faq_items);
    package["schema"] = std::move(schema);
    package["schema_json"] = std::move(schema_json);
    return package;
}

// A non-object or empty package is rejected with an error and no path. Only std::exception errors
// from the export are turned into messages; anything else thrown propagates to the caller.
SeoExportResult save_seo_package(const StoragePaths& paths, const Json& package,
                                 const QDateTime& now) {
    SeoExportResult result;
    if (!package.is_object() || package.empty()) {
        result.error = "There is no SEO package to export.";
        return result;
    }
    try {
        result.path = export_seo_package(paths, package, now);
    } catch (const std::exception& e) {
        result.error = "The SEO package could not be exported. " + QString::fromUtf8(e.what());
    }
    return result;
}

}  // namespace quorvik::seo
