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

// Reads records: an optional byte-order mark, LF, CR LF or CR line ends,
// quoted cells over several lines, stray text after a closing quote kept.
// Records may differ in length; lines with no content are no records.
// Throws std::runtime_error when the bytes are not UTF-8 or a quoted cell
// is never closed (the message names the line where it opens).
std::vector<QStringList> parse(const QByteArray& bytes, QChar delimiter = ',');

// The delimiter of a file by its first line: a comma when it holds one,
// else ";" or a tab, whichever it holds more of; a comma when it holds none.
QChar sniff_delimiter(const QByteArray& bytes);

}  // namespace csv
}  // namespace quorvik
