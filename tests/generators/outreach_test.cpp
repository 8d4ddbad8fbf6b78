/*
 * Tests the outreach email generator. The cases cover its three templates chosen by type, the
 * fallbacks for empty profile, site or context fields, the signature, the resource link block and
 * the domain label used in subjects. The site menu is tested too: it gives duplicate site names
 * distinct labels and picks a fallback when the chosen site is gone. The fixtures build a fully
 * filled profile, site and context, and the tests compare whole texts or look for fragments.
 */
#include "generators/outreach.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "support/qt_printers.h"

// Failure messages may name texts.
static std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toStdString();
}

using namespace quorvik;
using namespace quorvik::outreach;

namespace {

// Starting from PROFILE_DEFAULTS fills every other key. The second extra link is left empty, so
// the resource block has two lines.
Json brand() {
    Json p = PROFILE_DEFAULTS;
    p["site_name"] = "Acme";
    p["founder_name"] = "Ada";
    p["email"] = "ada@acme.test";
    p["support_email"] = "help@acme.test";
    p["company_description"] = "Acme builds tools for teams.";
    p["default_target_url"] = "https://acme.test";
    p["default_anchor_text"] = "Acme";
    p["extra_link_1_url"] = "https://acme.test/docs";
    p["extra_link_1_anchor"] = "Docs";
    p["extra_link_2_url"] = "";
    p["extra_link_2_anchor"] = "";
    return p;
}

BacklinkSite site() {
    BacklinkSite s;
    s.name = "Dir One";
    s.signup_url = "https://dir.test/join";
    s.profile_url = "https://dir.test/p/acme";
    return s;
}

Json context() {
    return Json{{"outreach_type", "Guest Post"},
                {"selected_site_name", "Dir One"},
                {"recipient_name", "Sam"},
                {"recipient_role", "editor"},
                {"target_page_url", "https://dir.test/resources"},
                {"broken_link_url", "https://old.test/gone"},
                {"angle", "Your readers ask about onboarding."},
                {"call_to_action", "Shall I send a draft?"}};
}

}  // namespace

TEST(Outreach, TypesInMenuOrder) {
    EXPECT_EQ(OUTREACH_TYPES,
              (QStringList{"Guest Post", "Directory Submission", "Broken-Link Outreach"}));
}

TEST(Outreach, ThreeKindsWordForWord) {
    // The block lists the main target with its anchor, then extra link 1; the empty second link is
    // left out.
    const QString resources = "- Acme: https://acme.test\n- Docs: https://acme.test/docs";
    const QString signoff = "Best,\nAda\nAcme\nada@acme.test";
    struct Case {
        const char* type;
        QString subject;
        QString body;
    } cases[] = {
        {"Guest Post", "Guest post idea for Dir One",
         "Hi Sam,\n\nI have been following Dir One and thought it could be relevant for your "
         "editor. I run Acme. Acme builds tools for teams.\n\nYour readers ask about "
         "onboarding.\n\nRelevant background links:\n" +
             resources + "\n\nShall I send a draft?\n\n" + signoff},
        {"Directory Submission", "Directory submission idea for Dir One: Acme",
         "Hi Sam,\n\nI wanted to reach out about listing Acme on Dir One. Acme builds tools for "
         "teams.\n\nYour readers ask about onboarding.\n\nA few relevant links in case they help "
         "with review:\n" +
             resources + "\n\nShall I send a draft?\n\n" + signoff},
        {"Broken-Link Outreach", "Possible broken link on dir.test",
         "Hi Sam,\n\nI was reading https://dir.test/resources and noticed what looks like a "
         "broken or outdated link at https://old.test/gone.\n\nAcme builds tools for teams.\n\nIf "
         "helpful, one of these resources may work as a replacement depending on the context:\n" +
             resources + "\n\nYour readers ask about onboarding.\n\nShall I send a draft?\n\n" +
             signoff},
        // Any other kind is a guest post.
        {"Cold Pitch", "Guest post idea for Dir One", ""},
    };
    for (const auto& c : cases) {
        const OutreachEmail mail = generate_outreach_email(brand(), site(), c.type, context());
        EXPECT_EQ(mail.subject, c.subject) << c.type;
        if (!c.body.isEmpty()) {
            EXPECT_EQ(mail.body, c.body) << c.type;
        }
    }
}

