/*
 * Splits pasted text into rows of trimmed cells, using "|" and then tabs as separators, and counts
 * each line that gives fewer than three cells as failed.
 */
#include "core/pasted_rows.h"

namespace quorvik {

PastedRows split_pasted_rows(const QString& text) {
    PastedRows result;
    for (QString line : text.trimmed().split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        QStringList parts = line.split('|');
        // Tabs are tried only when "|" gives fewer than three cells, so a line with both
        // separators splits on "|".
        if (parts.size() < 3) parts = line.split('\t');
        if (parts.size() < 3) {
            ++result.failed;
            continue;
        }
        for (QString& p : parts) p = p.trimmed();
        result.rows.push_back(std::move(parts));
    }
    return result;
}

}  // namespace quorvik
