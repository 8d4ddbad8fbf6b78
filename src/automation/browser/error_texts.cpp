/*
 * Turns millisecond counts and time-outs into the sentences shown to the user.
 */
#include "automation/browser/error_texts.h"

namespace quorvik::browser {

QString duration_text(int ms) {
    // 'g' with four significant digits drops trailing zeros: 2500 gives "2.5", 30000 gives "30".
    const QString number = QString::number(ms / 1000.0, 'g', 4);
    return number + (ms == 1000 ? " second" : " seconds");
}

QString navigation_timeout_text(const QString& url, int timeout_ms) {
    return QString("The page %1 did not load within %2.").arg(url, duration_text(timeout_ms));
}

}  // namespace quorvik::browser
