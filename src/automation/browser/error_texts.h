#pragma once

#include <QString>

namespace quorvik::browser {

// "1 second", "2.5 seconds", "30 seconds".
QString duration_text(int ms);

// The page at url had not loaded when the navigation time-out passed.
QString navigation_timeout_text(const QString& url, int timeout_ms);

}  // namespace quorvik::browser