TEST(Outreach, FallbacksWhenInputsAreEmpty) {
    Json bare_ctx = Json::object();
    Json no_desc = brand();
    no_desc["company_description"] = "  ";
    BacklinkSite nameless;  // no name, no URLs

    // "there" stands in for both the recipient and the site name. A whitespace-only description is
    // replaced by a generic sentence about fit, and the missing angle and call to action get
    // kind-specific sentences.
    const auto guest = generate_outreach_email(no_desc, nameless, "Guest Post", bare_ctx);
    EXPECT_EQ(guest.subject, "Guest post idea for there");
    EXPECT_TRUE(
        guest.body.startsWith("Hi there,\n\nI have been following there. I run Acme.\n\n"
                              "I think the fit is strong because your audience would find "
                              "value in what Acme offers.\n\n"))
        << guest.body;
    EXPECT_TRUE(guest.body.contains(
        "\n\nIf any of these angles fit, I can send over a short outline and tailor it to your "
        "editorial style.\n\n"));

    const auto dir = generate_outreach_email(no_desc, nameless, "Directory Submission", bare_ctx);
    EXPECT_TRUE(dir.body.contains("listing Acme on there. I run Acme.\n\n")) << dir.body;
    EXPECT_TRUE(
        dir.body.contains("If you accept submissions, I would be glad to send over any "
                          "additional copy, screenshots, or category details you need."));

    const auto broken =
        generate_outreach_email(no_desc, nameless, "Broken-Link Outreach", bare_ctx);
    EXPECT_EQ(broken.subject, "Possible broken link on their site");
    EXPECT_TRUE(broken.body.startsWith(
        "Hi there,\n\nI was reading their site and noticed what looks like a broken or outdated "
        "link.\n\nI run Acme.\n\n"))
        << broken.body;
    // Without a broken link URL, the " at <url>" part is left out entirely.
    EXPECT_FALSE(broken.body.contains(" at "));
    EXPECT_TRUE(
        broken.body.contains("If you want, I can point to the most relevant replacement "
                             "based on the exact page section."));

    Json with_page = bare_ctx;
    // The page URL is trimmed before use.
    with_page["target_page_url"] = " https://x.test/page ";
    EXPECT_TRUE(generate_outreach_email(no_desc, nameless, "Broken-Link Outreach", with_page)
                    .body.contains("I was reading https://x.test/page and noticed"));
    // The sign-up URL, else the profile URL, names the page and the site.
    BacklinkSite only_profile;
    only_profile.profile_url = "https://dir.test/p/acme";
    const auto by_profile =
        generate_outreach_email(no_desc, only_profile, "Broken-Link Outreach", bare_ctx);
    EXPECT_EQ(by_profile.subject, "Possible broken link on dir.test");
    EXPECT_TRUE(by_profile.body.contains("I was reading https://dir.test/p/acme and"));
    BacklinkSite no_scheme;
    no_scheme.signup_url = "dir.test/join";
    // Without a scheme, the whole URL is kept as the label.
    EXPECT_EQ(generate_outreach_email(no_desc, no_scheme, "Broken-Link Outreach", bare_ctx).subject,
              "Possible broken link on dir.test/join");
}

// An empty block sits between the newline after the heading and the blank line before the next
// paragraph, which gives three newlines in a row.
TEST(Outreach, EmptyResourceBlockLeavesTwoBlankLines) {
    Json p = brand();
    for (const char* key : {"default_target_url", "extra_link_1_url", "extra_link_2_url"})
        p[key] = "";
    const auto mail = generate_outreach_email(p, site(), "Guest Post", Json::object());
    EXPECT_TRUE(mail.body.contains("Relevant background links:\n\n\nIf any of these angles fit"))
        << mail.body;
}

TEST(Outreach, Signature) {
    // The signature lists the founder name, else the site name, then the site name, then the
    // personal email, else the support email. The email line is omitted when both are empty.
    struct Case {
        const char* founder;
        const char* email;
        const char* support;
        const char* signoff;
    } cases[] = {
        {"Ada", "ada@acme.test", "help@acme.test", "Best,\nAda\nAcme\nada@acme.test"},
        {"Ada", "", "help@acme.test", "Best,\nAda\nAcme\nhelp@acme.test"},
        {"", "ada@acme.test", "", "Best,\nAcme\nAcme\nada@acme.test"},
        {"Ada", "", "", "Best,\nAda\nAcme"},
        {"", "", "", "Best,\nAcme\nAcme"},
    };
    for (const auto& c : cases) {
        Json p = brand();
        p["founder_name"] = c.founder;
        p["email"] = c.email;
        p["support_email"] = c.support;
        for (const QString& type : OUTREACH_TYPES) {
            const QString body = generate_outreach_email(p, site(), type, context()).body;
            EXPECT_TRUE(body.endsWith(QString("\n\n") + c.signoff)) << body.toStdString();
        }
    }
}

