#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvik {

// The CSV form the program reads and writes: comma separated, double quotes
// only where a cell holds a comma, a quote or a line break (quotes doubled),
// CR LF line ends, UTF-8 without a byte-order mark.
namespace csv {

QString quote_cell(const QString& cell);
QString format_row(const QStringList& cells);
QByteArray format(const std::vector<QStringList>& rows);

// Reads records tolerantly: an optional byte-order mark, LF, CR LF or CR
// line ends, quoted cells over several lines, stray text after a closing
// quote kept. Records may differ in length. Throws std::runtime_error when
// the bytes are not UTF-8.
std::vector<QStringList> parse(const QByteArray& bytes);

}  // namespace csv
}  // namespace quorvik
