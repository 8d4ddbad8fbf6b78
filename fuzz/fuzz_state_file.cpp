// Any JSON document as a state file: normalising never crashes and its
// result is already normal.
#include <cstdlib>

#include "core/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvik::Json raw;
    try {
        raw = quorvik::Json::parse(data, data + size);
    } catch (const quorvik::Json::exception&) {
        return 0;
    }
    const quorvik::Json state = quorvik::_normalize_config(raw);
    if (quorvik::_normalize_config(state) != state) std::abort();
    (void)quorvik::dump_file_form(state);
    return 0;
}
