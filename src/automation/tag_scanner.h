#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvik {

// The links of an HTML text, read start tag by start tag: of each start tag,
// whatever the element, the value of `href` and then of `src` when present
// and not empty. Attribute names ignore letter case; when one occurs twice in
// a tag, the last value counts; character references in values are resolved.
// Only script and style content is raw text; comments, doctypes and
// processing instructions hold no tags. A tag cut off by the end of the text
// does not count. Linear in the length of the text.
std::vector<std::string> scan_start_tag_links(std::string_view html);

// Character references in an attribute value resolved as HTML does.
std::string decode_attribute_value(std::string_view value);

}  // namespace quorvik
