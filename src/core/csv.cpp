/*
 * Writes and reads comma-separated text. format quotes a cell only when it holds a comma, a quote
 * or a line break, joins cells with commas, ends each row with CRLF and encodes the result as
 * UTF-8. sniff_delimiter guesses the separator from the first non-blank line. parse decodes strict
 * UTF-8, drops a leading byte-order mark and splits records with the given delimiter. Quoted cells
 * may hold doubled quotes and line breaks, and bad UTF-8 or an unclosed quote throws
 * std::runtime_error.
 */
#include "core/csv.h"

#include <QStringDecoder>
#include <stdexcept>

namespace quorvik::csv {

// Only commas are tested because format always joins with commas. Example: He said "hi" becomes
// "He said ""hi""".
QString quote_cell(const QString& cell) {
    const bool needs_quotes =
        cell.contains(',') || cell.contains('"') || cell.contains('\n') || cell.contains('\r');
    if (!needs_quotes) return cell;
    QString out = cell;
    out.replace('"', "\"\"");
    return '"' + out + '"';
}

QString format_row(const QStringList& cells) {
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString& c : cells) quoted.append(quote_cell(c));
    return quoted.join(',') + "\r\n";
}

QByteArray format(const std::vector<QStringList>& rows) {
    QString text;
    for (const auto& row : rows) text += format_row(row);
    return text.toUtf8();
}

QChar sniff_delimiter(const QByteArray& bytes) {
    qsizetype semicolons = 0;
    qsizetype tabs = 0;
    bool in_quotes = false;
    bool header_seen = false;  // blank lines before the header do not count
    // Each quote toggles the state, so a doubled quote toggles twice and changes nothing.
    for (const char c : bytes) {
        if (c == '"') in_quotes = !in_quotes;
        if (in_quotes) continue;
        if (c == '\n' || c == '\r') {
            if (header_seen) break;
            continue;
        }
        header_seen = true;
        // The first comma outside quotes in the header settles it. Otherwise the larger count wins
        // and a tie goes to ';', so "a;b\tc" gives ';'. No separator at all, including empty
        // input, gives ','.
        if (c == ',') return ',';
        if (c == ';') ++semicolons;
        if (c == '\t') ++tabs;
    }
    if (semicolons == 0 && tabs == 0) return ',';
    return semicolons >= tabs ? QChar(';') : QChar('\t');
}

std::vector<QStringList> parse(const QByteArray& bytes, QChar delimiter) {
    // Stateless decoding of the whole buffer; hasError reports any invalid sequence.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw std::runtime_error("The file is not valid UTF-8 text.");
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    std::vector<QStringList> records;
    QStringList record;
    QString cell;
    bool in_quotes = false;
    bool cell_started = false;  // a record with no content at all is no record
    int line = 1;
    int quote_line = 0;
    const qsizetype n = text.size();
    auto end_cell = [&] {
        record.append(cell);
        cell.clear();
    };
    auto end_record = [&] {
        end_cell();
        if (cell_started) records.push_back(record);
        record.clear();
        cell_started = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (in_quotes) {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                // CRLF inside a quoted cell counts as one line, since '\r' counts only when no
                // '\n' follows.
                if (c == '\n' || (c == '\r' && !(i + 1 < n && text[i + 1] == '\n'))) ++line;
                cell += c;
            }
            continue;
        }
        // A quote opens a quoted cell only at the start of an empty cell; inside unquoted text it
        // is kept literally, so a"b stays a"b.
        if (c == '"' && cell.isEmpty()) {
            in_quotes = true;
            quote_line = line;
            cell_started = true;
        } else if (c == delimiter) {
            end_cell();
            // A delimiter marks content, so the line ",," gives one record of three empty cells
            // while a blank line gives none.
            cell_started = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            ++line;
            end_record();
        } else {
            cell += c;
            cell_started = true;
        }
    }
    if (in_quotes) {
        throw std::runtime_error(
            QString("The CSV file is damaged: the quoted cell that opens on line %1 is never "
                    "closed.")
                .arg(quote_line)
                .toStdString());
    }
    // Closes a last record that has no line break after it.
    if (cell_started || !cell.isEmpty() || !record.isEmpty()) end_record();
    return records;
}

}  // namespace quorvik::csv
