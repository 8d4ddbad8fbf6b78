#include "core/csv.h"

#include <QStringDecoder>
#include <stdexcept>

namespace quorvik::csv {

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

std::vector<QStringList> parse(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw std::runtime_error("The file is not valid UTF-8 text.");
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    std::vector<QStringList> records;
    QStringList record;
    QString cell;
    bool in_quotes = false;
    bool cell_started = false;  // a record with no content at all is no record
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
                cell += c;
            }
            continue;
        }
        if (c == '"' && cell.isEmpty()) {
            in_quotes = true;
            cell_started = true;
        } else if (c == ',') {
            end_cell();
            cell_started = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            end_record();
        } else {
            cell += c;
            cell_started = true;
        }
    }
    if (cell_started || !cell.isEmpty() || !record.isEmpty()) end_record();
    return records;
}

}  // namespace quorvik::csv
