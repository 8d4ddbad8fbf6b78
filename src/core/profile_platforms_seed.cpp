/*
 * Builds the seed list of profile platforms as a JSON array with one object a row. Every key
 * written is one that ProfilePlatform::from_dict reads. build copies each PlatformRow's members
 * into an object, always sets status to "Queued", and leaves out platform_url when the row has
 * none. Keys that are never written, such as profile_url or completed, keep from_dict's defaults
 * when the objects are read back. The list is built once into a constant during static
 * initialization.
 */
#include "core/profile_platforms_seed.h"

namespace quorvik {

namespace {

// Rows below are aggregate-initialized by position, so each entry must follow this member order:
// after required_fields comes image_support, and after notes come supports_login and then
// supports_posting.
struct PlatformRow {
    const char* name;
    const char* platform_url;  // null: the row has no home page
    const char* submission_url;
    const char* platform_type;
    // Names of the details the platform asks for at sign-up; they are stored as given and are not
    // checked against the brand profile's keys.
    std::vector<std::string> required_fields;
    bool image_support;
    const char* notes;
    bool supports_login;
    bool supports_posting;
    const char* tags;
};

// The rows are copied in order, so the array keeps the order in which the table lists them.
Json build(const std::vector<PlatformRow>& rows) {
    Json list = Json::array();
    for (const auto& r : rows) {
        Json m = Json::object();
        m["name"] = r.name;
        // A null platform_url is never handed to Json; the key is left out and from_dict keeps its
        // empty default.
        if (r.platform_url) m["platform_url"] = r.platform_url;
        // Every text member other than platform_url must be non-null, and each row below gives
        // one.
        m["submission_url"] = r.submission_url;
        m["platform_type"] = r.platform_type;
        // The vector becomes a JSON array, which from_dict reads back item by item through
        // to_text_list.
        m["required_fields"] = r.required_fields;
        m["image_support"] = r.image_support;
        m["notes"] = r.notes;
        // Each seeded platform starts Queued whatever its row says, since PlatformRow has no
        // status member.
        m["status"] = "Queued";
        m["supports_login"] = r.supports_login;
        m["supports_posting"] = r.supports_posting;
        // Tags stay one comma-separated string, matching ProfilePlatform::tags, which is text
        // rather than a list.
        m["tags"] = r.tags;
        list.push_back(std::move(m));
    }
    return list;
}

}  // namespace

// Each entry gives, in order: name, home page (null in the bitcoin.com Forum row), submission
// page, platform type, required fields, image support, notes, login support, posting support and
// tags. Every entry here gives a non-null submission page, type, notes and tags, as build
// requires.
const Json TOP_PROFILE_PLATFORMS = build({
    {"bitcointalk.org", "https://bitcointalk.org/", "https://bitcointalk.org/index.php?action=register", "Crypto Forum",
     {"username", "password", "bio", "signature_link"}, false,
     "Must create forum profile with signature backlink. Can post in relevant crypto threads.",
     true, true, "forum, crypto, old-school"},
    {"bitcoin.com Forum", nullptr, "https://forum.bitcoin.com/register", "Crypto Forum",
     {"username", "password", "bio", "signature_link"}, false,
     "bitcoin.com community forum. Set profile signature with backlink.",
     true, true, "forum, bitcoin"},
    {"cryptocurrencytalk.com", "https://cryptocurrencytalk.com/", "https://cryptocurrencytalk.com/register/", "Crypto Forum",
     {"username", "password", "bio", "signature"}, true,
     "Dedicated cryptocurrency discussion forum. Active community.",
     true, true, "forum, crypto, discussion"},
    {"altcoinstalks.com", "https://www.altcoinstalks.com/", "https://www.altcoinstalks.com/index.php?action=register", "Crypto Forum",
     {"username", "password", "bio"}, false,
     "Altcoin discussion forum. Good for trading bot projects.",
     true, true, "forum, altcoins, trading"},
    {"bitcoforum.com", "https://bitcoforum.com/", "https://bitcoforum.com/register", "Crypto Forum",
     {"username", "password", "bio"}, false,
     "Bitcoin-focused forum community.",
     true, true, "forum, bitcoin, community"},
    {"trustpilot.com", "https://www.trustpilot.com/", "https://business.trustpilot.com/signup", "Review Directory",
     {"company_name", "website", "business_type"}, true,
     "Trust & reviews platform with high SEO authority. Requires business verification.",
     false, false, "reviews, trust, verification"},
    {"g2.com", "https://www.g2.com/", "https://sell.g2.com/create-a-profile", "Software Review",
     {"product_name", "description", "website", "category"}, true,
     "Enterprise software reviews destination. Perfect for trading bots.",
     false, false, "software, fintech, reviews"},
    {"capterra.com", "https://www.capterra.com/", "https://www.capterra.com/vendors/sign-up", "Software Review",
     {"product_name", "description", "website"}, true,
     "B2B software directory. Crypto trading tools fit well here.",
     false, false, "software, b2b, trading"},
    {"crunchbase.com", "https://www.crunchbase.com/", "https://www.crunchbase.com/register", "Startup Listing",
     {"company_name", "description", "website"}, true,
     "Corporate & startup info database. Investors & partners check this.",
     false, false, "startup, investors, fintech"},
    {"wellfound.com", "https://wellfound.com/", "https://wellfound.com/join", "Startup Community",
     {"founder_name", "company_name", "bio", "website"}, true,
     "Startup jobs & founder community (formerly AngelList). Strong for early-stage projects.",
     true, true, "startup, founder, community"},
    {"clutch.co", "https://clutch.co/", "https://clutch.co/get-listed", "B2B Services",
     {"company_name", "services", "website"}, true,
     "B2B services & development shop directory. Reviews & portfolio showcase.",
     false, false, "b2b, services, professional"},
    {"linkedin.com", "https://www.linkedin.com/", "https://www.linkedin.com/signup", "Professional Network",
     {"company_name", "headline", "description", "website"}, true,
     "Enterprise business network. Critical for B2B credibility and job posting.",
     true, true, "linkedin, professional, b2b"},
    {"github.com", "https://github.com/", "https://github.com/signup", "Code Repository",
     {"username", "bio", "company", "website"}, true,
     "Developer platform for open-source projects. Showcase code & build credibility.",
     true, true, "code, developer, open-source"},
    {"medium.com", "https://medium.com/", "https://medium.com/m/signin", "Content Platform",
     {"author_name", "bio", "profile_link"}, true,
     "Publisher platform for long-form content. Great for thought leadership.",
     true, true, "content, writing, thought-leadership"},
    {"quora.com", "https://www.quora.com/", "https://www.quora.com/signup", "Q&A Community",
     {"username", "bio", "topics", "website_link"}, true,
     "Q&A platform with high SEO authority. Answer crypto/fintech questions.",
     true, true, "qa, community, seo"},
    {"producthunt.com", "https://www.producthunt.com/", "https://www.producthunt.com/posts/new", "Product Launch",
     {"product_name", "tagline", "description", "website"}, true,
     "Tech product launch platform. One-time spotlight event for virality.",
     true, false, "product, launch, virality"},
    {"dev.to", "https://dev.to/", "https://dev.to/enter?state=new-user", "Developer Community",
     {"username", "bio", "profile_link"}, true,
     "Developer community for tech articles & tutorials. Good for bot documentation.",
     true, true, "developer, tutorial, technical"},
    {"hashnode.com", "https://hashnode.com/", "https://hashnode.com/onboard", "Tech Blog",
     {"username", "bio", "blog_link"}, true,
     "Tech author & blogging platform. SEO-friendly for technical content.",
     true, true, "blog, technical, writing"},
    {"about.me", "https://about.me/", "https://about.me/signup", "Personal Brand",
     {"username", "bio", "links"}, true,
     "Personal branding landing page. Quick signup & link aggregation.",
     true, false, "personal, branding, landing"},
    {"sitejabber.com", "https://www.sitejabber.com/", "https://www.sitejabber.com/business", "Business Review",
     {"company_name", "website", "description"}, false,
     "Business review & rating site. Customers look here for company reputation.",
     false, false, "reviews, reputation, business"},
    {"indiehackers.com", "https://www.indiehackers.com/", "https://www.indiehackers.com/sign-up", "Startup Community",
     {"username", "bio", "product_link"}, true,
     "Community for indie makers & founders. Strong for B2B SaaS.",
     true, true, "indie, maker, startup"},
    {"vimeo.com", "https://vimeo.com/", "https://vimeo.com/join", "Video Channel",
     {"channel_name", "description", "bio"}, true,
     "Professional video hosting. Host demo videos & tutorials.",
     true, true, "video, hosting, demos"},
    {"slideshare.net", "https://www.slideshare.net/", "https://www.slideshare.net/signup", "Presentation Hosting",
     {"username", "bio", "profile_link"}, true,
     "Presentation & slide deck platform. Share pitch decks & whitepapers.",
     true, true, "presentations, slides, whitepapers"},
    {"behance.net", "https://www.behance.net/", "https://www.behance.net/signup", "Portfolio Platform",
     {"username", "bio", "portfolio_links"}, true,
     "Creative portfolio platform. Showcase UI/UX & brand assets.",
     true, true, "portfolio, creative, design"},
    {"reddit.com", "https://www.reddit.com/", "https://www.reddit.com/register/", "Social Community",
     {"username", "password", "bio"}, true,
     "Social platform with many crypto subreddits. Participate in r/cryptocurrency, r/Bitcoin, etc.",
     true, true, "social, community, crypto"},
});

}  // namespace quorvik
