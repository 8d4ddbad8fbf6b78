/*
 * Converts between JSON values and the text forms the program reads and writes. Loose values
 * become plain text or a truth value, documents from outside are parsed only after a depth check,
 * and values are dumped in the fixed file form. Every Json exception raised while parsing is
 * rethrown as JsonParseError.
 */
#include "core/json_text.h"

#include <algorithm>

namespace quorvik {

std::string json_to_text(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::null:
        case Json::value_t::discarded:
            return {};
        case Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        default:
            // The dump is compact and keeps non-ASCII as is. Invalid UTF-8 is replaced rather than
            // thrown, and numbers come out in decimal.
            return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

bool json_truth(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;
        case Json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        // Arrays and objects, even empty ones, count as true.
        default:
            return true;
    }
}

namespace {

// Deepest nesting of arrays and objects, counting no brackets inside strings;
// stops as soon as `limit` is passed. Invalid text is left to the parser.
int nesting_depth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // The backslash skips the next character, so an escaped quote does not end the string.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Stopping here bounds the work: with a limit of 512, the 513th opening bracket
            // returns 513.
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

Json parse_json_bounded(std::string_view text) {
    // The depth is checked before the parser sees the text, so an over-deep document is refused
    // before any value is built.
    if (nesting_depth(text, MAX_JSON_DEPTH) > MAX_JSON_DEPTH) {
        throw JsonParseError("it nests deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw JsonParseError(e.what());
    }
}

std::string dump_file_form(const Json& value) {
    return value.dump(2, ' ', true, Json::error_handler_t::replace);
}

void append_file_form(const Json& value, std::string& out) {
    // Writes straight into `out` with nlohmann's serializer, in the same form as dump_file_form:
    // pretty, ASCII only, two-space indent.
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                              Json::error_handler_t::replace);
    writer.dump(value, true, true, 2);
}

}  // namespace quorvik
