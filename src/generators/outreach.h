#pragma once

// Outreach e-mail drafts (guest post, directory submission, broken link) from
// the brand profile, one backlink site and the tab's free-text inputs, and the
// choices of the tab's target-site menu. Pure functions.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/json_text.h"
#include "core/models.h"

namespace quorvik::outreach {

// The kinds in menu order.
extern const QStringList OUTREACH_TYPES;

struct OutreachEmail {
    QString subject;
    QString body;
};

// `profile` is the brand profile map, `context` the tab's saved form
// ("recipient_name", "recipient_role", "target_page_url", "broken_link_url",
// "angle", "call_to_action"). A kind other than the last two is a guest post.
OutreachEmail generate_outreach_email(const Json& profile, const BacklinkSite& site,
                                      const QString& outreach_type, const Json& context);

// The host part of `url` (user and port included), else the text itself,
// else "their site".
QString _domain_label(const QString& url);
// "- {label}: {url}" per link that has a URL, joined by line breaks.
QString _resource_block(const Json& profile, const BacklinkSite& site);

// The target-site menu. Every named site gets one label: its name, and for a
// second or later site of the same name "{name} (2)", "{name} (3)", ..., so
// each site can be chosen. Sites without a name get no entry.
inline constexpr const char* NO_SITES_LOADED = "No sites loaded";

struct OutreachSiteMenu {
    QStringList choices;  // labels in queue order, or just "No sites loaded"
    QString selected;     // the choice to show
};

// Labels aligned with `site_names` (empty for a site without a name).
QStringList outreach_site_labels(const QStringList& site_names);
// The menu after the queue changed: the current choice stays while it is
// still offered; otherwise the site selected in the queue (`selected_index`,
// -1 for none), else the first choice.
OutreachSiteMenu outreach_site_menu(const QStringList& site_names, const QString& current,
                                    int selected_index);
// The same from labels already made by outreach_site_labels.
OutreachSiteMenu outreach_site_menu_of_labels(const QStringList& labels, const QString& current,
                                              int selected_index);
// The queue position of the site a menu choice stands for.
std::optional<int> outreach_site_index(const QStringList& site_names, const QString& choice);

}  // namespace quorvik::outreach
