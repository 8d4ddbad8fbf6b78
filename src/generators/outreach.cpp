/*
 * Writes outreach emails and labels the sites in the outreach picker. generate_outreach_email
 * collects shared values from the profile, the site and an optional context map, adds values for
 * the chosen outreach type and fills that type's subject and body templates. outreach_site_labels
 * makes duplicate site names distinct and keeps an empty label at the index of each empty name, so
 * positions still match the site list. The menu and outreach_site_index both build on those
 * labels, so a label that the menu shows maps back to the same site index.
 */
#include "generators/outreach.h"

#include <QSet>

#include "generators/text.h"

namespace quorvik::outreach {

// generate_outreach_email compares the type with these exact strings; any other text gets the
// guest-post email.
const QStringList OUTREACH_TYPES = {"Guest Post", "Directory Submission", "Broken-Link Outreach"};

namespace {

// Gives empty text for a non-map or a missing key; other values go through json_to_text, so
// numbers come back as text.
QString value_of(const Json& map, const char* key) {
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : qs(json_to_text(*it));
}

// Returns empty text when every value is empty.
QString first_non_empty(std::initializer_list<QString> values) {
    for (const QString& v : values) {
        if (!v.isEmpty()) return v;
    }
    return {};
}

bool is_scheme(QStringView text) {
    // The first character must be an ASCII letter; the check for ASCII comes first because
    // isLetter also accepts non-ASCII letters.
    if (text.isEmpty() || text.front().unicode() > 0x7f || !text.front().isLetter()) return false;
    for (QChar c : text) {
        const bool ok =
            (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == u'+' || c == u'-' || c == u'.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

QString _domain_label(const QString& url) {
    QStringView rest = QStringView(url).trimmed();
    const qsizetype colon = rest.indexOf(u':');
    // `colon > 0` means a leading ':' is never read as the end of a scheme.
    if (colon > 0 && is_scheme(rest.left(colon))) rest = rest.mid(colon + 1);
    QString netloc;
    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        qsizetype end = rest.size();
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest.at(i) == u'/' || rest.at(i) == u'?' || rest.at(i) == u'#') {
                end = i;
                break;
            }
        }
        netloc = rest.left(end).toString();
    }
    if (!netloc.isEmpty()) return netloc;
    // Returns the original, untrimmed url; the result is never empty.
    if (!url.isEmpty()) return url;
    return QStringLiteral("their site");
}

QString _resource_block(const Json& profile, const BacklinkSite& site) {
    struct Candidate {
        // These are references into `site`, so a Candidate is only valid while this call runs.
        const std::string& site_url;
        const char* profile_url_key;
        const std::string& site_label;
        const char* profile_label_key;
        const char* fixed_label;
    };
    const Candidate candidates[] = {
        {site.target_url, "default_target_url", site.anchor_text, "default_anchor_text",
         "Main resource"},
        {site.extra_link_1_url, "extra_link_1_url", site.extra_link_1_anchor, "extra_link_1_anchor",
         "Supporting resource 1"},
        {site.extra_link_2_url, "extra_link_2_url", site.extra_link_2_anchor, "extra_link_2_anchor",
         "Supporting resource 2"},
    };
    QStringList lines;
    for (const Candidate& c : candidates) {
        const QString url =
            !c.site_url.empty() ? qs(c.site_url) : value_of(profile, c.profile_url_key);
        if (url.isEmpty()) continue;
        QString label = qs(c.site_label);
        if (label.isEmpty()) {
            const bool has_key = profile.is_object() && profile.contains(c.profile_label_key);
            label = has_key ? value_of(profile, c.profile_label_key) : c.fixed_label;
        }
        lines.append("- " + label + ": " + url);
    }
    // There is no trailing newline; when no slot has a URL the result is empty text.
    return lines.join(u'\n');
}

OutreachEmail generate_outreach_email(const Json& profile, const BacklinkSite& site,
                                      const QString& outreach_type, const Json& context) {
    const QString company = value_of(profile, "site_name");
    const QString sender = first_non_empty({value_of(profile, "founder_name"), company});
    const QString sender_email =
        first_non_empty({value_of(profile, "email"), value_of(profile, "support_email")});
    const QString site_name = site.name.empty() ? QStringLiteral("there") : qs(site.name);
    // The domain comes from signup_url, or from profile_url when signup_url is empty.
    const QString domain =
        _domain_label(qs(site.signup_url.empty() ? site.profile_url : site.signup_url));
    const QString target_page_url = value_of(context, "target_page_url").trimmed();
    const QString broken_link_url = value_of(context, "broken_link_url").trimmed();
    const QString recipient =
        first_non_empty({value_of(context, "recipient_name").trimmed(), "there"});
    const QString role = value_of(context, "recipient_role").trimmed();
    const QString angle = value_of(context, "angle").trimmed();
    const QString cta = value_of(context, "call_to_action").trimmed();
    const QString resources = _resource_block(profile, site);
    const QString description = value_of(profile, "company_description").trimmed();
    const QString intro = first_non_empty({description, "I run " + company + "."});
    const QString angle_text = first_non_empty(
        {angle, text::fill_template("I think the fit is strong because your audience would find "
                                    "value in what {company} offers.",
                                    {{"company", company}})});
    QString signoff = "Best,\n" + sender + "\n" + company;
    if (!sender_email.isEmpty()) signoff += "\n" + sender_email;

    // These values are shared by all three templates; each branch below appends the keys only its
    // own template uses.
    QList<QPair<QString, QString>> values = {
        {"company", company},     {"site", site_name},  {"domain", domain},
        {"recipient", recipient}, {"intro", intro},     {"angle_text", angle_text},
        {"resources", resources}, {"signoff", signoff},
    };
    QString subject_tmpl;
    QString body_tmpl;
    QString fallback_cta;
    if (outreach_type == "Directory Submission") {
        subject_tmpl = "Directory submission idea for {site}: {company}";
        body_tmpl =
            "Hi {recipient},\n\nI wanted to reach out about listing {company} on {site}. "
            "{intro}\n\n{angle_text}\n\nA few relevant links in case they help with review:\n"
            "{resources}\n\n{cta}\n\n{signoff}";
        fallback_cta =
            "If you accept submissions, I would be glad to send over any additional copy, "
            "screenshots, or category details you need.";
    } else if (outreach_type == "Broken-Link Outreach") {
        subject_tmpl = "Possible broken link on {domain}";
        body_tmpl =
            "Hi {recipient},\n\nI was reading {page} and noticed what looks like a broken or "
            "outdated link{at_link}.\n\n{intro}\n\nIf helpful, one of these resources may work as "
            "a replacement depending on the context:\n{resources}\n\n{angle_text}\n\n{cta}\n\n"
            "{signoff}";
        fallback_cta =
            "If you want, I can point to the most relevant replacement based on the exact page "
            "section.";
        // `domain` is never empty, so {page} always gets some text.
        values.append({"page", first_non_empty({target_page_url, qs(site.signup_url),
                                                qs(site.profile_url), domain})});
        // With no broken URL, {at_link} is empty and the sentence ends at "link.".
        values.append(
            {"at_link", broken_link_url.isEmpty() ? QString() : " at " + broken_link_url});
    } else {
        subject_tmpl = "Guest post idea for {site}";
        body_tmpl =
            "Hi {recipient},\n\nI have been following {site}{role_text}. I run {company}."
            "{intro_rest}\n\n{angle_text}\n\nRelevant background links:\n{resources}\n\n{cta}\n\n"
            "{signoff}";
        fallback_cta =
            "If any of these angles fit, I can send over a short outline and tailor it to your "
            "editorial style.";
        values.append({"role_text", role.isEmpty()
                                        ? QString()
                                        : " and thought it could be relevant for your " + role});
        values.append({"intro_rest", description.isEmpty() ? QString() : " " + description});
    }
    // Set after the branch, because the fallback call to action depends on the type.
    values.append({"cta", first_non_empty({cta, fallback_cta})});
    return {text::fill_template(subject_tmpl, values), text::fill_template(body_tmpl, values)};
}

// Example: ["A", "A", "A (2)"] gives ["A", "A (3)", "A (2)"]. The second "A" skips "A (2)" because
// a real name already uses it, and the real "A (2)" keeps its own name.
QStringList outreach_site_labels(const QStringList& site_names) {
    QSet<QString> taken;
    for (const QString& name : site_names) {
        // Every real name is reserved before any suffix is chosen, so a suffixed label never
        // collides with a name that comes later in the list.
        if (!name.isEmpty()) taken.insert(name);
    }
    QSet<QString> given;
    QStringList labels;
    for (const QString& name : site_names) {
        if (name.isEmpty()) {
            labels.append(QString());
            continue;
        }
        if (!given.contains(name)) {
            given.insert(name);
            labels.append(name);
            continue;
        }
        QString label;
        for (int n = 2;; ++n) {
            // Names are read literally: "%1" in a name is no marker.
            label = name + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
            if (!taken.contains(label)) break;
        }
        // Reserving the new label makes a third copy of the same name move on to the next number.
        taken.insert(label);
        labels.append(label);
    }
    return labels;
}

OutreachSiteMenu outreach_site_menu(const QStringList& site_names, const QString& current,
                                    int selected_index) {
    return outreach_site_menu_of_labels(outreach_site_labels(site_names), current, selected_index);
}

// Empty labels are left out of the choices. With no choices left, NO_SITES_LOADED is both the only
// choice and the selection.
OutreachSiteMenu outreach_site_menu_of_labels(const QStringList& labels, const QString& current,
                                              int selected_index) {
    OutreachSiteMenu menu;
    for (const QString& label : labels) {
        if (!label.isEmpty()) menu.choices.append(label);
    }
    if (menu.choices.isEmpty()) {
        menu.choices.append(NO_SITES_LOADED);
        menu.selected = NO_SITES_LOADED;
        return menu;
    }
    const QString wanted = current.trimmed();
    // Order of precedence: a label that matches `current`, then the label at `selected_index`,
    // then the first choice.
    if (menu.choices.contains(wanted)) {
        menu.selected = wanted;
    } else if (selected_index >= 0 && selected_index < labels.size() &&
               !labels[selected_index].isEmpty()) {
        menu.selected = labels[selected_index];
    } else {
        menu.selected = menu.choices.front();
    }
    return menu;
}

// Rebuilds the labels from the same names, so a label from outreach_site_menu maps back to its
// index in `site_names`. Labels are unique, so indexOf finds only that site.
std::optional<int> outreach_site_index(const QStringList& site_names, const QString& choice) {
    const QString wanted = choice.trimmed();
    if (wanted.isEmpty()) return std::nullopt;
    const QStringList labels = outreach_site_labels(site_names);
    const qsizetype at = labels.indexOf(wanted);
    if (at < 0) return std::nullopt;
    return static_cast<int>(at);
}

}  // namespace quorvik::outreach
