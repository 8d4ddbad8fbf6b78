// Pasted text: bulk site rows and brand "key: value" lines never crash, and
// every brand key they yield is a known one.
#include <cstdlib>

#include "core/brand_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto rows = quorvik::parse_bulk_site_rows(text, {"https://known.test"});
    for (const auto& site : rows.added) {
        if (site.status != "Queued") std::abort();
    }
    const quorvik::Json parsed = quorvik::parse_website_profile_text(text);
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        if (!quorvik::PROFILE_DEFAULTS.contains(it.key())) std::abort();
    }
    return 0;
}
