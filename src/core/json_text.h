#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvik {

// Every map form and JSON document keeps insertion order.
using Json = nlohmann::ordered_json;

// Deepest nesting read from a file. Dumping, copying and comparing a value
// recurse once per level, so a document nested deeper would overflow the
// stack long after it was read.
inline constexpr int MAX_JSON_DEPTH = 512;

// A document that cannot be used; what() says why.
class JsonParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses one whole document from outside (a file, an import). Throws
// JsonParseError when it is not JSON or nests deeper than MAX_JSON_DEPTH.
Json parse_json_bounded(std::string_view text);

// Text form of a value that arrives where text belongs (hand-edited files,
// short CSV rows): text stays, null is empty, numbers are decimal, booleans
// are "true"/"false", lists and maps are compact JSON.
std::string json_to_text(const Json& value);

// Truth of a stored value: absent, false, null, zero and empty text are false.
bool json_truth(const Json& value);

// The file form: two-space indent, insertion order, ASCII only.
std::string dump_file_form(const Json& value);

// The same text, appended to `out`: a caller that reserves room first spares
// the many regrowths of a large document.
void append_file_form(const Json& value, std::string& out);

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

}  // namespace quorvik
