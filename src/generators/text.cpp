/*
 * Counts, cuts, normalises and fills text by Unicode code point: a high surrogate followed by a
 * low one counts as one code point, and a lone surrogate counts as one of its own. char_count and
 * left_chars share that rule, so a cut made with left_chars never splits a pair. left_whole and
 * truncate build on that cut, and truncate measures the text after clean_text has normalised it.
 */
#include "generators/text.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace quorvik::text {

qsizetype char_count(const QString& s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!(s.at(i).isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate())) ++n;
    }
    return n;
}

QString left_chars(const QString& s, qsizetype n) {
    if (n <= 0) return QString();
    qsizetype count = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const bool pair_tail = s.at(i).isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate();
        if (pair_tail) continue;
        // The return comes at the start of code point n+1, so a pair is never split. For "a😀b" and
        // n = 2, 'a' and the high surrogate are counted and the low one is skipped; at 'b' the
        // result is left(3), "a😀".
        if (count == n) return s.left(i);
        ++count;
    }
    return s;
}

QString left_whole(const QString& s, qsizetype n) {
    QString head = left_chars(s, n);
    if (head.size() == s.size()) return head;
    // A boundary depends on what comes before it and on the one code point
    // after it, so the finder reads no further: texts can be long.
    const qsizetype seen = qMin(s.size(), head.size() + 2);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.constData(), seen);
    finder.setPosition(head.size());
    if (finder.isAtBoundary()) return head;
    // toPreviousBoundary gives -1 when there is none, and qMax turns that into an empty result.
    const qsizetype at = finder.toPreviousBoundary();
    return s.left(qMax<qsizetype>(0, at));
}

static bool is_space(char32_t c) {
    return QChar::isSpace(c);
}

QString clean_text(const QString& s) {
    // Whole runs of non-space text are appended at once: per character was slow.
    QString out;
    out.reserve(s.size());
    qsizetype run_start = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s.at(i).unicode();
        qsizetype width = 1;
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            width = 2;
        }
        if (is_space(c)) {
            if (run_start >= 0) {
                // Runs are joined by one space, and leading or trailing white space adds nothing:
                // "  a\t\tb " gives "a b".
                if (!out.isEmpty()) out += u' ';
                out += QStringView(s).mid(run_start, i - run_start);
                run_start = -1;
            }
        } else if (run_start < 0) {
            run_start = i;
        }
        // Steps past the low half of a decoded pair so it is not read again as a code unit of its
        // own.
        i += width - 1;
    }
    if (run_start >= 0) {
        if (!out.isEmpty()) out += u' ';
        out += QStringView(s).mid(run_start);
    }
    return out;
}

QString truncate(const QString& s, qsizetype limit) {
    const QString cleaned = clean_text(s);
    if (char_count(cleaned) <= limit) return cleaned;
    // With limit 10, "Hello wonderful world" (21 code points) keeps "Hello w" and becomes "Hello
    // w...", exactly 10. With limit 9, the head "Hello " loses its space, giving "Hello..." at 8.
    // A limit below 3 keeps no text before the dots.
    QString head = left_whole(cleaned, qMax<qsizetype>(0, limit - 3));
    while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
    return head + QStringLiteral("...");
}

QString title_case(const QString& s) {
    // Whole words are cased at once: a string per letter made long input slow.
    // Full case mapping ("ß" -> "SS") needs QString's own toUpper/toLower.
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    const auto code_at = [&s](qsizetype at, qsizetype* width) {
        if (s.at(at).isHighSurrogate() && at + 1 < s.size() && s.at(at + 1).isLowSurrogate()) {
            *width = 2;
            return QChar::surrogateToUcs4(s.at(at), s.at(at + 1));
        }
        *width = 1;
        return char32_t(s.at(at).unicode());
    };
    while (i < s.size()) {
        qsizetype width = 1;
        if (!QChar::isLetter(code_at(i, &width))) {
            out += QStringView(s).mid(i, width);
            i += width;
            continue;
        }
        const qsizetype first_end = i + width;
        qsizetype end = first_end;
        while (end < s.size() && QChar::isLetter(code_at(end, &width))) end += width;
        // Only the first code point of each letter run is upper-cased. toUpper may lengthen it, so
        // the output can be longer than the input.
        out += s.mid(i, first_end - i).toUpper();
        if (end > first_end) out += s.mid(first_end, end - first_end).toLower();
        i = end;
    }
    return out;
}

QString fill_template(const QString& tmpl, const QList<QPair<QString, QString>>& values) {
    QString out;
    out.reserve(tmpl.size() * 2);
    qsizetype i = 0;
    while (i < tmpl.size()) {
        if (tmpl.at(i) == u'{') {
            const qsizetype close = tmpl.indexOf(u'}', i + 1);
            // indexOf starts at i+1, so this test fails only when no '}' follows. When keys
            // repeat, the first matching pair wins.
            if (close > i) {
                const QStringView name = QStringView(tmpl).mid(i + 1, close - i - 1);
                bool found = false;
                for (const auto& [key, value] : values) {
                    if (name == key) {
                        out += value;
                        found = true;
                        break;
                    }
                }
                if (found) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unknown name copies only the '{', and scanning goes on from the next character. So in
        // "{a{b}" the inner "{b}" can still be replaced.
        out += tmpl.at(i);
        ++i;
    }
    return out;
}

}  // namespace quorvik::text
