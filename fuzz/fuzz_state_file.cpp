// Any bytes as a state file: reading never crashes, and what it reads
// normalises to a state that is already normal and can be written, copied
// and compared however deeply the file nests.
#include <cstdlib>
#include <string_view>

#include "core/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvik::Json raw;
    try {
        raw = quorvik::parse_json_bounded(
            std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const quorvik::JsonParseError&) {
        return 0;
    }
    const quorvik::Json copy = raw;
    if (copy != raw) std::abort();
    (void)quorvik::dump_file_form(raw);
    QStringList repairs;
    const quorvik::Json state = quorvik::_normalize_config(raw, &repairs);
    if (quorvik::_normalize_config(state) != state) std::abort();
    (void)quorvik::dump_file_form(state);
    return 0;
}
