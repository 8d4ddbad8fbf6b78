/*
 * Builds a seven-section profile content pack for one platform and supports the tab around it.
 * generate defaults and dedupes the keywords, hashes the inputs into a fingerprint, and adds
 * variation entropy to get one number. That number picks the pool words and the template
 * positions. Templates are filled lazily, and up to MAX_ATTEMPTS sets of positions are tried until
 * the headline, bio and short signature is not yet known. Each section is then cut by _trim to the
 * limit _fit chooses. The other functions parse limits, fill placeholders, choose the context
 * site, apply the custom limits dialog and decide what a copy button copies.
 */
#include "generators/profile_content.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <algorithm>
#include <climits>

#include "generators/profile_content_pools.h"
#include "generators/text.h"

namespace quorvik::profile_content {

// ---------------------------------------------------------------------------
// Limits

static bool names_x_service(const QString& lower_name) {
    // "x.com" only as a whole word: "wix.com" and "netflix.com" are other sites.
    static const QRegularExpression x_domain(QStringLiteral("(?<!\\w)x\\.com(?!\\w)"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    // The lookarounds use Unicode word characters, so "mix.com" and "x.community" do not match,
    // but "x.com/brand" and "on x.com" do.
    return x_domain.match(lower_name).hasMatch();
}

// The first matching rule wins, so order matters: a platform named "Quora" with type "Q&A Forum"
// gets the forum row, because that rule is checked before "quora".
SectionLimits platform_limits(const QString& platform_name, const QString& platform_type) {
    const QString name = platform_name.toLower();
    const QString type = platform_type.toLower();
    const auto has = [&name](const char* word) { return name.contains(QLatin1String(word)); };
    const auto type_has = [&type](const char* word) { return type.contains(QLatin1String(word)); };
    if (has("google")) return GOOGLE_LIMITS;
    if (has("linkedin")) return {220, 2600, 2600, 2600, 3000, 220, 300};
    if (has("twitter") || names_x_service(name)) return {50, 160, 160, 280, 280, 160, 100};
    if (has("instagram")) return {30, 150, 150, 2200, 2200, 150, 2200};
    if (has("facebook")) return {75, 255, 255, 255, 63206, 255, 255};
    if (has("yelp")) return {35, 5000, 5000, 5000, 5000, 5000, 500};
    if (has("youtube")) return {100, 5000, 5000, 5000, 5000, 5000, 500};
    if (has("pinterest")) return {100, 500, 500, 800, 800, 500, 500};
    if (has("tiktok")) return {30, 80, 80, 2200, 2200, 80, 100};
    if (has("reddit") || type_has("forum")) return {300, 500, 500, 40000, 40000, 300, 300};
    if (has("quora")) return {100, 160, 160, 10000, 10000, 160, 200};
    if (has("medium") || type_has("blog")) return {100, 160, 160, 50000, 50000, 200, 500};
    if (type_has("directory") || type_has("citation")) return {80, 1000, 500, 2000, 2000, 200, 500};
    // The fallback has the same numbers as the directory row.
    return {100, 1000, 500, 2000, 2000, 200, 500};
}

// There is no trimming here: " 5", "", "+" and "-" all give nothing.
std::optional<int> parse_decimal_int(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Past this the value saturates either way.
    constexpr qint64 cap = qint64(INT_MAX) + 1;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        // Clamping at every step keeps value*10 far inside qint64. "99999999999" stops at cap
        // (2147483648) and becomes INT_MAX, while "-99999999999" becomes exactly INT_MIN.
        value = qMin(cap, value * 10 + (c - u'0'));
    }
    if (negative) return int(qMax<qint64>(INT_MIN, -value));
    return int(qMin<qint64>(INT_MAX, value));
}

std::optional<int> user_char_limit(const QString& chars_per_section_text) {
    const std::optional<int> n = parse_decimal_int(chars_per_section_text.trimmed());
    // 300 and below count as no limit, so the default text "300" never changes anything and "301"
    // does.
    if (!n || *n <= 300) return std::nullopt;
    return n;
}

int _fit(int section, const SectionLimits& platform, std::optional<int> user_limit,
         const CustomCharLimits& custom) {
    // A custom limit replaces the others even when it is smaller: with a custom bio of 200, the
    // bio gets 200 whatever the platform or user limit.
    const auto found = custom.constFind(QLatin1String(SECTION_KEYS[section]));
    if (found != custom.constEnd()) return found.value();
    int limit = platform[section];
    // The user limit can only raise: Google's bio is 750, so a user limit of 1000 gives 1000 and a
    // user limit of 500 leaves 750.
    if (user_limit && *user_limit > limit) limit = *user_limit;
    return limit;
}

QString _trim(const QString& text, int limit) {
    const QString trimmed = text.trimmed();
    if (text::char_count(trimmed) <= limit) return trimmed;
    // A limit of zero or below gives empty text, unless the trimmed text is already empty.
    if (limit <= 0) return QString();
    const QString cut = text::left_whole(trimmed, limit);
    // 64 bits: the limit may be as large as INT_MAX.
    const qint64 threshold = qint64(limit) * 55 / 100;
    static const QLatin1String marks[] = {QLatin1String(". "), QLatin1String(".\n"),
                                          QLatin1String("! "), QLatin1String("? ")};
    // Marks are tried in this fixed order, and the first one with a late enough last occurrence
    // wins. With limit 100 (threshold 55), a ". " at 60 beats a "! " at 90. The cut keeps the mark
    // character but drops the blank or line break after it.
    for (const QLatin1String& mark : marks) {
        const qsizetype at = cut.lastIndexOf(mark);
        if (at < 0) continue;
        if (text::char_count(cut.left(at)) >= threshold) return cut.left(at + 1);
    }
    qsizetype end = cut.size();
    while (end > 0 && QStringView(u" .,;:").contains(cut.at(end - 1))) --end;
    return cut.left(end);
}

// ---------------------------------------------------------------------------
// Keywords, signatures, templates

QStringList _keyword_candidates(const QString& primary_keyword, const QString& secondary_keywords) {
    // The primary keyword goes first, so when it is not empty it heads the pool and is the first
    // candidate for kw1 and kw2.
    QStringList candidates{primary_keyword.trimmed()};
    QString secondary = secondary_keywords;
    // ";" is treated as ",", so "seo; ads, maps" gives three items.
    secondary.replace(u';', u',');
    for (const QString& item : secondary.split(u',')) {
        const QString keyword = item.trimmed();
        if (!keyword.isEmpty()) candidates.append(keyword);
    }
    QStringList pool;
    QSet<QString> seen;
    for (const QString& keyword : candidates) {
        // This skips an empty primary keyword.
        if (keyword.isEmpty()) continue;
        const QString key = keyword.toLower();
        // Duplicates are compared in lower case and the first spelling is kept: "SEO, seo" keeps
        // "SEO".
        if (seen.contains(key)) continue;
        seen.insert(key);
        pool.append(keyword);
    }
    // The pool is never empty, so every pick from it has an entry.
    if (pool.isEmpty()) pool.append(QStringLiteral("business solutions"));
    return pool;
}

QString _normalize_signature(const QString& text) {
    QString out = text::clean_text(text);
    // Filled templates are mostly ASCII, which needs no case tables: this
    // halves the time of a run that must try many templates.
    const auto is_ascii = [](QChar ch) { return ch.unicode() < 0x80; };
    // Text with any non-ASCII character gets the full toLower. Pure ASCII gets the shift below,
    // which gives the same result.
    if (!std::all_of(out.cbegin(), out.cend(), is_ascii)) return out.toLower();
    for (QChar& ch : out) {
        if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + (u'a' - u'A'));
    }
    return out;
}

static std::optional<QString> transformed(QStringView transform, const QString& value) {
    // Each transform takes the result of the one before. A name this function does not know
    // returns nothing, and the whole marker then stays as typed.
    if (transform == u"title") return text::title_case(value);
    if (transform == u"lower") return value.toLower();
    if (transform == u"cap") {
        if (value.isEmpty()) return value;
        const qsizetype first = text::left_chars(value, 1).size();
        // "new YORK" becomes "New york".
        return value.left(first).toUpper() + value.mid(first).toLower();
    }
    if (transform == u"head") {
        const qsizetype comma = value.indexOf(u',');
        // "Austin, TX" becomes "Austin"; text without a comma is only trimmed.
        return (comma < 0 ? value : value.left(comma)).trimmed();
    }
    if (transform == u"last") {
        const QString words = value.simplified();
        // When there is no blank, lastIndexOf gives -1 and mid(0) keeps the whole text: "Trusted
        // local experts" becomes "experts".
        return words.mid(words.lastIndexOf(u' ') + 1);
    }
    return std::nullopt;
}

// The value of one marker's content ("kw1" or "trust:last:title"), if known.
static std::optional<QString> marker_value(QStringView marker,
                                           const QList<QPair<QString, QString>>& values) {
    const qsizetype colon = marker.indexOf(u':');
    const QStringView name = colon < 0 ? marker : marker.left(colon);
    const QString* base = nullptr;
    // The first pair with the name wins. An entry appended later, like desc_base, cannot shadow an
    // earlier key.
    for (const auto& [key, value] : values) {
        if (name == key) {
            base = &value;
            break;
        }
    }
    if (!base) return std::nullopt;
    QString result = *base;
    if (colon < 0) return result;
    // One unknown transform makes the whole marker unknown: "{trust:last:bogus}" stays literal.
    for (QStringView transform : marker.mid(colon + 1).split(u':')) {
        std::optional<QString> next = transformed(transform, result);
        if (!next) return std::nullopt;
        result = std::move(*next);
    }
    return result;
}

QString fill_placeholders(QStringView tmpl, const QList<QPair<QString, QString>>& values) {
    QString out;
    out.reserve(tmpl.size() * 2);
    qsizetype i = 0;
    while (i < tmpl.size()) {
        if (tmpl[i] == u'{') {
            // Braces do not nest. In "{a{b}", the marker "a{b" is unknown, so "{" is copied and
            // scanning goes on at "a", where "{b}" may still be filled.
            const qsizetype close = tmpl.indexOf(u'}', i + 1);
            if (close > i) {
                // Inserted values are never scanned again, so a brand name that holds "{kw1}"
                // stays literal.
                if (auto value = marker_value(tmpl.mid(i + 1, close - i - 1), values)) {
                    out += *value;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += tmpl[i];
        ++i;
    }
    return out;
}

std::optional<qsizetype> selected_site_for_profile_content(
    qsizetype site_count, std::optional<qsizetype> selected_site_index,
    std::optional<qsizetype> selected_row) {
    const auto valid = [site_count](std::optional<qsizetype> i) {
        // A negative or past-the-end index is rejected, so a remembered selection that is too
        // large after the queue shrank falls back to the table row.
        return i && *i >= 0 && *i < site_count;
    };
    if (valid(selected_site_index)) return selected_site_index;
    if (valid(selected_row)) return selected_row;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Composition

static QString brand_value(const Json& brand, const char* key) {
    // A brand value that is not an object gives empty strings for every field.
    if (!brand.is_object()) return QString();
    const auto found = brand.find(key);
    return found == brand.end() ? QString() : qs(json_to_text(*found));
}

Inputs make_inputs(const ProfilePlatform& platform, const Json& brand,
                   const BacklinkSite* context_site) {
    Inputs in;
    in.platform_name = qs(platform.name);
    in.platform_type = qs(platform.platform_type);
    in.brand_name = brand_value(brand, "site_name");
    in.founder_name = brand_value(brand, "founder_name");
    in.website_url = brand_value(brand, "site_url");
    in.company_description = brand_value(brand, "company_description");
    if (context_site) {
        in.site_name = qs(context_site->name);
        // The profile URL is preferred; the sign-up URL is used only when the profile URL is
        // empty.
        in.source_url = qs(context_site->profile_url.empty() ? context_site->signup_url
                                                             : context_site->profile_url);
    } else {
        // Without a context site, the brand is the context and its site_url is the source.
        in.site_name = in.brand_name;
        in.source_url = in.website_url;
    }
    return in;
}

std::array<QString, SECTION_COUNT> ContentPack::sections() const {
    return {headline, bio, short_description, long_description, post, cta, tags};
}

Json ContentPack::to_dict() const {
    Json limit_map = Json::object();
    // The keys are SECTION_KEYS, so this map says "short" and "long" while the section fields use
    // the longer names.
    for (int i = 0; i < SECTION_COUNT; ++i) limit_map[SECTION_KEYS[i]] = limits[i];
    return Json{{"platform", ss(platform)},
                {"site_context", ss(site_context)},
                {"headline", ss(headline)},
                {"bio", ss(bio)},
                {"short_description", ss(short_description)},
                {"long_description", ss(long_description)},
                {"post", ss(post)},
                {"cta", ss(cta)},
                {"tags", ss(tags)},
                {"limits", limit_map}};
}

QString display_text(const ContentPack& pack) {
    static const char* const titles[SECTION_COUNT] = {
        "HEADLINE", "BIO", "SHORT DESCRIPTION", "LONG DESCRIPTION", "POST", "CTA", "TAGS"};
    QString out = QStringLiteral("PLATFORM: ") + pack.platform + QStringLiteral("  |  SITE: ") +
                  pack.site_context + u'\n' + QString(70, u'=') + u'\n';
    const auto sections = pack.sections();
    for (int i = 0; i < SECTION_COUNT; ++i) {
        if (i > 0) out += u'\n';
        // Counts are always compared with GOOGLE_LIMITS, not with pack.limits or the limits in
        // effect. A LinkedIn bio of 2000 characters shows "2000/750".
        out += QLatin1String(titles[i]) + QStringLiteral("  [") +
               QString::number(text::char_count(sections[i])) + u'/' +
               QString::number(GOOGLE_LIMITS[i]) + QStringLiteral(" chars — Google standard]\n");
        out += sections[i] + u'\n';
    }
    return out;
}

static quint64 fingerprint_of(const QString& fingerprint_text) {
    const QByteArray digest =
        QCryptographicHash::hash(fingerprint_text.toUtf8(), QCryptographicHash::Sha1);
    // The first 10 hexadecimal digits are the first five bytes.
    quint64 f = 0;
    // The bytes are read big-endian, so the result is below 2^40.
    for (int i = 0; i < 5; ++i) f = (f << 8) | quint8(digest[i]);
    return f;
}

// A template list filled entry by entry, when a run first looks at it: long
// brand values made filling every template on each run slow.
template <std::size_t N>
class LazyFill {
  public:
    // Only references are kept: the templates and values must outlive the object and must not
    // change while it is in use. This is why generate appends desc_base before building any
    // LazyFill.
    LazyFill(const std::array<QStringView, N>& templates,
             const QList<QPair<QString, QString>>& values)
        : m_templates(templates), m_values(values) {}
    // i must be below N; the std::array slot has no other check.
    const QString& operator[](int i) {
        std::optional<QString>& slot = m_filled[i];
        if (!slot) slot = fill_placeholders(m_templates[i], m_values);
        return *slot;
    }
    // _normalize_signature of entry i, kept for the next attempt.
    const QString& signature(int i) {
        std::optional<QString>& slot = m_signatures[i];
        if (!slot) slot = _normalize_signature((*this)[i]);
        return *slot;
    }
    static constexpr std::size_t size() { return N; }

  private:
    const std::array<QStringView, N>& m_templates;
    const QList<QPair<QString, QString>>& m_values;
    std::array<std::optional<QString>, N> m_filled;
    std::array<std::optional<QString>, N> m_signatures;
};

// _normalize_signature(a + "\n" + b + "\n" + c) from the normalized parts:
// white space between them is one blank, and none next to an empty part.
static QString joined_signature(std::initializer_list<const QString*> parts) {
    QString out;
    for (const QString* part : parts) {
        if (part->isEmpty()) continue;
        if (!out.isEmpty()) out += u' ';
        out += *part;
    }
    return out;
}

static QString tags_for(const Inputs& in, const QStringList& pool) {
    // Brand, type and platform name come first, then at most the first eight keywords. Empty
    // entries are dropped and repeats are compared in lower case, so a keyword equal to the brand
    // name is kept once.
    QStringList entries{in.brand_name, in.platform_type, in.platform_name};
    entries += pool.mid(0, 8);
    QStringList kept;
    QSet<QString> seen;
    for (const QString& entry : entries) {
        if (entry.isEmpty()) continue;
        const QString key = entry.toLower();
        if (seen.contains(key)) continue;
        seen.insert(key);
        kept.append(entry);
    }
    return kept.join(QStringLiteral(", "));
}

Generation generate(const Inputs& in, const QSet<QString>& known_signatures, quint64 generation,
                    quint32 r) {
    Generation out;
    QString primary = in.primary_keyword.trimmed();
    // The defaults are applied before the fingerprint. An empty keyword field and "business
    // solutions" therefore hash the same.
    if (primary.isEmpty()) primary = QStringLiteral("business solutions");
    QString secondary = in.secondary_keywords.trimmed();
    if (secondary.isEmpty())
        secondary = QStringLiteral("brand visibility, customer trust, lead generation");
    out.keyword_pool = _keyword_candidates(primary, secondary);
    const QStringList& pool = out.keyword_pool;

    out.fingerprint_text = QStringList{in.platform_name, in.site_name, in.source_url,
                                       in.brand_name,    primary,      secondary}
                               .join(u'|');
    out.fingerprint = fingerprint_of(out.fingerprint_text);
    // The sum wraps modulo 2^64. "Low" keeps e fixed for given inputs, so every run repeats the
    // same choices. "Medium" moves with the run number, and "High" also adds the random draw.
    quint64 e = out.fingerprint;
    if (in.variation == u"High")
        e += 179 * generation + r;
    else if (in.variation != u"Low")
        e += 179 * generation;
    out.entropy = e;

    const auto position = [](quint64 base, int step, int salt, std::size_t size) {
        // With base 1000, step 0, salt 1 and size 5, the position is (1000 + 17) % 5 = 2.
        return int((base + 31 * quint64(step) + 17 * quint64(salt)) % size);
    };
    const auto pick = [&](const auto& list, int step, int salt) -> QString {
        if (list.size() == 0) return QString();
        return QStringView(list[position(e, step, salt, list.size())]).toString();
    };
    Choices& c = out.choices;
    c.kw1 = pick(pool, 0, 1);
    // A pool of one keyword makes kw2 the same as kw1.
    c.kw2 = pool.size() >= 2 ? pick(pool, 1, 2) : c.kw1;
    c.val = pick(value_props, 3, 4);
    c.aud = pick(audiences, 4, 5);
    c.trust = pick(trust_signals, 5, 6);
    c.action = pick(action_verbs, 6, 7);
    c.conn = pick(connectors, 7, 8);
    c.val2 = pick(value_props, 8, 9);
    c.aud2 = pick(audiences, 9, 10);

    QList<QPair<QString, QString>> values = {
        {QStringLiteral("brand"), in.brand_name},
        {QStringLiteral("founder"), in.founder_name},
        {QStringLiteral("website_url"), in.website_url},
        {QStringLiteral("platform"), in.platform_name},
        {QStringLiteral("type"), in.platform_type},
        {QStringLiteral("site_name"), in.site_name},
        {QStringLiteral("source_url"), in.source_url},
        {QStringLiteral("kw1"), c.kw1},
        {QStringLiteral("kw2"), c.kw2},
        {QStringLiteral("val"), c.val},
        {QStringLiteral("val2"), c.val2},
        {QStringLiteral("aud"), c.aud},
        {QStringLiteral("aud2"), c.aud2},
        {QStringLiteral("trust"), c.trust},
        {QStringLiteral("action"), c.action},
        {QStringLiteral("conn"), c.conn},
    };
    // The company description, when not blank, is used as desc_base instead of the filled sentence
    // below.
    c.desc_base = in.company_description.trimmed();
    if (c.desc_base.isEmpty()) {
        c.desc_base = fill_placeholders(
            u"{brand} specializes in {kw1} for {aud}, delivering {val} through clear strategy "
            u"and consistent execution.",
            values);
    }
    // desc_base is added after its own fallback was filled, so that fallback cannot refer to it.
    values.append({QStringLiteral("desc_base"), c.desc_base});

    // Attempts only move the positions; each entry is filled at most once.
    LazyFill headlines(headline_templates, values);
    LazyFill bios(bio_templates, values);
    LazyFill shorts(short_templates, values);
    LazyFill longs(long_templates, values);
    LazyFill posts(post_templates, values);
    LazyFill ctas(cta_templates, values);
    const std::array<std::size_t, 6> sizes = {headlines.size(), bios.size(),  shorts.size(),
                                              longs.size(),     posts.size(), ctas.size()};

    for (int a = 0; a < MAX_ATTEMPTS; ++a) {
        // Each attempt moves the base by 53. Only the headline, bio and short positions decide
        // whether the signature is new, though the long, post and call-to-action positions move
        // with them.
        const quint64 v = e + 53 * quint64(a);
        for (int k = 0; k < 6; ++k) out.templates[k] = position(v, 30 + k, 1 + k, sizes[k]);
        out.attempt = a;
        out.signature = joined_signature({&headlines.signature(out.templates[0]),
                                          &bios.signature(out.templates[1]),
                                          &shorts.signature(out.templates[2])});
        // On the first unknown signature the loop stops. If all attempts meet known signatures,
        // the positions of attempt 31 stay and signature_added stays false.
        if (!known_signatures.contains(out.signature)) {
            out.signature_added = true;
            break;
        }
    }
    const auto& t = out.templates;
    QString bio = bios[t[1]];
    // A repeated variant is marked with the run number, for example " [v7]", before the bio is cut
    // to its limit.
    if (!out.signature_added) bio += QStringLiteral(" [v") + QString::number(generation) + u']';

    const std::array<QString, SECTION_COUNT> raw = {headlines[t[0]],   bio,         shorts[t[2]],
                                                    longs[t[3]],       posts[t[4]], ctas[t[5]],
                                                    tags_for(in, pool)};
    const SectionLimits limits = platform_limits(in.platform_name, in.platform_type);
    const std::optional<int> user_limit = user_char_limit(in.char_limit_text);
    std::array<QString, SECTION_COUNT> fitted;
    for (int i = 0; i < SECTION_COUNT; ++i)
        fitted[i] = _trim(raw[i], _fit(i, limits, user_limit, in.custom_char_limits));

    ContentPack& p = out.pack;
    p.platform = in.platform_name;
    p.site_context = in.site_name;
    p.headline = fitted[0];
    p.bio = fitted[1];
    p.short_description = fitted[2];
    p.long_description = fitted[3];
    p.post = fitted[4];
    p.cta = fitted[5];
    p.tags = fitted[6];
    p.limits = limits;
    out.display_text = display_text(p);
    return out;
}

// ---------------------------------------------------------------------------
// Randomness

SecureRandomSource::SecureRandomSource() : m_generator(QRandomGenerator::securelySeeded()) {}

quint32 SecureRandomSource::draw() {
    // bounded(1000000) gives 0 to 999999 inclusive, as draw promises.
    return m_generator.bounded(1000000u);
}

quint32 variation_draw(const QString& variation, RandomSource& source) {
    // Other variations make no draw, so the source's state is untouched.
    return variation == u"High" ? source.draw() : 0;
}

// ---------------------------------------------------------------------------
// Custom limits and copying

QString custom_limit_placeholder(const CustomLimitRow& row) {
    return QStringLiteral("default: ") + QString::number(row.google_default);
}

QString custom_limit_entry_text(const CustomCharLimits& limits, const char* key) {
    const auto found = limits.constFind(QLatin1String(key));
    return found == limits.constEnd() ? QString() : QString::number(found.value());
}

std::optional<int> parse_custom_limit(const QString& entry) {
    const std::optional<int> n = parse_decimal_int(entry.trimmed());
    // Zero and negative numbers are rejected; huge entries saturate, so "99999999999" becomes
    // INT_MAX.
    if (!n || *n <= 0) return std::nullopt;
    return n;
}

CustomCharLimits apply_custom_limit_entries(CustomCharLimits limits,
                                            const std::array<QString, SECTION_COUNT>& entries) {
    for (int i = 0; i < SECTION_COUNT; ++i) {
        const QString key = QLatin1String(CUSTOM_LIMIT_ROWS[i].key);
        // An empty or invalid entry removes the key, so that section falls back to the platform
        // and user limits.
        if (const std::optional<int> n = parse_custom_limit(entries[i]))
            limits.insert(key, *n);
        else
            limits.remove(key);
    }
    return limits;
}

CopyOutcome content_to_copy(const QString& section, const std::optional<ContentPack>& pack,
                            const QString& box_text) {
    const QString nothing = QStringLiteral("Nothing to Copy");
    if (!pack) {
        return {false, QString(), nothing,
                QStringLiteral("Select a platform to generate profile content first.")};
    }
    QString text;
    QString label;
    // "bio" and "post" copy the generated pack fields and ignore any edits made in the box.
    if (section == u"bio") {
        text = pack->bio;
        label = QStringLiteral("Bio");
    } else if (section == u"post") {
        text = pack->post;
        label = QStringLiteral("Post");
    } else {
        // Any other section copies the whole box as shown, user edits included, trimmed.
        text = box_text.trimmed();
        label = QStringLiteral("Content pack");
    }
    // This check runs after trimming, so a box holding only blanks counts as nothing to copy.
    if (text.isEmpty())
        return {false, QString(), nothing, QStringLiteral("No generated content available.")};
    return {true, text, QStringLiteral("Copied"), label + QStringLiteral(" copied to clipboard.")};
}

}  // namespace quorvik::profile_content
