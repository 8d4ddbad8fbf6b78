#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace quorvik {

// Every map form and JSON document keeps insertion order.
using Json = nlohmann::ordered_json;

// Text form of a value that arrives where text belongs (hand-edited files,
// short CSV rows): text stays, null is empty, numbers are decimal, booleans
// are "true"/"false", lists and maps are compact JSON.
std::string json_to_text(const Json& value);

// Truth of a stored value: absent, false, null, zero and empty text are false.
bool json_truth(const Json& value);

// The file form: two-space indent, insertion order, ASCII only.
std::string dump_file_form(const Json& value);

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

}  // namespace quorvik
