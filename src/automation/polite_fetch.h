#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "automation/fetch_trace.h"

namespace quorvik {

// How a pass answers a server that asks it to slow down.
struct PoliteOptions {
    FetchOptions fetch;
    int max_retry_after_s = 120;  // a longer wait fails the page at once
    int default_retry_ms = 2000;  // after a 429 or 503 without Retry-After
};

// Fetches every URL once, many at a time, on the calling thread: each
// request passes the host gate. After a 429 or 503 the authority gets one
// request in flight for the rest of the pass and none until its wait is
// over; the page is asked once more, and a second such answer, or a wait
// longer than allowed, is its result. `done(i, trace)` runs on this thread
// as page i ends; pages cut short by the fetch options' flags are not
// reported. Returns when every page is done or the flags are raised.
void fetch_politely(const QStringList& urls, const PoliteOptions& options,
                    const std::function<void(int, FetchTrace)>& done);

}  // namespace quorvik
