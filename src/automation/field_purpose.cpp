#include "automation/field_purpose.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvik::fields {

namespace {

struct Pattern {
    const char* regex;
    Purpose purpose;
    const char* what;  // completes "it asks for ..."
};

// Tried in order; the first that matches wins. Names are split into words
// first ("new_user[first_name]" reads "new user first name"), so that "user"
// in a first-name field's id does not make it the user name.
const Pattern PATTERNS[] = {
    {R"(\b(re)?captcha\b|\bchallenge\b|\bsecurity (code|question)|\bcaptcha)", Purpose::Other,
     "a captcha"},
    {R"(\bfirst ?name\b|\bgiven ?name\b|\bfname\b|\bforename\b|\bfirstname)", Purpose::PersonName,
     "a first name"},
    {R"(\blast ?name\b|\bsurname\b|\bfamily ?name\b|\blname\b|\blastname)", Purpose::PersonName,
     "a last name"},
    {R"(\bfull ?name\b|\breal ?name\b|\byour name\b|\bfullname|\brealname)", Purpose::PersonName,
     "a full name"},
    {R"(\bdisplay ?name\b|\bdisplayname)", Purpose::PersonName, "a display name"},
    {R"(\bsearch\b|\bquery\b)", Purpose::Other, "a search"},
    {R"(\b(one time|otp|verification|invite|invitation|promo|coupon|referral) ?code\b|\btoken\b)",
     Purpose::Other, "a code"},
    {R"(\be ?mail\b|\bemail|\bmail\b)", Purpose::Email, "an e-mail address"},
    {R"(\bpass ?word\b|\bpasswd\b|\bpwd\b|\bpassword|\bpass\d?\b)", Purpose::Password,
     "a password"},
    {R"(\buser ?name\b|\busername|\buser ?id\b|\bnick ?name\b|\bnick\b|\bhandle\b|\bscreen ?name\b)",
     Purpose::Username, "a user name"},
    {R"(\blogin\b)", Purpose::Username, "a login"},
    {R"(\bphone\b|\bmobile\b|\btel\b|\btelephone\b|\bcell\b|\bphone)", Purpose::Phone,
     "a phone number"},
    {R"(\bwebsite\b|\bhomepage\b|\bhome ?page\b|\burl\b|\bweb ?site|\bweb\b)", Purpose::Website,
     "a web address"},
    {R"(\bcompany\b|\borgani[sz]ation\b|\bbusiness\b|\bemployer\b)", Purpose::Company, "a company"},
    {R"(\byear\b|\bfounded\b)", Purpose::Year, "a year"},
    {R"(\b(street|address|city|zip|postal|postcode|country|state|province|birth|birthday|dob|age|gender|timezone|time zone|language)\b)",
     Purpose::Other, "another detail"},
    {R"(\bbio\b|\babout\b|\bbiograph|\bdescription\b|\bsummary\b|\binterests\b)", Purpose::Text,
     "a text about you"},
};

// "new_user[first_name]" -> "new user first name"; "userEmail" -> "user email".
QString words(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isUpper() && i > 0 && text[i - 1].isLower()) out += ' ';
        out += c.isLetterOrNumber() ? c.toLower() : QChar(' ');
    }
    return out.simplified();
}

const QRegularExpression& confirm_words() {
    static const QRegularExpression re(
        R"(\b(confirm|confirmation|retype|re type|repeat|again|verify|verification)\b|\bpass(word)? ?2\b|\bconfirm)",
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

}  // namespace

Purpose purpose_of_text(const QString& text, QString* what) {
    const QString w = words(text);
    if (w.isEmpty()) return Purpose::Unknown;
    for (const Pattern& p : PATTERNS) {
        static thread_local std::vector<QRegularExpression> compiled;
        if (compiled.empty()) {
            for (const Pattern& q : PATTERNS) compiled.emplace_back(QString::fromUtf8(q.regex));
        }
        if (compiled[size_t(&p - PATTERNS)].match(w).hasMatch()) {
            if (what) *what = QString::fromUtf8(p.what);
            return p.purpose;
        }
    }
    return Purpose::Unknown;
}

Purpose purpose_of_autocomplete(const QString& autocomplete, QString* token) {
    // The field name is the last token ("section-x shipping tel" -> "tel"),
    // "webauthn" aside.
    QStringList tokens = autocomplete.toLower().split(' ', Qt::SkipEmptyParts);
    tokens.removeAll("webauthn");
    if (tokens.isEmpty()) return Purpose::Unknown;
    const QString t = tokens.last();
    if (token) *token = t;
    if (t == "username") return Purpose::Username;
    if (t == "email") return Purpose::Email;
    if (t == "new-password" || t == "current-password") return Purpose::Password;
    if (t.startsWith("tel")) return Purpose::Phone;
    if (t == "url") return Purpose::Website;
    if (t == "organization") return Purpose::Company;
    if (t == "name" || t == "given-name" || t == "family-name" || t == "additional-name" ||
        t == "honorific-prefix" || t == "honorific-suffix")
        return Purpose::PersonName;
    if (t == "nickname") return Purpose::Username;
    if (t == "bday-year") return Purpose::Year;
    if (t == "on" || t == "off") return Purpose::Unknown;
    return Purpose::Other;  // one-time-code, street-address, country, photo...
}

PurposeReading read_purpose(const FieldFacts& field) {
    PurposeReading r;
    r.confirmation = confirm_words().match(words(field.name + " " + field.id)).hasMatch() ||
                     confirm_words().match(words(field.label + " " + field.placeholder)).hasMatch();
    const QString type = field.type.toLower();
    const std::pair<const char*, Purpose> types[] = {
        {"email", Purpose::Email}, {"password", Purpose::Password}, {"tel", Purpose::Phone},
        {"url", Purpose::Website}, {"date", Purpose::Other},        {"search", Purpose::Other}};
    for (const auto& [name, purpose] : types) {
        if (type == name) {
            r.purpose = purpose;
            r.source = Source::Type;
            r.reason = QString("it is of type \"%1\"").arg(type);
            return r;
        }
    }
    QString token;
    if (const Purpose p = purpose_of_autocomplete(field.autocomplete, &token);
        p != Purpose::Unknown) {
        r.purpose = p;
        r.source = Source::Autocomplete;
        r.reason = QString("its autocomplete says \"%1\"").arg(token);
        return r;
    }
    const std::pair<QString, Source> texts[] = {{field.name + " " + field.id, Source::NameOrId},
                                                {field.label, Source::Label},
                                                {field.placeholder, Source::Placeholder}};
    for (const auto& [text, source] : texts) {
        QString what;
        Purpose p = purpose_of_text(text, &what);
        // A "login" is whatever signs in; a label that says e-mail tells which.
        if (p == Purpose::Username && what == "a login" &&
            purpose_of_text(field.label) == Purpose::Email) {
            p = purpose_of_text(field.label, &what);
        }
        if (p != Purpose::Unknown) {
            r.purpose = p;
            r.source = source;
            r.reason = "it asks for " + what;
            return r;
        }
    }
    if (type == "number") {
        r.purpose = Purpose::Other;
        r.source = Source::Type;
        r.reason = "it takes a number";
    }
    return r;
}

}  // namespace quorvik::fields
