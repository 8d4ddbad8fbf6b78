#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace quorvik {

struct PastedRows {
    std::vector<QStringList> rows;  // trimmed cells, three or more a row
    int failed = 0;                 // lines with fewer than three cells
};

// Pasted table rows, cells split by "|" or, when that gives fewer than three,
// by tabs. Empty lines and lines starting with "#" are ignored.
PastedRows split_pasted_rows(const QString& text);

}  // namespace quorvik
