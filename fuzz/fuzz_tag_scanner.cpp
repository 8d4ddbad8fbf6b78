// The tag scanner and the page facts read from it, on arbitrary bytes: no
// crash, no overrun; the facts' links are the scanner's; valid UTF-8 in gives
// valid UTF-8 out; what is kept stays within a few times the text.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "automation/page_facts.h"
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

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const bool utf8_in = valid_utf8(html);
    size_t total = 0;
    const std::vector<std::string> links = quorvik::scan_start_tag_links(html);
    for (const std::string& link : links) {
        check(!link.empty());
        check(!utf8_in || valid_utf8(link));
        total += link.size();
    }
    // A NUL (one byte) becomes U+FFFD (three).
    check(total <= 3 * size);

    const quorvik::PageFacts facts =
        quorvik::read_page_facts(QByteArray::fromRawData(html.data(), qsizetype(size)));
    check(facts.links.size() == links.size());
    for (size_t i = 0; i < links.size(); ++i) check(facts.view(facts.links[i]) == links[i]);
    check(facts.pool.size() <= 3 * size + 64);
    for (const quorvik::PageFacts::Anchor& a : facts.anchors) {
        check(a.href.from + a.href.size <= facts.pool.size());
        check(facts.text(facts.text_of(a)).size() <= 1000);
        check(!utf8_in ||
              (valid_utf8(facts.view(a.href)) && valid_utf8(facts.view(facts.text_of(a)))));
    }
    check(facts.title.size() <= 1000);
    check(facts.signs.visible_chars >= 0 && facts.signs.visible_chars <= 1000);
    check(facts.signs.scripts >= 0 && size_t(facts.signs.scripts) <= size);
    return 0;
}
