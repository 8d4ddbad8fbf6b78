#pragma once

// Text helpers shared by the generators. Lengths and cuts count Unicode code
// points, never UTF-16 units, so a cut never splits a surrogate pair.

#include <QList>
#include <QPair>
#include <QString>

namespace quorvik::text {

// Number of code points in `s`.
qsizetype char_count(const QString& s);
// The first `n` code points of `s` (all of it when shorter).
QString left_chars(const QString& s, qsizetype n);
// The first `n` code points of `s`, shortened to the last grapheme boundary so
// that no character a reader sees as one (a flag, a skin tone, a joined
// emoji, a letter with its accent) is split.
QString left_whole(const QString& s, qsizetype n);
// Splits at every run of Unicode white space and joins the pieces with one space.
QString clean_text(const QString& s);
// clean_text, then at most `limit` code points: a longer text keeps its first
// limit-3 code points (cut back to whole characters, see left_whole) without
// trailing white space, followed by "...".
QString truncate(const QString& s, qsizetype limit);
// Upper-cases a letter that starts the text or follows a non-letter, lower-cases
// every other letter ("e-commerce" -> "E-Commerce", "b2b" -> "B2B").
QString title_case(const QString& s);
// Replaces "{name}" markers in one pass: text that a value brings in is never
// looked at again, so a brand called "{keyword}" stays literal. Markers with
// no value stay as they are.
QString fill_template(const QString& tmpl, const QList<QPair<QString, QString>>& values);

}  // namespace quorvik::text
