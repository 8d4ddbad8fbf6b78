#include "core/json_text.h"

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
        default:
            return true;
    }
}

std::string dump_file_form(const Json& value) {
    return value.dump(2, ' ', true, Json::error_handler_t::replace);
}

}  // namespace quorvik
