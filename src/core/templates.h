#pragma once

#include <QString>
#include <QStringList>

#include "core/json_text.h"

namespace quorvik {

// Built-in brand templates: name -> {profile, seo, internal_links}.
extern const Json TEMPLATES;

QStringList get_template_names();
// A deep copy; an unknown name gives "Default".
Json get_template(const QString& name);
QString get_default_template_name();

}  // namespace quorvik
