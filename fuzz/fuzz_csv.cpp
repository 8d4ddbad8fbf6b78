// Any bytes: the reader never crashes, and what it reads survives a write
// and a second read unchanged.
#include <cstdlib>

#include "core/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<QStringList> records;
    try {
        records = quorvik::csv::parse(bytes);
    } catch (const std::runtime_error&) {
        return 0;
    }
    // A record of one empty cell is written as a blank line, which reads as no record.
    std::erase_if(records, [](const QStringList& r) { return r.size() == 1 && r[0].isEmpty(); });
    if (quorvik::csv::parse(quorvik::csv::format(records)) != records) std::abort();
    return 0;
}
