#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "automation/browser/browser.h"
#include "automation/field_purpose.h"
#include "core/json_text.h"

namespace quorvik::fields {

// How long a run waits after the load event for the network to go quiet;
// a page that polls the network is filled after this, not after the
// navigation time-out.
inline constexpr int kIdleCapMs = 3000;

// On a page whose network went quiet, how long after its load event a field
// that nothing found is still waited for, unless the page keeps adding fields.
// Scripts that add a field a second after load are still caught.
inline constexpr int kQuietLateFieldMs = 1500;

// One value and the selector whose matches are its first candidates.
struct FieldRow {
    QString selector;
    QString value;
    Purpose purpose = Purpose::Unknown;  // what the value is
    QString phrase;                      // for the log: "the user name"
    // Whether a field that declares the purpose may stand in when the
    // selector finds none (not where two values share a purpose).
    bool may_add = true;
};

// Link fields: the nth usable match gets the nth value.
struct LinkPass {
    QString selector;
    QStringList values;
    int timeout_ms = 1500;
};

struct FillOptions {
    // All rows share this window: a field that is missing, or present but
    // not yet ready, is looked for again until it passes.
    int window_ms = 2500;
    // Whether a row none of whose candidates exists yet is waited for.
    bool wait_for_missing = true;
    // When set, a row none of whose candidates is usable yet is waited for
    // only this long, renewed each time the page adds or removes fields,
    // never past the window.
    int missing_wait_ms = -1;
};

// What a box takes by what it asks for, whatever selector found it: the
// values of the one field-purpose table both runs share. An empty value
// leaves such boxes alone.
struct PurposeValues {
    QString listing_name;  // a company, business, listing or site name or title
    QString website;       // for one website box no row took; further ones are the link passes'
    QString anchor_text;   // link text, anchor text, link title
    QString description;   // long and short description boxes (cut to fit)
    QString email;
    QString person_name;  // contact, owner, "your name"
    QString logo;
    QString keywords;
    QStringList same_as;  // social profile links; each goes only to its service's box
    QString street_address, city, region, postal_code, country;

    // The value for a box read as `reading`; empty for none.
    QString value_for(const PurposeReading& reading) const;
};

// The shared values from the brand, given what the run itself chose for the
// website, the e-mail, the anchor text and the description box.
PurposeValues purpose_values(const Json& brand, const QString& website, const QString& email,
                             const QString& anchor_text, const QString& description);

// The link in `same_as` on the service's host ("facebook.com", "x.com",
// "mastodon" for any instance); empty when there is none.
QString social_link(const QString& service, const QStringList& same_as);

// What one run fills: its rows, its link passes, the boxes it fills by
// purpose and its wait.
struct FillPlan {
    std::vector<FieldRow> rows;
    std::vector<LinkPass> passes;
    PurposeValues by_purpose;
    FillOptions options;
};

// Fills the rows in their order, then the link passes. Candidates come from
// the rows' selectors first; a candidate whose own declarations say it asks
// for something else is skipped, a password goes only into a password box,
// and nothing hidden, disabled, read-only or
// placed where nobody can see it is filled. Where no selector found a
// usable field, a field that declares the value (autocomplete token, type,
// label) is added; a confirmation field after a filled password or e-mail
// gets the same value. Then each box no row took gets its purpose's value
// (by_purpose), and the link passes run; social, back-link and other boxes
// the user chooses never take a link. Boxes on a step of the form not shown
// yet are left alone and logged. Each filled box is read back; one that
// holds something else is filled once more, then logged if it still does.
// Each added or skipped candidate is logged once. Returns the number of fills. A closed or stopped
// browser raises BrowserClosedError; other failures only cost their field.
int fill_fields(browser::Page& page, const FillPlan& plan,
                const std::function<void(const QString&)>& log);

// Opens url and waits for its load event, then for network idle for at
// most kIdleCapMs. Returns the time spent since the load event, which
// counts against the fill's window: the window is meant for fields that
// arrive after load, and they may have arrived meanwhile.
int open_form(browser::Page& page, const QString& url, int navigation_timeout_ms);

// The plan with its window shortened by waited_ms (never below zero: one
// look at the page is always taken). When the page went quiet before
// kIdleCapMs, missing fields are waited for until kQuietLateFieldMs after load.
FillPlan after_waiting(FillPlan plan, int waited_ms);

// The brand's text value of `key`; empty when absent.
inline QString brand_text(const Json& brand, const char* key) {
    if (!brand.is_object()) return {};
    auto it = brand.find(key);
    return it == brand.end() ? QString() : qs(json_to_text(*it));
}

// A record's own value, or the brand's where the record leaves it empty.
inline QString either(const std::string& own, const Json& brand, const char* key) {
    return own.empty() ? brand_text(brand, key) : qs(own);
}

// The log's warning when `email` is still at the template's placeholder
// domain, which no mail ever reaches; empty otherwise.
QString placeholder_email_notice(const QString& email);

}  // namespace quorvik::fields
