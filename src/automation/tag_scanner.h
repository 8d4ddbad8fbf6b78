#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvik {

// One attribute of a tag as written: the name in its own letter case, the
// value with its character references not yet resolved.
struct RawAttribute {
    std::string_view name;
    std::string_view value;
};

// What the scanner reports, in document order.
class TagHandler {
  public:
    virtual ~TagHandler() = default;
    // `name` in lower case. `attributes` in the order written, duplicates kept.
    virtual void start_tag(std::string_view name, const std::vector<RawAttribute>& attributes) = 0;
    virtual void end_tag(std::string_view name) = 0;
    // Text between tags, references unresolved (decode_text). Never the
    // content of script and style, of comments or of doctypes.
    virtual void text(std::string_view raw) = 0;
};

// One linear pass over an HTML text. Only script and style content is raw
// text (script with the escaped states of HTML: "<!--<script>" hides a
// "</script>" until "-->"); comments, doctypes and processing instructions
// hold no tags. A tag cut off by the end of the text does not count.
void scan_html(std::string_view html, TagHandler& handler);

// The links of an HTML text, read start tag by start tag: of each start tag,
// whatever the element, the value of `href` and then of `src` when present
// and not empty. Attribute names ignore letter case; when one occurs twice in
// a tag, the last value counts; character references in values are resolved.
// Linear in the length of the text.
std::vector<std::string> scan_start_tag_links(std::string_view html);

// Character references in an attribute value resolved as HTML does; NUL
// becomes U+FFFD.
std::string decode_attribute_value(std::string_view value);

// The same for text between tags, whose legacy references ("&notit") read
// by the text rule. Stops once `limit` bytes are out (a reference is never
// cut), so a bounded reader pays only for what it keeps.
std::string decode_text(std::string_view text, size_t limit = std::string::npos);

// ASCII letter case ignored.
bool same_name(std::string_view a, std::string_view b);

// The first or the last attribute of that name, or null.
const RawAttribute* first_attribute(const std::vector<RawAttribute>& attributes,
                                    std::string_view name);
const RawAttribute* last_attribute(const std::vector<RawAttribute>& attributes,
                                   std::string_view name);

}  // namespace quorvik
