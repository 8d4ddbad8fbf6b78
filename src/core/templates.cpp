/*
 * Holds one built-in template, "Default", made once when the program starts and kept in TEMPLATES,
 * a map from name to {profile, seo, internal_links}. Lookups hand out copies, so callers may
 * change what they get without touching the table. new_account_password builds a password by
 * drawing one character from each character kind and the rest from all of them together, then
 * shuffling the result, so every draw is uniform.
 */
#include "core/templates.h"

#include <cstdint>
#include <utility>

#include "core/models.h"

namespace quorvik {

namespace {

// Every URL in the template is `site` plus a path, such as site + "/docs", so all links follow
// PLACEHOLDER_SITE_URL.
Json make_default_template() {
    const std::string site = PLACEHOLDER_SITE_URL;
    Json profile = Json::object();
    profile["username"] = "YourUsername";
    profile["email"] = PLACEHOLDER_EMAIL;
    profile["phone"] = "+15551234567";
    profile["password"] = "";  // each installation draws its own
    profile["bio_template"] =
        "Founder of [YourSite]. Learn more: [PrimaryLink] | Strategy details: [ExtraLink1] | "
        "Pricing: [ExtraLink2]";
    profile["site_name"] = "Your Crypto/Fintech Brand";
    profile["site_url"] = site;
    profile["logo_url"] = site + "/logo.png";
    profile["founding_year"] = "2023";
    profile["founder_name"] = "Your Name";
    profile["company_description"] =
        "Crypto and fintech company focused on secure, compliant, growth-driven solutions.";
    profile["default_anchor_text"] = "Your Crypto/Fintech Brand";
    profile["default_target_url"] = site;
    profile["extra_link_1_label"] = "Docs";
    profile["extra_link_1_anchor"] = "Platform Docs";
    profile["extra_link_1_url"] = site + "/docs";
    profile["extra_link_2_label"] = "Pricing";
    profile["extra_link_2_anchor"] = "Pricing & Plans";
    profile["extra_link_2_url"] = site + "/pricing";
    profile["same_as_links"] = "";
    profile["support_email"] = "";

    Json seo = Json::object();
    seo["primary_keyword"] = "best crypto trading platform";
    seo["secondary_keywords"] = "crypto trading bot, local trading bot, fintech automation";
    seo["page_url"] = site;
    seo["excerpt"] =
        "Security-first crypto and fintech software designed for trust, control, and long-term "
        "ownership.";
    seo["faq_text"] =
        "What does the platform do? | It helps traders and investors operate with more control "
        "and clearer risk management.\n"
        "Why trust the platform? | It emphasizes security, ownership, and transparent product "
        "positioning.";

    Json links = Json::array();
    // Appends {label, url, reason} in call order, so the list reads About, Docs, Blog.
    auto link = [&](const char* label, const std::string& url, const char* reason) {
        Json l = Json::object();
        l["label"] = label;
        l["url"] = url;
        l["reason"] = reason;
        links.push_back(l);
    };
    link("About", site + "/about", "Shows business legitimacy and experience.");
    link("Docs", site + "/docs", "Supports technical clarity and trust.");
    link("Blog", site + "/blog", "Builds supporting topical authority.");

    Json t = Json::object();
    t["profile"] = profile;
    t["seo"] = seo;
    t["internal_links"] = links;
    return t;
}

Json make_templates() {
    Json all = Json::object();
    all["Default"] = make_default_template();
    return all;
}

}  // namespace

const Json TEMPLATES = make_templates();

QStringList get_template_names() {
    QStringList names;
    // Names come in the map's own iteration order; with the one entry the list is just "Default".
    for (auto it = TEMPLATES.begin(); it != TEMPLATES.end(); ++it) names.append(qs(it.key()));
    return names;
}

QString get_default_template_name() {
    return "Default";
}

Json get_template(const QString& name) {
    auto it = TEMPLATES.find(ss(name));
    // The fallback lookup needs "Default" to be present in TEMPLATES, which make_templates always
    // adds, so `it` is never end() when it is dereferenced.
    if (it == TEMPLATES.end()) it = TEMPLATES.find(ss(get_default_template_name()));
    return *it;  // a copy
}

QString new_account_password(QRandomGenerator* source) {
    // A null `source` means the system generator is used.
    QRandomGenerator& random = source ? *source : *QRandomGenerator::system();
    // Below `n`, every value equally likely: draws past the last whole
    // multiple of `n` are thrown away.
    auto below = [&random](quint32 n) {
        // For n = 10: UINT32_MAX % 10 is 5, so limit is 4294967290 and exactly 4294967290 values
        // (a whole multiple of 10) are accepted. `n` must be nonzero; every caller passes the size
        // of a non-empty string.
        const quint32 limit = UINT32_MAX - UINT32_MAX % n;
        quint32 v = random.generate();
        while (v >= limit) v = random.generate();
        return qsizetype(v % n);
    };
    const QString upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const QString lower = "abcdefghijklmnopqrstuvwxyz";
    const QString digits = "0123456789";
    const QString symbols = QString::fromLatin1(ACCOUNT_PASSWORD_SYMBOLS);
    // The pool holds 26 + 26 + 10 + 13 = 75 characters.
    const QString all = upper + lower + digits + symbols;
    QString out;
    // The first four characters are one upper-case letter, one lower-case letter, one digit and
    // one symbol; the loop below fills the remaining 12 of the 16 from the whole pool.
    for (const QString* kind : {&upper, &lower, &digits, &symbols})
        out += kind->at(below(quint32(kind->size())));
    while (out.size() < ACCOUNT_PASSWORD_LENGTH) out += all.at(below(quint32(all.size())));
    // The four guaranteed kinds must not always lead.
    for (qsizetype i = out.size() - 1; i > 0; --i) std::swap(out[i], out[below(quint32(i + 1))]);
    return out;
}

}  // namespace quorvik