TEST(Outreach, DomainLabel) {
    // Only text starting with a scheme and "//", or with "//" alone, is cut to its authority,
    // credentials and port included. The input is trimmed and its case kept; other text stays
    // whole, and empty text becomes "their site".
    const std::pair<const char*, const char*> cases[] = {
        {"https://dir.test/join", "dir.test"},
        {"  https://user:pw@dir.test:8443/x?y#z  ", "user:pw@dir.test:8443"},
        {"HTTP://Dir.Test?x=1", "Dir.Test"},
        {"//cdn.test/a", "cdn.test"},
        {"dir.test/join", "dir.test/join"},
        {"localhost:8080//x", "localhost:8080//x"},
        {"https://", "https://"},
        {"", "their site"},
    };
    for (const auto& [url, label] : cases) EXPECT_EQ(_domain_label(url), label) << url;
}

// Each slot prefers the site's own link. Slot 1 falls back to the profile's URL with its present
// but empty anchor, and slot 2's anchor key is missing, so the fixed label is used.
TEST(Outreach, ResourceBlockPrefersTheSite) {
    BacklinkSite s;
    s.target_url = "https://site.test/landing";
    s.anchor_text = "Landing";
    s.extra_link_2_url = "https://site.test/two";
    Json p = Json{{"default_target_url", "https://acme.test"},
                  {"default_anchor_text", "Acme"},
                  {"extra_link_1_url", "https://acme.test/docs"},
                  {"extra_link_1_anchor", ""}};
    // The profile has a key with an empty anchor: "- : ..."; it lacks the
    // second anchor's key: the fixed label.
    EXPECT_EQ(_resource_block(p, s),
              "- Landing: https://site.test/landing\n- : https://acme.test/docs\n"
              "- Supporting resource 2: https://site.test/two");
    // Empty inputs give an empty block, and a main link without an anchor key is labelled "Main
    // resource".
    EXPECT_EQ(_resource_block(Json::object(), BacklinkSite{}), "");
    EXPECT_EQ(_resource_block(Json{{"default_target_url", "https://a.test"}}, BacklinkSite{}),
              "- Main resource: https://a.test");
}

// Every marker of every kind is filled whichever input is missing.
TEST(Outreach, NoMarkerSurvives) {
    const Json full_brand = brand();
    const Json full_ctx = context();
    const BacklinkSite full_site = site();
    struct Variant {
        std::string label;
        Json profile;
        BacklinkSite site;
        Json ctx;
    };
    // The variants are: everything set, each profile key blanked, each of three site fields
    // blanked, each context key blanked, everything empty, and every profile key present but
    // empty.
    std::vector<Variant> variants = {{"all set", full_brand, full_site, full_ctx}};
    for (auto it = full_brand.begin(); it != full_brand.end(); ++it) {
        Variant v{"profile " + it.key(), full_brand, full_site, full_ctx};
        v.profile[it.key()] = "";
        variants.push_back(v);
    }
    for (const char* field : {"name", "signup_url", "profile_url"}) {
        Variant v{std::string("site ") + field, full_brand, full_site, full_ctx};
        Json m = full_site.to_dict();
        m[field] = "";
        v.site = BacklinkSite::from_dict(m);
        variants.push_back(v);
    }
    for (auto it = full_ctx.begin(); it != full_ctx.end(); ++it) {
        Variant v{"context " + it.key(), full_brand, full_site, full_ctx};
        v.ctx[it.key()] = "";
        variants.push_back(v);
    }
    variants.push_back({"all empty", Json::object(), BacklinkSite{}, Json::object()});
    Json empty_values = full_brand;
    for (auto& [key, value] : empty_values.items()) value = "";
    variants.push_back({"all keys empty", empty_values, BacklinkSite{}, Json::object()});

    // A marker is a lowercase word in braces, the form the templates fill.
    const QRegularExpression marker("\\{[a-z_]+\\}");
    for (const auto& v : variants) {
        for (const QString& type : OUTREACH_TYPES) {
            const auto mail = generate_outreach_email(v.profile, v.site, type, v.ctx);
            EXPECT_FALSE(marker.match(mail.subject).hasMatch()) << v.label << " " << mail.subject;
            EXPECT_FALSE(marker.match(mail.body).hasMatch()) << v.label << " " << mail.body;
            EXPECT_FALSE(mail.subject.isEmpty());
            EXPECT_TRUE(mail.body.startsWith("Hi ")) << v.label;
        }
    }
}

