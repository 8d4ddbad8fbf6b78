// Pasted platform rows never crash, every added row is queued, and no two
// added rows (or an added row and a known one) share a name in lower case.
#include <QSet>
#include <cstdlib>

#include "core/profile_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto rows = quorvik::parse_bulk_profile_rows(text, {"Known"});
    QSet<QString> names{"known"};
    for (const auto& p : rows.added) {
        if (p.status != "Queued" || p.completed) std::abort();
        const QString key = quorvik::qs(p.name).toLower();
        if (names.contains(key)) std::abort();
        names.insert(key);
    }
    if (rows.failed < 0 || size_t(rows.failed) + rows.added.size() > size + 1) std::abort();
    return 0;
}
