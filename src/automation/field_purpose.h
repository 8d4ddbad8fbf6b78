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
    Company,
    PersonName,  // first, last, full or display name of a person
    Year,
    Text,   // a free text: about, bio, description
    Other,  // something no run fills: captcha, code, search, address...
};

// One field as the page describes it.
struct FieldFacts {
    QString tag;  // "input" or "textarea"
    QString type;
    QString name;
    QString id;
    QString autocomplete;
    QString label;  // the label's text, else the aria-label
    QString placeholder;
};

// Where a purpose was read, strongest first.
enum class Source { None, Type, Autocomplete, NameOrId, Label, Placeholder };

struct PurposeReading {
    Purpose purpose = Purpose::Unknown;
    Source source = Source::None;
    // Why, for the log: "it asks for a first name", "its autocomplete says
    // \"email\"".
    QString reason;
    bool confirmation = false;  // "confirm", "retype", "repeat"...
};

// Reads the field's purpose from its type (an e-mail field that also says
// autocomplete="username" is still an e-mail field), then its autocomplete
// token, then its name and id, then its label, then its placeholder.
PurposeReading read_purpose(const FieldFacts& field);

// The purpose read from one text only (a name, a label...).
Purpose purpose_of_text(const QString& text, QString* what = nullptr);

// The purpose of an autocomplete attribute's field token, Unknown for none.
Purpose purpose_of_autocomplete(const QString& autocomplete, QString* token = nullptr);

}  // namespace quorvik::fields
