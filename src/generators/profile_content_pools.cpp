// Word pools and sentence templates of the profile content generator. The
// order of every list is part of the output: choices index into it.
#include "generators/profile_content_pools.h"

namespace quorvik::profile_content {

// Two dozen verb phrases, each opening with a third-person verb such as "delivers" or "builds", so
// an entry reads on after a subject or after "that". Choices are positions in this list, so
// inserting, removing or moving an entry changes the text produced for an unchanged choice; new
// entries go at the end, with the size in the type raised to match. Every view points at a string
// literal, which lives for the whole program, so the views never dangle and no copies are kept.
const std::array<QStringView, 24> value_props = {
    u"delivers measurable results",
    u"accelerates sustainable growth",
    u"reduces operational friction",
    u"builds long-term authority",
    u"drives conversion-focused outcomes",
    u"improves brand positioning",
    u"increases organic discoverability",
    u"strengthens market presence",
    u"maximizes content reach",
    u"generates qualified leads",
    u"builds community trust",
    u"establishes thought leadership",
    u"creates compounding visibility",
    u"opens new revenue channels",
    u"improves search rankings",
    u"reduces time-to-value",
    u"increases retention and loyalty",
    u"amplifies brand credibility",
    u"turns strategy into execution",
    u"delivers consistent, verifiable output",
    u"fuels repeatable pipeline growth",
    u"converts browsers into buyers",
    u"closes the gap between intention and outcome",
    u"creates lasting competitive advantage",
};

// Lowercase plural audience nouns that fit mid-sentence after words such as "for" or "helps";
// "B2B" and "SaaS" keep their own capitals. The element count is part of the type. Listing fewer
// than 24 strings leaves the remaining elements as empty views, which would then be picked like
// any other entry. Listing more does not compile.
const std::array<QStringView, 24> audiences = {
    u"growth-focused teams",
    u"independent operators",
    u"founders scaling fast",
    u"marketing professionals",
    u"small business owners",
    u"enterprise leaders",
    u"content creators",
    u"service-based businesses",
    u"B2B companies",
    u"local businesses",
    u"digital-first brands",
    u"startups seeking traction",
    u"agencies and consultants",
    u"entrepreneurs",
    u"brand managers",
    u"mid-market operators",
    u"product-led teams",
    u"coaches and educators",
    u"e-commerce brands",
    u"non-profit communicators",
    u"real estate professionals",
    u"healthcare practices",
    u"legal and financial services",
    u"SaaS founders",
};

// Noun phrases that name how the work is done, written to follow words such as "with", "on" or
// "through". Templates name "{trust}" both bare and with transforms such as "{trust:head}",
// "{trust:last}", "{trust:last:title}" and "{trust:cap}". Because of those transforms, an entry
// here may not appear word for word in the output. One entry contains a comma of its own.
const std::array<QStringView, 24> trust_signals = {
    u"consistent, transparent reporting",
    u"proven execution frameworks",
    u"risk-aware delivery",
    u"long-term performance focus",
    u"client-first accountability",
    u"data-backed decision-making",
    u"repeatable, scalable systems",
    u"honest communication at every stage",
    u"compliance-ready workflows",
    u"clear documentation and roadmaps",
    u"sustainable, ethical practices",
    u"results you can verify",
    u"no-fluff, outcome-driven work",
    u"open communication from day one",
    u"documented, repeatable processes",
    u"straightforward pricing and scope",
    u"independent, unbiased guidance",
    u"zero hidden dependencies",
    u"metrics that matter to the client",
    u"scope discipline and delivery confidence",
    u"always on-time, always on-scope",
    u"full audit trails for every decision",
    u"accountability at every milestone",
    u"radical clarity over clever complexity",
};

// Capitalized imperative verbs, laid out six per row, so row r of the source holds indexes 6r to
// 6r+5. For example, "Reinforce" opens the fourth row at index 18 and "Fuel" is index 21. The
// capital stays wherever the verb is placed, including after a separator in the middle of a
// headline.
const std::array<QStringView, 24> action_verbs = {
    u"Build",     u"Launch",   u"Scale",   u"Grow",     u"Strengthen", u"Accelerate",
    u"Improve",   u"Drive",    u"Elevate", u"Expand",   u"Unlock",     u"Achieve",
    u"Establish", u"Develop",  u"Advance", u"Maximize", u"Streamline", u"Transform",
    u"Reinforce", u"Position", u"Amplify", u"Fuel",     u"Shape",      u"Dominate",
};

// Sixteen phrases laid out two per row, so each row pairs indexes 2k and 2k+1. Each phrase ends in
// a word that needs an object after it, such as "for", "by", "with", "to serve" or "helping", so a
// noun phrase must follow it. This pool is smaller than the 24-entry ones, so an index that is
// valid there, such as 20, has no entry here.
const std::array<QStringView, 16> connectors = {
    u"designed for",       u"trusted by",
    u"built around",       u"tailored to",
    u"optimized for",      u"engineered for",
    u"created to serve",   u"focused on helping",
    u"shaped around",      u"developed for",
    u"refined for",        u"purpose-built for",
    u"calibrated for",     u"strategically aligned with",
    u"proven to work for", u"consistently chosen by",
};

// Twenty headline patterns. Every one contains "{brand}", usually set off by " | ", ":" or "—",
// and every keyword placeholder here carries ":title", unlike the body templates. Besides single
// names, these use "{aud2}", "{platform}", "{val:cap}" and the two-transform "{trust:last:title}",
// which follows the header's "{name:transform:...}" form. The dash is a UTF-16 literal character,
// not an escape.
const std::array<QStringView, 20> headline_templates = {
    u"{brand} | {kw1:title} {conn} {aud}",
    u"{action} {kw1:title} with {brand} on {platform}",
    u"{brand}: {kw1:title} and {kw2:title} for {aud}",
    u"{brand} on {platform} — {kw1:title} that {val}",
    u"Official {brand} Profile — {kw1:title} for {aud}",
    u"{brand} | {action} {kw1:title} with {trust:head}",
    u"{kw1:title} Strategy & Execution | {brand}",
    u"{brand}: Where {kw1:title} Meets {trust:last:title}",
    u"{brand} — {kw1:title} {conn} {aud2}",
    u"{platform} Profile | {brand} — {kw1:title} & {kw2:title}",
    u"{brand}: {val:cap} Through {kw1:title}",
    u"{action} {kw2:title} & {kw1:title} | {brand}",
    u"{brand} | Trusted {kw1:title} for {aud}",
    u"{kw1:title} & {kw2:title} Experts — {brand}",
    u"{brand}: {kw1:title} {conn} {aud2} | {platform}",
    u"Discover {brand} — {kw1:title} Done Right for {aud}",
    u"{brand} Delivers {kw1:title} with {trust:head}",
    u"{action} {kw1:title} Without the Guesswork | {brand}",
    u"{brand} | {kw1:title}, {kw2:title} & Real Results",
    u"{platform} — {brand}: {kw1:title} Built for {aud2}",
};

// Fourteen bio paragraphs, although the source spans more lines. Adjacent u"..." literals with no
// comma between them join into one string at compile time, so each entry here is built from two or
// three literals. A comma dropped between two entries would merge them into one, leaving the last
// element an empty view. Besides the pool words, these name "{desc_base}", "{founder}", "{val2}"
// and "{website_url}". The first entry starts from "{desc_base}" and adds a single sentence to it.
const std::array<QStringView, 14> bio_templates = {
    u"{desc_base} Founded by {founder}, we prioritize {trust} and practical execution at every "
    u"stage.",
    u"{brand} exists to help {aud} {val}. Led by {founder}, we combine {kw1} expertise with {val2} "
    u"— grounded in {trust}. This profile on {platform} is part of our broader commitment to "
    u"transparency.",
    u"At {brand}, we believe {kw1} should {val} — consistently and without compromise. Founded by "
    u"{founder}, our work is built around {trust}. Follow this {platform} profile for insights, "
    u"resources, and updates on {kw2}.",
    u"This is the official {platform} profile for {brand}. We help {aud} implement {kw1} "
    u"strategies that {val}. Our approach is grounded in {trust}, guided by {founder}'s commitment "
    u"to {val2}.",
    u"{brand} supports {aud} who need real results from {kw1}. Under the leadership of {founder}, "
    u"our team delivers {trust} and focuses on {val2}. This {platform} presence gives you direct "
    u"access to our {kw2} resources.",
    u"Founded by {founder}, {brand} is known for helping {aud} achieve {kw1} goals through "
    u"{trust}. This profile on {platform} highlights our core services, values, and approach to "
    u"{val}.",
    u"We built {brand} because {aud} deserve better access to {kw1} expertise. Today, we {val} for "
    u"clients through {trust}. This {platform} profile is your starting point for {kw2} strategy.",
    u"{brand} ({website_url}) is a trusted resource for {aud} focused on {kw1} and {kw2}. Founded "
    u"by {founder}, we operate with {trust} and a clear focus on {val}.",
    u"{brand} was created to solve a specific problem: {aud} needed {kw1} done with {trust}. "
    u"{founder} founded the company around this principle, and every profile, post, and resource "
    u"we share reflects it.",
    u"This {platform} profile is where {brand} meets its audience. We specialize in {kw1} for "
    u"{aud}, with an approach centered on {trust}. Founded by {founder}, {brand} {val} — "
    u"consistently and on record.",
    u"{founder} started {brand} after seeing too many {aud} struggle with {kw1} on their own. "
    u"Today, {brand} provides {val2} through {trust}. Explore our content here on {platform}.",
    u"The official {brand} presence on {platform}. Our focus: {kw1} and {kw2} for {aud}. Our "
    u"promise: {trust}. Our founder: {founder}. Visit {website_url} to go deeper.",
    u"{brand} helps {aud} close the gap between {kw1} strategy and real-world results. {founder} "
    u"built this company on {trust}, and every update on this {platform} profile reflects that "
    u"standard.",
    u"Looking for a reliable {kw1} resource? {brand} has been serving {aud} with {trust} since "
    u"launch. This {platform} profile is maintained by {founder} to keep you informed on {kw2} and "
    u"more.",
};

// One- and two-sentence descriptions. Keywords appear plain, as "{kw1}", or with ":cap" where they
// open a sentence, as in "{kw1:cap} done right"; ":title" appears only in "{brand} | {kw1:title}
// for {aud}". "{website_url}" appears in one entry and "{founder}" in three, so most of these
// render without either value.
const std::array<QStringView, 18> short_templates = {
    u"{brand} helps {aud} {val} through {kw1}. Guided by {trust:head}.",
    u"{brand}: {kw1} solutions {conn} {aud}. Built on {trust:head}.",
    u"{action} {kw1} and {kw2} with {brand} — {conn} {aud}.",
    u"{brand} delivers {kw1} strategies that {val} for {aud}.",
    u"Trusted by {aud}: {brand} specializes in {kw1} with {trust:head}.",
    u"{brand} | {kw1} & {kw2} for {aud}. Founded by {founder}.",
    u"{brand} — {kw1} meets {trust:last} for {aud}.",
    u"{kw1:cap} done right: {brand} helps {aud} {val}.",
    u"Official {brand} profile. {kw1:cap} expertise for {aud}.",
    u"{brand}: {val:cap} through {kw1} and {kw2}.",
    u"{brand} provides {aud} with proven {kw1} strategies. {website_url}",
    u"Led by {founder}, {brand} delivers {kw1} built on {trust:last}.",
    u"{brand} | {kw1:title} for {aud} — {trust:head}.",
    u"{action} your {kw1} with {brand}. Trusted by {aud}.",
    u"{kw1:cap} & {kw2:cap} experts. {brand} delivers {val}.",
    u"{brand}: real {kw1} results for {aud}, grounded in {trust:head}.",
    u"Your {kw1} advantage starts here. {brand} serves {aud} with clarity and {trust:last}.",
    u"Founded by {founder} — {brand} makes {kw1} work for {aud}.",
};

// Multi-paragraph descriptions in which "\n\n" inside a literal separates paragraphs, so those
// breaks are part of the text itself. Every entry contains both "{desc_base}" and "{website_url}".
// The placeholders "{type:lower}", "{site_name}" and "{source_url}" appear only in this pool, in
// the second and third entries.
const std::array<QStringView, 10> long_templates = {
    u"{desc_base}\n\nOn {platform}, this profile showcases our work in {kw1} and {kw2}. Everything "
    u"is {conn} {aud} who want {val}.\n\nOur philosophy: {trust}. Explore our full resource "
    u"library at {website_url}.",
    u"{desc_base}\n\nThis {type:lower} profile on {platform} targets professionals exploring "
    u"{kw1}. We highlight how {brand} approaches execution with {trust} and a firm commitment to "
    u"{val}.\n\nVisit {website_url} for guides and current offerings.",
    u"{desc_base}\n\nProfile strategy for {platform}: consistent messaging around {kw1} and {kw2}, "
    u"supported by {trust}. Content here is {conn} {aud} evaluating their next step.\n\nSource: "
    u"{site_name} ({source_url}). Learn more: {website_url}",
    u"{brand} is a resource and service provider for {aud} who need {kw1} expertise they can rely "
    u"on.\n\n{desc_base}\n\nThis {platform} presence covers strategy, execution, and outcomes. "
    u"Built with {trust}. Learn more: {website_url}",
    u"{desc_base}\n\nWhy {platform}? Because {aud} use this platform to discover trusted {kw1} "
    u"resources. {brand} meets them here with clarity, depth, and {trust}.\n\nExplore: "
    u"{website_url}",
    u"This profile represents {brand}'s commitment to {kw1} excellence on "
    u"{platform}.\n\n{desc_base}\n\nWe serve {aud} by delivering {val2} and {val}. All content "
    u"shaped by {trust}. Visit: {website_url}",
    u"{desc_base}\n\n{brand} chose to build a presence on {platform} because {aud} here are "
    u"actively seeking {kw1} solutions. This profile is the direct connection between our work and "
    u"your needs.\n\nCore values: {trust}.\n\nLearn more at {website_url}.",
    u"Why {brand}?\n\n{desc_base}\n\nWe have helped {aud} {val} through proven {kw1} methodology. "
    u"Every service and resource is built on {trust}, and {platform} is where we document it "
    u"openly.\n\nStart exploring: {website_url}",
    u"{brand}'s {platform} profile exists for one reason: to serve {aud} with reliable {kw1} "
    u"content.\n\n{desc_base}\n\nFounded by {founder}, {brand} approaches {kw2} with {trust} and a "
    u"clear commitment to {val2}.\n\nResources and contact: {website_url}",
    u"You found the right profile.\n\n{brand} specializes in {kw1} and {kw2} for {aud}. "
    u"{desc_base}\n\nThis {platform} presence is updated regularly with insights and resources, "
    u"all grounded in {trust}.\n\nVisit {website_url} to get started.",
};

// Announcement posts laid out in paragraphs split by "\n\n". One entry builds a numbered list from
// "\n1.", "\n2." and "\n3." lines. Every entry names both "{platform}" and "{website_url}", and
// several end with the bare URL as the final paragraph. "{trust:cap}." stands alone as a
// one-sentence paragraph in one entry.
const std::array<QStringView, 14> post_templates = {
    u"We just updated our {platform} profile to better reflect how {brand} helps {aud} with "
    u"{kw1}.\n\nExpect content covering {kw2}, real implementation insights, and resources built "
    u"on {trust}.\n\nExplore: {website_url}",
    u"New on {platform}: our profile now fully covers {kw1} and {kw2} for {aud}.\n\n{brand} is "
    u"focused on {val} — and this page is where we show our work.\n\nVisit: {website_url}",
    u"Our {platform} presence just got an upgrade. {brand} now publishes {kw1} resources, guides, "
    u"and updates here for {aud}.\n\nAll content reflects {trust}.\n\nSee it at: {website_url}",
    u"{brand} has launched an updated {platform} profile focused on {kw1}.\n\nKey themes: {kw2}, "
    u"{val}, and practical delivery for {aud}.\n\nLearn more at {website_url}",
    u"Why does {brand} invest in a strong {platform} presence? Because {aud} deserve reliable "
    u"{kw1} resources they can trust.\n\nThis profile is built on {trust}.\n\nStart here: "
    u"{website_url}",
    u"Updated: {brand}'s {platform} profile now includes expanded coverage of {kw1} and "
    u"{kw2}.\n\nFounded by {founder}, {brand} {val} for {aud}. This is where we document "
    u"how.\n\nLink: {website_url}",
    u"If you are researching {kw1}, this {platform} profile is a good starting point.\n\n{brand} "
    u"{val} for {aud}, guided by {trust}. Founded by {founder}.\n\n{website_url}",
    u"{brand} on {platform}: your resource for {kw1} and {kw2}.\n\nWe built this profile to give "
    u"{aud} direct access to our work, insights, and tools. All content reflects "
    u"{trust}.\n\nVisit: {website_url}",
    u"Three reasons {aud} follow {brand} on {platform}:\n1. Reliable {kw1} content grounded in "
    u"{trust}\n2. Direct access to {kw2} resources\n3. A team that actually {val}\n\nExplore: "
    u"{website_url}",
    u"Quick update: {brand} just refreshed this {platform} profile with new {kw1} content for "
    u"{aud}.\n\nExpect more depth, clearer positioning, and consistent posting — all reflecting "
    u"{trust}.\n\n{website_url}",
    u"We know {aud} are busy. That is why {brand} keeps its {platform} presence focused and "
    u"practical.\n\nEvery post here covers something real about {kw1} or {kw2}.\n\nCheck it out: "
    u"{website_url}",
    u"The {brand} team is committed to making this {platform} profile one of the most useful {kw1} "
    u"resources for {aud}.\n\nBuilt on {trust}. Run by {founder}.\n\nSee what we have: "
    u"{website_url}",
    u"{brand} just added new {kw2} content to this {platform} profile. If you are looking for "
    u"practical {kw1} direction as {aud}, this is the right "
    u"place.\n\n{trust:cap}.\n\n{website_url}",
    u"A note from {founder}: this {platform} profile reflects exactly what {brand} stands for — "
    u"{kw1} done with {trust}. If you are {aud} and want {val}, this is where to "
    u"start.\n\n{website_url}",
};

// Calls to action, eighteen in all, each a single line. Every entry contains "{website_url}", and
// most end with it, sometimes followed by a period. "{val}" follows "to", "and" or a subject, so
// entries in the value pool must stay bare verb phrases for these to read.
const std::array<QStringView, 18> cta_templates = {
    u"Visit {website_url} to see how {brand} helps {aud} {val}.",
    u"Explore {kw1} resources and next steps at {website_url}.",
    u"{action} your {kw1} strategy — start at {website_url}.",
    u"See our work, proof points, and {kw2} guides at {website_url}.",
    u"Ready to {val}? Start with {brand} at {website_url}.",
    u"Get {kw1} expertise from {brand}: {website_url}",
    u"Discover how {brand} delivers {trust:head}: {website_url}",
    u"{action} smarter with {kw1} — visit {website_url} today.",
    u"All resources for {aud}: {website_url}",
    u"Your next step in {kw1}: {website_url}",
    u"See what {brand} builds for {aud} at {website_url}.",
    u"Explore {brand}'s approach to {kw1} at {website_url}.",
    u"Find out why {aud} choose {brand} for {kw1}: {website_url}",
    u"{brand} is ready when you are. Start at {website_url}.",
    u"Go deeper on {kw1} and {kw2} with {brand}: {website_url}",
    u"Get started with {brand}'s {kw1} tools and resources: {website_url}",
    u"Connect with {brand} and {val}: {website_url}",
    u"Take the next step — {website_url}",
};

}  // namespace quorvik::profile_content
