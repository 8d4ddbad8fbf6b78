#pragma once

#include <QString>

#include "core/json_text.h"

namespace quorvik {

// What the first tab's brand operations need of the SEO tab's values.
class SeoValues {
  public:
    virtual ~SeoValues() = default;
    // A template's "seo" section: its page values always; the excerpt and
    // FAQ texts at start-up, or where the user left them empty.
    virtual void apply_template_seo(const Json& seo, bool initial_load) = 0;
    // The page values, excerpt and FAQ text that a template snapshot carries.
    virtual Json template_seo_snapshot() const = 0;
    // The page URL follows the brand's website where it still showed the
    // old one, was empty, or showed the built-in default.
    virtual void follow_site_url(const QString& previous_url, const QString& url) = 0;
};

}  // namespace quorvik
