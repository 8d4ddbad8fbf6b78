/*
 * Guesses what a form field asks for from its declared type, its autocomplete token and the texts
 * around it, and cuts fill text to a box's maxlength. Every text is first turned into lowercase,
 * space-separated words by words(). Those words are then tried against the ordered PATTERNS table,
 * whose compiled regexes sit in a parallel vector built once on first use. read_purpose checks the
 * type first, then autocomplete, then the texts in reading order, and flags confirmation boxes
 * apart from whatever purpose it finds. fit_to_length stands alone, cutting at a word end and
 * otherwise at a grapheme boundary.
 */
#include "automation/field_purpose.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <vector>

namespace quorvik::fields {

namespace {

// One row of PATTERNS: a regex tried against the lowercased words of a text, the purpose it gives,
// and the phrase read_purpose puts after "it asks for" in its reason.
struct Pattern {
    const char* regex;
    Purpose purpose;
    const char* what;  // completes "it asks for ..."
};

// The one table both runs read. Tried in order; the first that matches wins.
// Names are split into words first ("new_user[first_name]" reads "new user
// first name"), so that "user" in a first-name field's id does not make it
// the user name. Order matters where words overlap: a "Facebook URL" is a
// social profile, not a website; a "business address" an address, not a
// company; a "short description" is short.
const Pattern PATTERNS[] = {
    {R"(\b(re)?captcha\b|\bchallenge\b|\bsecurity (code|question)|\bcaptcha)", Purpose::Other,
     "a captcha"},
    {R"(\b(facebook|fb|twitter|linked ?in|instagram|you ?tube|tik ?tok|pinterest|git ?hub|mastodon)\b|\bx (com|profile|url|handle|link|account|username)\b)",
     Purpose::Social, "a social profile"},
    {R"(\brecip|\breciprocal\b|\bback ?links?\b|\blink ?back\b|\breturn link\b|\blinking page\b)",
     Purpose::Reciprocal, "the page that links back"},
    {R"(\bfirst ?name\b|\bgiven ?name\b|\bfname\b|\bforename\b|\bfirstname)", Purpose::PersonName,
     "a first name"},
    {R"(\blast ?name\b|\bsurname\b|\bfamily ?name\b|\blname\b|\blastname)", Purpose::PersonName,
     "a last name"},
    {R"(\bfull ?name\b|\breal ?name\b|\byour name\b|\bfullname|\brealname|\b(contact|owner|author|submitter|seller) ?(person|name)\b|^(the )?(owner|contact person)$|^(your )?name( name| optional)?$)",
     Purpose::FullName, "a person's name"},
    {R"(\bdisplay ?name\b|\bdisplayname)", Purpose::PersonName, "a display name"},
    {R"(\b(link|anchor) ?(text|title)\b|\banchor\b)", Purpose::Anchor, "a link text"},
    {R"(\bshort ?(description|desc|bio|text|about)\b|\bsummary\b|\btag ?line\b|\bexcerpt\b|\bslogan\b|\bteaser\b|\bone ?liner\b)",
     Purpose::ShortText, "a short description"},
    {R"(\bsearch\b|\bquery\b)", Purpose::Other, "a search"},
    {R"(\b(one time|otp|verification|confirmation|invite|invitation|promo|coupon|referral) ?code\b|\btoken\b)",
     Purpose::Other, "a code"},
    {R"(\bkey ?words?\b|\btags?\b)", Purpose::Keywords, "keywords"},
    {R"(\be ?mail\b|\bemail|\bmail\b)", Purpose::Email, "an e-mail address"},
    {R"(\bpass ?word\b|\bpasswd\b|\bpwd\b|\bpassword|\bpass\d?\b)", Purpose::Password,
     "a password"},
    {R"(\b(logo|image|img|avatar|icon)\b)", Purpose::Image, "an image"},
    {R"(\buser ?name\b|\busername|\buser ?id\b|\bnick ?name\b|\bnick\b|\bhandle\b|\bscreen ?name\b)",
     Purpose::Username, "a user name"},
    {R"(\blogin\b)", Purpose::Username, "a login"},
    {R"(\bphone\b|\bmobile\b|\btel\b|\btelephone\b|\bcell\b|\bphone)", Purpose::Phone,
     "a phone number"},
    {R"(\byear\b|\bfounded\b)", Purpose::Year, "a year"},
    {R"(\b(job ?title|position|categor(y|ies)|price|cost|fee|budget|salary|currency|date|time|deadline|expir\w*|file|upload|attachment|lat|latitude|lng|lon|longitude|coordinates?|map|geo ?location|opening ?hours|hours|schedule|quantity|stock|amount|city ?area|neighbou?rhood|district|banner|photo|picture|thumbnail|fax)\b)",
     Purpose::Other, "something the user chooses"},
    // "Website name" names the site; it is no address.
    {R"(\b(listing|place|business|company|site|website|web site|store|shop|venue|brand|organi[sz]ation) (name|title)\b)",
     Purpose::Company, "a company or listing name"},
    {R"(\bwebsite\b|\bhomepage\b|\bhome ?page\b|\burl\b|\bweb ?site|\bweb\b)", Purpose::Website,
     "a web address"},
    {R"(\b(zip|postal|post ?code|postcode|zipcode)\b)", Purpose::PostalCode, "a postal code"},
    {R"(\bcountry\b)", Purpose::Country, "a country"},
    {R"(\b(city|town|locality|suburb)\b)", Purpose::City, "a city"},
    {R"(\b(state|province|region|county|prefecture)\b)", Purpose::Region, "a region"},
    {R"(\b(street|address|addr|address ?line ?\d?)\b)", Purpose::Street, "a street address"},
    {R"(\b(birth|birthday|dob|age|gender|timezone|time zone|language)\b)", Purpose::Other,
     "another detail"},
    {R"(\bbio\b|\babout\b|\bbiograph|\bdescription\b|\bdescribe\b|\bdetails\b|\binterests\b)",
     Purpose::Text, "a text about you"},
    {R"(\bcompany\b|\borgani[sz]ation\b|\bbusiness\b|\bemployer\b|\b(listing|place|site|store|shop|venue|brand) ?(name|title)\b|\btitle\b|\bheadline\b)",
     Purpose::Company, "a company or listing name"},
};

// The host a social word stands for.
QString service_of(const QString& words) {
    // Words come split at capitals: "LinkedIn" reads "linked in".
    static const std::pair<const char*, const char*> services[] = {
        {"facebook", "facebook.com"},   {"fb", "facebook.com"},
        {"twitter", "x.com"},           {"linked ?in", "linkedin.com"},
        {"instagram", "instagram.com"}, {"you ?tube", "youtube.com"},
        {"tik ?tok", "tiktok.com"},     {"pinterest", "pinterest.com"},
        {"git ?hub", "github.com"},     {"mastodon", "mastodon"},
    };
    // Tried in table order; the first service word found as a whole word gives the host, so "fb
    // profile" reads facebook.com. The words need no case folding because words() has already
    // lowercased them.
    for (const auto& [word, host] : services) {
        if (QRegularExpression(QString("\\b%1\\b").arg(word)).match(words).hasMatch()) return host;
    }
    // Reached when the Social match came from the "x com", "x handle" kind of pattern, whose words
    // are in no row above; "twitter" also maps to this host, through its row.
    return "x.com";  // "X profile", "X handle"
}

// "new_user[first_name]" -> "new user first name"; "userEmail" -> "user email".
QString words(const QString& text) {
    // Builds the result one character at a time: a capital right after a lowercase letter starts a
    // new word, and every other non-letter, non-digit becomes a space. simplified() then collapses
    // runs and trims the ends. Only a lower-to-upper step splits, so "URLField" stays "urlfield"
    // and "pass2" stays one word.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isUpper() && i > 0 && text[i - 1].isLower()) out += ' ';
        out += c.isLetterOrNumber() ? c.toLower() : QChar(' ');
    }
    return out.simplified();
}

// Matches the words of a box that asks to repeat an earlier value; built once on first call.
// "\bconfirm" without an end boundary also catches "confirmpassword" written as one word.
const QRegularExpression& confirm_words() {
    static const QRegularExpression re(
        R"(\b(confirm|confirmation|retype|re type|repeat|again|verify|verification)\b|\bpass(word)? ?2\b|\bconfirm)",
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Compiled once, in the same order as PATTERNS, so index i here is row i there; purpose_of_text
// relies on that. No case-insensitive option is set because every subject has passed through
// words() and is lowercase.
const std::vector<QRegularExpression>& compiled_patterns() {
    static const std::vector<QRegularExpression> compiled = [] {
        std::vector<QRegularExpression> out;
        for (const Pattern& p : PATTERNS) out.emplace_back(QString::fromUtf8(p.regex));
        return out;
    }();
    return compiled;
}

}  // namespace

// Returns the purpose of the first row whose regex matches anywhere in the words, so table order
// decides overlaps. A text with no letters or digits gives Unknown before any pattern runs, and
// what and service are then left untouched, as they are when nothing matches. Example: "userEmail"
// reads "user email"; no row above the e-mail one matches, so it gives Email with what "an e-mail
// address".
Purpose purpose_of_text(const QString& text, QString* what, QString* service) {
    const QString w = words(text);
    if (w.isEmpty()) return Purpose::Unknown;
    const auto& compiled = compiled_patterns();
    for (size_t i = 0; i < std::size(PATTERNS); ++i) {
        if (compiled[i].match(w).hasMatch()) {
            if (what) *what = QString::fromUtf8(PATTERNS[i].what);
            // service is filled only for a Social match, so for any other purpose the caller's
            // string keeps whatever it held.
            if (service && PATTERNS[i].purpose == Purpose::Social) *service = service_of(w);
            return PATTERNS[i].purpose;
        }
    }
    return Purpose::Unknown;
}

Purpose purpose_of_autocomplete(const QString& autocomplete, QString* token) {
    // The field name is the last token ("section-x shipping tel" -> "tel"),
    // "webauthn" aside.
    QStringList tokens = autocomplete.toLower().split(' ', Qt::SkipEmptyParts);
    // Removed before taking the last token, so "username webauthn" still reads "username".
    tokens.removeAll("webauthn");
    // An empty or blank attribute has no token; the caller's token is then left as it was.
    if (tokens.isEmpty()) return Purpose::Unknown;
    const QString t = tokens.last();
    if (token) *token = t;
    if (t == "username") return Purpose::Username;
    if (t == "email") return Purpose::Email;
    if (t == "new-password" || t == "current-password") return Purpose::Password;
    // startsWith takes every phone form, such as "tel-national" or "tel-country-code", as a phone.
    if (t.startsWith("tel")) return Purpose::Phone;
    if (t == "url") return Purpose::Website;
    if (t == "organization") return Purpose::Company;
    if (t == "name") return Purpose::FullName;
    if (t == "given-name" || t == "family-name" || t == "additional-name" ||
        t == "honorific-prefix" || t == "honorific-suffix")
        return Purpose::PersonName;
    if (t == "nickname") return Purpose::Username;
    if (t == "bday-year") return Purpose::Year;
    if (t == "street-address" || t == "address-line1") return Purpose::Street;
    if (t == "address-level2") return Purpose::City;
    if (t == "address-level1") return Purpose::Region;
    if (t == "postal-code") return Purpose::PostalCode;
    if (t == "country" || t == "country-name") return Purpose::Country;
    // These only switch autofill on or off and name no field; the token is still reported through
    // token.
    if (t == "on" || t == "off") return Purpose::Unknown;
    // Any other token ends read_purpose with Other, before the texts are consulted.
    return Purpose::Other;  // one-time-code, address-line2, photo...
}

PurposeReading read_purpose(const FieldFacts& field) {
    PurposeReading r;
    // Computed before any purpose and carried by every return, including the texts_say copy, so a
    // box is flagged as a confirmation whatever it asks for. Name with id and label with
    // placeholder are matched as two separate strings.
    r.confirmation = confirm_words().match(words(field.name + " " + field.id)).hasMatch() ||
                     confirm_words().match(words(field.label + " " + field.placeholder)).hasMatch();
    // What a person reads comes before the machine names: a box named
    // "user_login" under the label "Name" asks for a name. A placeholder is
    // often only an example ("Name shown on My Phone"), so it comes last.
    const std::pair<QString, Source> texts[] = {{field.label, Source::Label},
                                                {field.help, Source::Help},
                                                {field.title, Source::Title},
                                                {field.name + " " + field.id, Source::NameOrId},
                                                {field.placeholder, Source::Placeholder}};
    // Tries the texts in the array's order and stops at the first non-Unknown reading, Other
    // included: a label reading "Search" ends the scan even if the name says email. out is written
    // only on success, so a failed call leaves it as it was.
    auto from_texts = [&](PurposeReading& out) {
        for (const auto& [text, source] : texts) {
            QString what, service;
            Purpose p = purpose_of_text(text, &what, &service);
            // A "login" is whatever signs in; a label that says e-mail tells which.
            if (p == Purpose::Username && what == "a login" &&
                purpose_of_text(field.label) == Purpose::Email) {
                // The label's reading replaces the login one, along with its phrase; service stays
                // as read from this text, which is empty because a login row is not Social.
                p = purpose_of_text(field.label, &what);
            }
            if (p != Purpose::Unknown) {
                out.purpose = p;
                out.source = source;
                out.reason = "it asks for " + what;
                out.service = service;
                return true;
            }
        }
        return false;
    };

    // Only an exact, lowercased type counts; type "text" or an absent type falls through to
    // autocomplete.
    const QString type = field.type.toLower();
    const std::pair<const char*, Purpose> types[] = {
        {"email", Purpose::Email}, {"password", Purpose::Password}, {"tel", Purpose::Phone},
        {"url", Purpose::Website}, {"date", Purpose::Other},        {"search", Purpose::Other}};
    for (const auto& [name, purpose] : types) {
        if (type != name) continue;
        // A URL box may still be a social profile, a back link or a logo.
        if (purpose == Purpose::Website) {
            // A copy, so that a text reading other than these three leaves r untouched and the
            // type reading below still wins. Example: a url box labelled "Facebook page" returns
            // Social from the label, while one labelled "Company" stays Website.
            PurposeReading texts_say = r;
            if (from_texts(texts_say) &&
                (texts_say.purpose == Purpose::Social || texts_say.purpose == Purpose::Reciprocal ||
                 texts_say.purpose == Purpose::Image))
                return texts_say;
        }
        // date and search map to Other, which ends the reading here, before autocomplete or the
        // texts can give them a fillable purpose.
        r.purpose = purpose;
        r.source = Source::Type;
        r.reason = QString("it is of type \"%1\"").arg(type);
        return r;
    }
    QString token;
    // Runs only when the type gave nothing; an "on" or "off" token is Unknown and falls through to
    // the texts.
    if (const Purpose p = purpose_of_autocomplete(field.autocomplete, &token);
        p != Purpose::Unknown) {
        r.purpose = p;
        r.source = Source::Autocomplete;
        r.reason = QString("its autocomplete says \"%1\"").arg(token);
        return r;
    }
    if (from_texts(r)) return r;
    // The number type is a last resort: a number box whose texts say "year" has already returned
    // Year above.
    if (type == "number") {
        r.purpose = Purpose::Other;
        r.source = Source::Type;
        r.reason = "it takes a number";
    }
    // With nothing found, r keeps Unknown, Source::None and an empty reason, plus its confirmation
    // flag.
    return r;
}

QString fit_to_length(const QString& text, int max_length) {
    // Both checks count UTF-16 units, as QString::size does.
    if (max_length < 0 || text.size() <= max_length) return text;
    if (max_length == 0) return {};
    // The last whole word that ends within the box.
    for (qsizetype end = max_length; end > 0; --end) {
        // text[end] is in range because text is longer than max_length; a space there after a
        // non-space means the first end units finish a word. Example: "Hello, world" with
        // max_length 8 finds end 6 and cuts "Hello,", and the loop below chops the comma to give
        // "Hello".
        if (text[end].isSpace() && !text[end - 1].isSpace()) {
            QString cut = text.left(end);
            while (!cut.isEmpty() && (cut.back().isSpace() || QString(",;:-").contains(cut.back())))
                cut.chop(1);
            // A cut made only of punctuation and spaces, such as "--", chops to nothing, so the
            // search goes on to an earlier word end.
            if (!cut.isEmpty()) return cut;
        }
    }
    // One word longer than the box: the last whole character (grapheme) that fits.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(max_length);
    // If max_length falls inside a grapheme, step back to where it starts; e.g. a two-unit emoji
    // at units 4 and 5 with max_length 5 leaves the first 4 units.
    if (!graphemes.isAtBoundary()) graphemes.toPreviousBoundary();
    // The max keeps the count from dropping below zero.
    return text.left(std::max<qsizetype>(0, graphemes.position()));
}

}  // namespace quorvik::fields