TEST(Outreach, TextsComeThroughUnchanged) {
    const QString name = QString::fromUtf8("Café Łódź 東京");
    Json p = brand();
    p["site_name"] = ss(name);
    // Braces in user text must come through literally and must not be filled as markers.
    p["company_description"] = "We write {cta} and {site} literally.";
    BacklinkSite s = site();
    s.name = ss(name + " 😀");
    Json ctx = context();
    ctx["recipient_name"] = ss(name);
    for (const QString& type : OUTREACH_TYPES) {
        const auto mail = generate_outreach_email(p, s, type, ctx);
        EXPECT_TRUE(mail.body.startsWith("Hi " + name + ",\n\n")) << type;
        // This is the signature's site-name line followed by the email line.
        EXPECT_TRUE(mail.body.contains("\n" + name + "\nada@acme.test")) << type;
        EXPECT_TRUE(mail.body.contains("We write {cta} and {site} literally.")) << type;
    }
    EXPECT_EQ(generate_outreach_email(p, s, "Directory Submission", ctx).subject,
              "Directory submission idea for " + name + QString::fromUtf8(" 😀: ") + name);
}

TEST(OutreachSiteMenu, DuplicateNamesGetTheirOwnLabels) {
    // The first occurrence keeps the plain name, and later duplicates get the next free number.
    // The third entry would be "(2)", but that label is taken by a real name, so it gets "(3)" and
    // the last one gets "(4)". Empty names keep empty labels and are left out of the choices.
    const QStringList names = {"Acme", "", "Acme", "Acme (2)", "Beta", "Acme"};
    EXPECT_EQ(outreach_site_labels(names),
              (QStringList{"Acme", "", "Acme (3)", "Acme (2)", "Beta", "Acme (4)"}));
    const OutreachSiteMenu menu = outreach_site_menu(names, "Acme (3)", -1);
    EXPECT_EQ(menu.choices, (QStringList{"Acme", "Acme (3)", "Acme (2)", "Beta", "Acme (4)"}));
    EXPECT_EQ(menu.selected, "Acme (3)");
    // A plain name is its first site, as a stored choice always was.
    EXPECT_EQ(outreach_site_index(names, " Acme "), 0);
    EXPECT_EQ(outreach_site_index(names, "Acme (3)"), 2);
    EXPECT_EQ(outreach_site_index(names, "Acme (2)"), 3);
    EXPECT_EQ(outreach_site_index(names, "acme"), std::nullopt);
    EXPECT_EQ(outreach_site_index(names, ""), std::nullopt);
    EXPECT_EQ(outreach_site_index(names, NO_SITES_LOADED), std::nullopt);
}

// When the current label is gone, the queue's selected index is used if it is in range and names a
// site. Otherwise the first choice is used, and NO_SITES_LOADED is used when no site has a name.
TEST(OutreachSiteMenu, FallbackWhenTheChosenSiteIsGone) {
    struct Case {
        const char* label;
        QStringList names;
        QString current;
        int selected_index;
        QString selected;
        QStringList choices;
    } cases[] = {
        {"still there", {"A", "B"}, " B ", 0, "B", {"A", "B"}},
        {"deleted: queue selection", {"A", "C"}, "B", 1, "C", {"A", "C"}},
        {"deleted, no selection", {"A", "C"}, "B", -1, "A", {"A", "C"}},
        {"selection out of range", {"A", "C"}, "B", 7, "A", {"A", "C"}},
        {"selected site has no name", {"A", ""}, "B", 1, "A", {"A"}},
        {"duplicate deleted", {"A", "A"}, "A (3)", 1, "A (2)", {"A", "A (2)"}},
        {"no sites", {}, "B", 0, NO_SITES_LOADED, {NO_SITES_LOADED}},
        {"only nameless sites", {"", ""}, "", 0, NO_SITES_LOADED, {NO_SITES_LOADED}},
    };
    for (const auto& c : cases) {
        const OutreachSiteMenu menu = outreach_site_menu(c.names, c.current, c.selected_index);
        EXPECT_EQ(menu.selected, c.selected) << c.label;
        EXPECT_EQ(menu.choices, c.choices) << c.label;
    }
}
