// The Link, X-Robots-Tag and Retry-After parsers on arbitrary bytes: no
// crash, no overrun; every Link target came from between angle brackets,
// and a Retry-After wait is never negative.
#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "automation/fetch_trace.h"
#include "automation/http_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray value(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& target : quorvik::parse_link_header(value, "canonical"))
        if (target.contains('>') || target.size() > value.size()) std::abort();
    quorvik::parse_x_robots_tag(value.split('\n'));
    static const QDateTime now = QDateTime::fromSecsSinceEpoch(1'767'225'600, QTimeZone::utc());
    if (const auto wait = quorvik::parse_retry_after(value, now); wait && *wait < 0) std::abort();
    return 0;
}
