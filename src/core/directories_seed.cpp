/*
 * Builds a constant JSON array of twenty starter directory records for the site queue. Each entry
 * comes from the row helper, so every one is an object with the same six keys and starts in the
 * status "Queued"; only the name, signup URL, platform type, tags and notes differ from entry to
 * entry. The array is a namespace-scope constant built by function calls, so it is set up during
 * dynamic initialization. Code in other source files that reads it while their own globals are
 * being initialized may see it before it is built.
 */
#include "core/directories_seed.h"

namespace quorvik {

namespace {

// Maps five texts to one record under the keys name, signup_url, platform_type, tags and notes,
// and adds status; the header calls this the map form of BacklinkSite.
Json row(const char* name, const char* signup_url, const char* platform_type, const char* tags,
         const char* notes) {
    // Starting from an explicit object means the keys below are added to a map, never indexed into
    // a null value.
    Json r = Json::object();
    r["name"] = name;
    r["signup_url"] = signup_url;
    r["platform_type"] = platform_type;
    // Fixed here rather than passed in, so every seeded entry enters the queue in the same
    // starting state.
    r["status"] = "Queued";
    // Tags stay one comma-joined string such as "software,startup,launch", not a JSON list.
    r["tags"] = tags;
    r["notes"] = notes;
    return r;
}

}  // namespace

// The entries keep the order written here, twenty rows in all, and the array is never changed
// after it is built.
const Json TOP_CRYPTO_FINTECH_DIRECTORIES = Json::array({
    row("Product Hunt", "https://www.producthunt.com/", "Directory", "software,startup,launch",
        "Create or claim a launch profile and emphasize local-first desktop trading bot "
        "positioning."),
    row("Crunchbase", "https://www.crunchbase.com/", "Business Listing", "company,fintech,startup",
        "Company profile. Useful for brand entity signals and citations."),
    row("F6S", "https://www.f6s.com/", "Startup Listing", "startup,community,fintech",
        "Startup profile and founder/company positioning."),
    row("Wellfound", "https://wellfound.com/", "Startup Listing", "startup,company,talent",
        "Company presence and trust signal; may support branded profile links."),
    row("BetaList", "https://betalist.com/", "Startup Listing", "launch,startup,software",
        "Pitch the lifetime desktop trading bot angle as a differentiator."),
    row("BetaPage", "https://betapage.co/", "Startup Listing", "startup,software,launch",
        "Good for product overview and branded links."),
    row("StartupBase", "https://startupbase.io/", "Startup Listing", "startup,directory,saas",
        "Use the no-subscription and local-only execution angle."),
    row("Startup Buffer", "https://startupbuffer.com/", "Startup Listing",
        "startup,launch,community", "Position as a launchworthy trading desktop app."),
    row("AlternativeTo", "https://alternativeto.net/", "Directory",
        "software,directory,alternatives",
        "Frame against cloud bot alternatives and monthly subscription tools."),
    row("G2", "https://www.g2.com/", "Directory", "reviews,software,saas",
        "High authority listing if category fit is available."),
    row("Capterra", "https://www.capterra.com/", "Directory", "reviews,software,business",
        "Check compliance with category guidelines before submitting."),
    row("Crozdesk", "https://crozdesk.com/", "Directory", "software,reviews,b2b",
        "Software discovery profile with product details and links."),
    row("FinancesOnline", "https://financesonline.com/", "Directory", "fintech,software,reviews",
        "Stronger fintech relevance than most general software directories."),
    row("SourceForge", "https://sourceforge.net/software/", "Directory",
        "software,desktop,download",
        "Desktop software angle fits if you have a downloadable app page."),
    row("Slashdot", "https://slashdot.org/software/", "Directory", "software,tech,directory",
        "Can help with branded software entity signals."),
    row("SaaSHub", "https://www.saashub.com/", "Directory", "software,alternatives,discovery",
        "Useful for alternative/comparison pages."),
    row("Cryptwerk", "https://cryptwerk.com/", "Directory", "crypto,business,directory",
        "Crypto-focused business directory. Check best-fit category for trading software."),
    row("CryptoLinks", "https://cryptolinks.com/", "Directory", "crypto,tools,directory",
        "Crypto tools directory. Emphasize supported exchanges and local-only security."),
    row("DeFi Llama Tools", "https://defillama.com/", "Directory", "crypto,tools,defi",
        "Only pursue if there is a relevant tools or ecosystem listing route."),
    row("GitHub Topics/README Profile", "https://github.com/topics", "Profile",
        "developer,software,trust",
        "Not a directory in the classic sense, but useful for branded citations and docs-adjacent "
        "visibility."),
});

}  // namespace quorvik
