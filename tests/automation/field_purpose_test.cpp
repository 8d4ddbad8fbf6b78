// The shared field-purpose table as listings use it: what a box asks for,
// how a text is cut to a box, which social link goes where, and which brand
// values the runs offer. No browser.

#include "automation/field_purpose.h"

#include <gtest/gtest.h>

#include "automation/field_filler.h"
#include "core/models.h"
#include "core/storage.h"

namespace quorvik::test {
namespace {

using fields::FieldFacts;
using fields::Purpose;

// Each case pairs one field's facts with the purpose read_purpose must give, and the loop prints
// the reading's reason on a mismatch so a failing case shows which clue won. The cases' own
// wording ties the sixth string to the label, the eighth to help text and the fifth to an
// autocomplete token.
TEST(FieldPurpose, ListingBoxesSayWhatTheyAskFor) {
    // The service defaults to empty, so only the Social cases name one, and every other case also
    // checks that no service was read.
    struct Case {
        const char* what;
        FieldFacts field;
        Purpose purpose;
        const char* service = "";
    };
    // The cases pin near misses rather than easy matches: "City Area" must not read as City,
    // "Website name" must not read as an address, "Job title" must not read as Company despite
    // "title", and "f_8a1c_mail" under "Business Name" must follow the label, not the "mail" in
    // its name.
    const Case cases[] = {
        {"a listing's title",
         {"input", "text", "title[en_US]", "titleen_US", "", "Title", "", "", ""},
         Purpose::Company},
        {"a website's name is no address",
         {"input", "text", "site_name", "site_name", "", "Website name:*", "", "", ""},
         Purpose::Company},
        {"a job title is the user's choice",
         {"input", "text", "jt", "", "", "Job title", "", "", ""},
         Purpose::Other},
        {"link text",
         {"input", "text", "listingfields[5][1]", "", "", "Link Text (optional)", "", "", ""},
         Purpose::Anchor},
        {"a short description before a description",
         {"textarea", "", "excerpt", "", "", "Short Description", "", "", ""},
         Purpose::ShortText},
        {"a tagline", {"input", "text", "tagline", "", "", "", "", "", ""}, Purpose::ShortText},
        {"ad details are its description",
         {"textarea", "", "ad_details", "", "", "Ad Details *", "", "", ""},
         Purpose::Text},
        // An e-mail box that is a plain text box, by its label or by its name.
        {"e-mail by label",
         {"input", "text", "guest", "", "", "Your email address:*", "", "", ""},
         Purpose::Email},
        {"e-mail by name",
         {"input", "text", "contactEmail", "contactEmail", "", "", "", "", ""},
         Purpose::Email},
        // What a person reads wins over a machine name.
        {"a label asking for a name over a login-like name",
         {"input", "text", "user_login", "user_login", "", "Name", "", "", ""},
         Purpose::FullName},
        {"help text asking for a name over a login-like name",
         {"input", "text", "user_login", "user_login", "", "", "", "Enter your name.", ""},
         Purpose::FullName},
        {"a meaningless name under a label",
         {"input", "text", "f_8a1c_mail", "", "", "Business Name", "", "", ""},
         Purpose::Company},
        {"a contact name",
         {"input", "text", "contactName", "contactName", "", "", "", "", ""},
         Purpose::FullName},
        {"a first name is only part of one",
         {"input", "text", "first", "", "", "First name", "", "", ""},
         Purpose::PersonName},
        // Social boxes, whatever their type says.
        {"facebook URL",
         {"input", "url", "fb_url", "", "", "Facebook page", "", "", ""},
         Purpose::Social,
         "facebook.com"},
        {"X",
         {"input", "text", "twitter", "", "", "X (formerly Twitter)", "", "", ""},
         Purpose::Social,
         "x.com"},
        {"mastodon",
         {"input", "text", "mastodon", "", "", "", "", "", ""},
         Purpose::Social,
         "mastodon"},
        {"reciprocal by label",
         {"input", "text", "recip_url", "", "", "Recip URL", "", "", ""},
         Purpose::Reciprocal},
        {"back link page",
         {"input", "url", "back", "back", "", "Back link’s page URL:*", "", "", ""},
         Purpose::Reciprocal},
        {"keywords",
         {"input", "text", "keywords", "", "", "Keywords", "", "", ""},
         Purpose::Keywords},
        {"tags", {"input", "text", "x", "", "", "Listing Tags", "", "", ""}, Purpose::Keywords},
        // Addresses, and what the user chooses.
        {"street",
         {"input", "text", "street_1", "", "", "Street Address", "", "", ""},
         Purpose::Street},
        {"a business address is an address",
         {"textarea", "", "a", "", "", "Business Address", "", "", ""},
         Purpose::Street},
        {"city", {"input", "text", "city", "city", "", "City", "", "", ""}, Purpose::City},
        {"a city area is no city",
         {"input", "text", "cityArea", "", "", "City Area", "", "", ""},
         Purpose::Other},
        {"zip", {"input", "text", "zip", "", "", "ZIP Code", "", "", ""}, Purpose::PostalCode},
        {"region", {"input", "text", "region", "", "", "Region", "", "", ""}, Purpose::Region},
        {"autocomplete country",
         {"input", "text", "c", "", "country-name", "", "", "", ""},
         Purpose::Country},
        {"price",
         {"input", "text", "ad_item_price", "", "", "Item Price $", "", "", ""},
         Purpose::Other},
        {"category", {"input", "text", "cat", "", "", "Category", "", "", ""}, Purpose::Other},
        {"map coordinates",
         {"input", "text", "lat", "", "", "Latitude", "", "", ""},
         Purpose::Other},
        {"opening hours",
         {"input", "text", "oh", "", "", "Opening hours", "", "", ""},
         Purpose::Other},
        {"a banner is the user's image",
         {"input", "text", "banner", "", "", "Add a banner :", "", "", ""},
         Purpose::Other},
        {"a logo", {"input", "url", "logo", "", "", "Logo URL", "", "", ""}, Purpose::Image},
        {"a confirmation code",
         {"input", "text", "confirm_code", "", "", "Confirmation code:", "", "", ""},
         Purpose::Other},
    };
    // Each case is read on its own, so the order of the table does not matter; the purposes are
    // compared by their integer values.
    for (const Case& c : cases) {
        const fields::PurposeReading r = fields::read_purpose(c.field);
        EXPECT_EQ(int(r.purpose), int(c.purpose)) << c.what << ": " << r.reason.toStdString();
        // For every non-social case this expects an empty service, so a reading that sets a
        // service on the wrong purpose fails here.
        EXPECT_EQ(r.service.toStdString(), c.service) << c.what;
    }
}

// The table traces fit_to_length. "Founder of Brand Co." has 20 characters, so 20 keeps it whole.
// At 19 the cut would fall inside "Co.", so it backs up to "Founder of Brand" (16); at 15 it falls
// inside "Brand", giving "Founder of". At 16, "We build tools, for you" yields "We build tools, ",
// which loses its trailing comma and space. A single word longer than the limit is cut hard, as
// "Super" shows.
TEST(FieldPurpose, TextsAreCutAtAWholeWordAndAWholeCharacter) {
    const struct {
        QString text;
        int max;
        QString cut;
    } cases[] = {
        {"Founder of Brand Co.", -1, "Founder of Brand Co."},
        {"Founder of Brand Co.", 20, "Founder of Brand Co."},
        {"Founder of Brand Co.", 19, "Founder of Brand"},
        {"Founder of Brand Co.", 16, "Founder of Brand"},
        {"Founder of Brand Co.", 15, "Founder of"},
        {"We build tools, for you", 16, "We build tools"},  // no dangling comma
        {"Supercalifragilistic", 5, "Super"},
        {"Ab\U0001F600cd", 3, "Ab"},                     // a surrogate pair stays whole
        {QString::fromUtf8("Cafe\xCC\x81s"), 4, "Caf"},  // so does e + combining accent
        {"anything", 0, ""},
    };
    for (const auto& c : cases) {
        const QString cut = fields::fit_to_length(c.text, c.max);
        EXPECT_EQ(cut, c.cut) << c.text.toStdString() << " in " << c.max;
        // The size check skips the -1 case, which the first row shows means no limit: the text
        // comes back unchanged.
        if (c.max >= 0) {
            EXPECT_LE(cut.size(), c.max);
        }
    }
}

// From the brand's profile links, social_link returns the link on the named service or nothing.
// "not a link" is ignored, and the fosstodon.org link is passed over for mastodon.social.
TEST(FieldPurpose, ASocialBoxTakesOnlyTheLinkOnItsService) {
    const QStringList same_as{"https://www.facebook.com/brandco", "https://twitter.com/brandco",
                              "https://fosstodon.org/@brandco", "https://mastodon.social/@brandco",
                              "not a link"};
    EXPECT_EQ(fields::social_link("facebook.com", same_as), "https://www.facebook.com/brandco");
    // An x.com box takes the twitter.com link, so the service's old domain counts as the same
    // service.
    EXPECT_EQ(fields::social_link("x.com", same_as), "https://twitter.com/brandco");
    EXPECT_EQ(fields::social_link("mastodon", same_as), "https://mastodon.social/@brandco");
    EXPECT_EQ(fields::social_link("linkedin.com", same_as), "");  // never another link
    // The host must match on a dot boundary: notgithub.com is refused, while the subdomain
    // gist.github.com is accepted.
    EXPECT_EQ(fields::social_link("github.com", {"https://notgithub.com/x"}), "");
    EXPECT_EQ(fields::social_link("github.com", {"https://gist.github.com/x"}),
              "https://gist.github.com/x");
    EXPECT_EQ(fields::social_link("", same_as), "");
}

// purpose_values builds the values a run offers from a brand profile. Values still equal to the
// template's defaults count as unset and come out empty, while the email, anchor text and
// description passed in are handed through as they are.
TEST(FieldPurpose, TheRunsOfferOnlyTheBrandsOwnValues) {
    Json brand = PROFILE_DEFAULTS;  // the template's values
    // The default secondary keywords come from the SEO defaults, so they must come out empty as
    // well.
    brand["secondary_keywords"] = DEFAULT_SEO_STATE["secondary_keywords"];
    fields::PurposeValues v =
        fields::purpose_values(brand, "https://w.test", "e@x.test", "Anchor", "Text");
    EXPECT_EQ(v.person_name, "");  // still "Your Name"
    EXPECT_EQ(v.logo, "");         // still the placeholder site's
    EXPECT_EQ(v.keywords, "");
    EXPECT_EQ(v.street_address, "");
    EXPECT_TRUE(v.same_as.isEmpty());
    EXPECT_EQ(v.email, "e@x.test");
    EXPECT_EQ(v.anchor_text, "Anchor");
    EXPECT_EQ(v.description, "Text");

    brand["founder_name"] = "Ada Founder";
    brand["logo_url"] = "https://brand.test/logo.png";
    brand["secondary_keywords"] = "crm, invoicing";
    // The links are separated by a comma and a newline; both split, and the spaces around each
    // link are dropped, giving three links in order.
    brand["same_as_links"] = "https://github.com/brandco, https://x.com/brandco\nhttps://a.test";
    brand["city"] = " Lyon ";
    // Empty arguments here show that the brand's own values do not depend on them.
    v = fields::purpose_values(brand, "", "", "", "");
    EXPECT_EQ(v.person_name, "Ada Founder");
    EXPECT_EQ(v.logo, "https://brand.test/logo.png");
    EXPECT_EQ(v.keywords, "crm, invoicing");
    EXPECT_EQ(v.same_as, (QStringList{"https://github.com/brandco", "https://x.com/brandco",
                                      "https://a.test"}));
    EXPECT_EQ(v.city, "Lyon");

    // For a Social reading, value_for picks from same_as by the reading's service, so x.com gets
    // the x.com link and instagram.com, with no link of its own, gets nothing.
    fields::PurposeReading social;
    social.purpose = Purpose::Social;
    social.service = "x.com";
    EXPECT_EQ(v.value_for(social), "https://x.com/brandco");
    social.service = "instagram.com";
    EXPECT_EQ(v.value_for(social), "");
    fields::PurposeReading back;
    back.purpose = Purpose::Reciprocal;
    // With these values, a Reciprocal reading gets an empty value.
    EXPECT_EQ(v.value_for(back), "");
}

}  // namespace
}  // namespace quorvik::test
