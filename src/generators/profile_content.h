#pragma once

// Profile content generator: a content pack of seven sections for one profile
// platform, composed from fixed word pools and templates, filled with the
// brand values and keywords and cut to the platform's character limits.
//
// Everything here is pure. The caller keeps the run-time state (generation
// counter, signatures shown so far, last pack, custom limits) and the random
// source, and calls in this order:
//
//   auto site = selected_site_for_profile_content(sites.size(), selected_site_index, row);
//   if (site) selected_site_index = *site;
//   Inputs in = make_inputs(platform, brand, site ? sites[*site].get() : nullptr);
//   in.primary_keyword = ...; in.secondary_keywords = ...; (and the tab's controls)
//   const quint32 r = variation_draw(in.variation, random_source);
//   Generation out = generate(in, signatures, ++generation_count, r);
//   if (out.signature_added) signatures.insert(out.signature);

#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "core/json_text.h"
#include "core/models.h"

namespace quorvik::profile_content {

inline constexpr int SECTION_COUNT = 7;
// Section keys in pack, display and dialog order.
inline constexpr std::array<const char*, SECTION_COUNT> SECTION_KEYS = {
    "headline", "bio", "short", "long", "post", "cta", "tags"};

// One limit per section, in SECTION_KEYS order.
using SectionLimits = std::array<int, SECTION_COUNT>;
// The first row of the platform table; the display always compares against it.
inline constexpr SectionLimits GOOGLE_LIMITS = {75, 750, 750, 750, 1500, 750, 250};

// Per-section limits set by the user: section key -> positive number of characters.
using CustomCharLimits = QMap<QString, int>;

// The platform's own limits: the first rule that matches its lower-cased name
// or type decides. The X service counts when the name holds "x.com" as a whole
// word, so "wix.com" is not X.
SectionLimits platform_limits(const QString& platform_name, const QString& platform_type);

// A decimal integer (optional sign, ASCII digits, no blanks inside), saturated
// to the int range; nothing when the text is not one.
std::optional<int> parse_decimal_int(QStringView text);
// The "Chars/section:" limit: the trimmed text as an integer above 300, or nothing.
std::optional<int> user_char_limit(const QString& chars_per_section_text);
// Limit in effect for a section: the platform's, raised to the user limit when
// that is greater, replaced by a custom limit when the section has one.
int _fit(int section, const SectionLimits& platform, std::optional<int> user_limit,
         const CustomCharLimits& custom);
// Cuts text to at most `limit` code points, never inside a character a reader
// sees as one: after the last sentence mark that lies past 55 % of the limit,
// else at the limit without trailing " .,;:".
QString _trim(const QString& text, int limit);

// Keyword pool: the primary keyword, then the secondary ones split at "," and
// ";", trimmed, without empty items and without repeats compared in lower case.
QStringList _keyword_candidates(const QString& primary_keyword, const QString& secondary_keywords);
// Lower case, white space runs as one blank, none at either end.
QString _normalize_signature(const QString& text);

// One pass over `tmpl`: "{name}" becomes its value, "{name:t1:t2}" its value
// with the transforms title, cap, head, last and lower applied left to right.
// Markers with an unknown name or transform stay as they are.
QString fill_placeholders(QStringView tmpl, const QList<QPair<QString, QString>>& values);

// Index of the backlink site that gives the context: the remembered selection
// when it is a valid position, else the selected table row when valid, else none.
std::optional<qsizetype> selected_site_for_profile_content(
    qsizetype site_count, std::optional<qsizetype> selected_site_index,
    std::optional<qsizetype> selected_row);

struct Inputs {
    QString platform_name;
    QString platform_type;
    QString brand_name;  // brand value site_name
    QString founder_name;
    QString website_url;  // brand value site_url
    QString company_description;
    QString site_name;           // context site's name, else the brand name
    QString source_url;          // context site's profile or sign-up URL, else the brand's site_url
    QString primary_keyword;     // the field's text as typed
    QString secondary_keywords;  // the field's text as typed
    QString char_limit_text = QStringLiteral("300");
    CustomCharLimits custom_char_limits;
    QString variation = QStringLiteral("Medium");  // "Low", "Medium" or "High"
};

// Platform, brand and context fields from the records; `context_site` may be null.
Inputs make_inputs(const ProfilePlatform& platform, const Json& brand,
                   const BacklinkSite* context_site);

struct ContentPack {
    QString platform;
    QString site_context;
    QString headline;
    QString bio;
    QString short_description;
    QString long_description;
    QString post;
    QString cta;
    QString tags;
    SectionLimits limits{};  // the platform's own limits, not those in effect

