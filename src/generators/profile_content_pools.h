#pragma once

// Word pools and sentence templates of the profile content generator.
// Placeholders are "{name}" or "{name:transform:...}"; see fill_placeholders.

#include <QStringView>
#include <array>

namespace quorvik::profile_content {

extern const std::array<QStringView, 24> value_props;
extern const std::array<QStringView, 24> audiences;
extern const std::array<QStringView, 24> trust_signals;
extern const std::array<QStringView, 24> action_verbs;
extern const std::array<QStringView, 16> connectors;
extern const std::array<QStringView, 20> headline_templates;
extern const std::array<QStringView, 14> bio_templates;
extern const std::array<QStringView, 18> short_templates;
extern const std::array<QStringView, 10> long_templates;
extern const std::array<QStringView, 14> post_templates;
extern const std::array<QStringView, 18> cta_templates;

}  // namespace quorvik::profile_content
