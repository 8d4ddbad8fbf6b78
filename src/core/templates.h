#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include "core/json_text.h"

namespace quorvik {

// Built-in brand templates: name -> {profile, seo, internal_links}. Their
// `password` is empty: an installation's password is its own
// (new_account_password), never one that every installation shares.
extern const Json TEMPLATES;

// The password that every installation once started with. Only compared
// against: a brand that still uses it is told to choose its own.
inline constexpr const char* BUILT_IN_TEMPLATE_PASSWORD = "BlueHeron7842#";

// The symbols a new account password draws from: accepted by common sign-up
// forms, and none that needs quoting.
inline constexpr const char* ACCOUNT_PASSWORD_SYMBOLS = "!#$%&*+-=?@^_";
inline constexpr int ACCOUNT_PASSWORD_LENGTH = 16;

QStringList get_template_names();
// A deep copy; an unknown name gives "Default".
Json get_template(const QString& name);
QString get_default_template_name();

// A new random password of ACCOUNT_PASSWORD_LENGTH characters with at least
// one upper-case letter, lower-case letter, digit and symbol, drawn from
// `source` (the system's cryptographic generator unless a test gives one).
QString new_account_password(QRandomGenerator* source = nullptr);

}  // namespace quorvik
