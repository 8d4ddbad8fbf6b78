// The start-tag scanner of link collection on arbitrary bytes: no crash, no
// overrun, valid UTF-8 in gives valid UTF-8 out, and the links never grow
// past twice the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "automation/tag_scanner.h"

namespace {

bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int len = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const bool utf8_in = valid_utf8(html);
    size_t total = 0;
    for (const std::string& link : quorvik::scan_start_tag_links(html)) {
        if (link.empty()) std::abort();
        if (utf8_in && !valid_utf8(link)) std::abort();
        total += link.size();
    }
    if (total > 2 * size) std::abort();
    return 0;
}
