#pragma once

#include <QString>

namespace quorvik::fields {

// What a form field asks for, as far as its own declarations tell.
enum class Purpose {
    Unknown,
    Username,
    Email,
    Password,
    Phone,
    Website,
    Company,     // a company, business, listing or site name or title
    PersonName,  // first, last or display name: part of a person's name
    FullName,    // a whole person's name: full, real, contact, owner, "your name"
    Year,
    Text,        // a free text: about, bio, description
    ShortText,   // a short description, summary, tagline or excerpt
    Anchor,      // link text, anchor text, link title
    Social,      // a profile on a social service; `service` says which
    Reciprocal,  // the submitter's page that links back: only the user knows it
    Keywords,    // keywords or tags
    Image,       // a logo, image or avatar address
    Street,
    City,
    Region,
    PostalCode,
    Country,
    Other,  // something no run fills: captcha, code, search, category, price, date...
};

// One field as the page describes it.
struct FieldFacts {
    QString tag;  // "input" or "textarea"
    QString type;
    QString name;
    QString id;
    QString autocomplete;
    QString label;  // the label's text, else the aria-label, else the text beside the box
    QString placeholder;
    QString help;   // aria-describedby's text
    QString title;  // the title attribute
};

// Where a purpose was read, strongest first.
enum class Source { None, Type, Autocomplete, NameOrId, Label, Placeholder, Help, Title };

struct PurposeReading {
    Purpose purpose = Purpose::Unknown;
    Source source = Source::None;
    // Why, for the log: "it asks for a first name", "its autocomplete says
    // \"email\"".
    QString reason;
    bool confirmation = false;  // "confirm", "retype", "repeat"...
    // For a social profile box: the service's host, "facebook.com".
    QString service;
};

// Reads the field's purpose from its type (an e-mail field that also says
// autocomplete="username" is still an e-mail field), then its autocomplete
// token, then what a person reads: its label, help text and title, then its
// name and id, which pages often fill with machine words ("user_login" under
// a label "Name"), and last its placeholder, often only an example.
PurposeReading read_purpose(const FieldFacts& field);

// The purpose read from one text only (a name, a label...).
Purpose purpose_of_text(const QString& text, QString* what = nullptr, QString* service = nullptr);

// The purpose of an autocomplete attribute's field token, Unknown for none.
Purpose purpose_of_autocomplete(const QString& autocomplete, QString* token = nullptr);

// `text` cut to at most `max_length` UTF-16 units (what a box's maxlength
// counts) at the end of a whole word, never inside a character; a single
// word longer than the box is cut at the last whole character. A negative
// `max_length` means no limit.
QString fit_to_length(const QString& text, int max_length);

}  // namespace quorvik::fields