    // The fitted sections in SECTION_KEYS order.
    std::array<QString, SECTION_COUNT> sections() const;
    // The string-keyed map form, keys in pack order.
    Json to_dict() const;
    bool operator==(const ContentPack&) const = default;
};

// The text of the generated-content box for a pack.
QString display_text(const ContentPack& pack);

struct Choices {
    QString kw1, kw2, val, val2, aud, aud2, trust, action, conn, desc_base;
};

struct Generation {
    ContentPack pack;
    QString display_text;
    // Signature of the variant shown; added to the known set only when
    // signature_added (false once all 32 attempts met known signatures).
    QString signature;
    bool signature_added = false;
    int attempt = 0;
    // Positions in the headline, bio, short, long, post and call-to-action lists.
    std::array<int, 6> templates{};
    QStringList keyword_pool;
    Choices choices;
    QString fingerprint_text;
    quint64 fingerprint = 0;
    quint64 entropy = 0;
};

inline constexpr int MAX_ATTEMPTS = 32;

// One run. `generation` is this run's number (the counter after its increment),
// `r` the draw for "High" (ignored otherwise).
Generation generate(const Inputs& inputs, const QSet<QString>& known_signatures, quint64 generation,
                    quint32 r);

// Source of the "High" variation's draw.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // A uniform integer from 0 to 999999 inclusive.
    virtual quint32 draw() = 0;
};

// Seeded once, when constructed, from the operating system's entropy.
class SecureRandomSource final : public RandomSource {
  public:
    SecureRandomSource();
    quint32 draw() override;

  private:
    QRandomGenerator m_generator;
};

// The r for a run: a draw from `source` for "High", 0 (and no draw) otherwise.
quint32 variation_draw(const QString& variation, RandomSource& source);

// Rows of the custom limits dialog.
struct CustomLimitRow {
    const char* key;
    const char* label;
    int google_default;  // shown in the empty entry's placeholder
};
inline constexpr std::array<CustomLimitRow, SECTION_COUNT> CUSTOM_LIMIT_ROWS = {{
    {"headline", "Headline / Business Name", 75},
    {"bio", "Bio / About / Description", 750},
    {"short", "Short Description / Tagline", 750},
    {"long", "Long Description", 750},
    {"post", "Post / Update", 1500},
    {"cta", "Call To Action", 750},
    {"tags", "Tags / Keywords", 250},
}};

// "default: 75" and so on.
QString custom_limit_placeholder(const CustomLimitRow& row);
// The entry's prefill: the stored limit in decimal, or empty.
QString custom_limit_entry_text(const CustomCharLimits& limits, const char* key);
// A custom limit entry: a decimal integer above 0 (saturated), else nothing.
std::optional<int> parse_custom_limit(const QString& entry);
// "Apply & Regenerate": each row, in CUSTOM_LIMIT_ROWS order, stores its
// entry's limit or removes its key, independently of the other rows.
CustomCharLimits apply_custom_limit_entries(CustomCharLimits limits,
                                            const std::array<QString, SECTION_COUNT>& entries);

struct CopyOutcome {
    bool copied = false;
    QString text;  // for the clipboard when copied
    QString title;
    QString message;
};

// What a copy button does. `pack` is the last pack after the generator was
// given its chance to run (nothing when still empty); `box_text` is the
// generated-content box as shown now, user edits included. `section` is
// "bio", "post" or anything else for the whole box.
CopyOutcome content_to_copy(const QString& section, const std::optional<ContentPack>& pack,
                            const QString& box_text);

}  // namespace quorvik::profile_content
