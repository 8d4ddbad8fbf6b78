/*
 * Splits a URL string into scheme, authority, path, query and fragment, and resolves a reference
 * against a base URL without rejecting unusual characters. split does the cutting, and
 * resolved_against combines two split URLs with merge and remove_dot_segments to normalise paths.
 */
#include "automation/url_parts.h"

#include <QStringList>

namespace quorvik {

namespace {

// A scheme is an ASCII letter followed by ASCII letters, digits, "+", "-" or ".".
bool is_scheme(const QString& s) {
    if (s.isEmpty() || !(s[0].isLetter() && s[0].unicode() < 128)) return false;
    for (const QChar c : s) {
        const bool ok =
            (c.unicode() < 128 && c.isLetterOrNumber()) || c == '+' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Example: base path "/x/y" with "z" gives "/x/z". A base with an authority and an empty path
// gives "/z", and a base path with no slash at all gives "z".
QString merge(const UrlParts& base, const QString& ref_path) {
    if (base.has_authority && base.path.isEmpty()) return "/" + ref_path;
    const qsizetype slash = base.path.lastIndexOf('/');
    return slash < 0 ? ref_path : base.path.left(slash + 1) + ref_path;
}

}  // namespace

UrlParts UrlParts::split(const QString& text) {
    UrlParts p;
    QString rest = text;
    const qsizetype colon = rest.indexOf(':');
    const qsizetype first_delim = [&] {
        qsizetype d = rest.size();
        for (const char c : {'/', '?', '#'}) {
            const qsizetype i = rest.indexOf(QChar(c));
            if (i >= 0 && i < d) d = i;
        }
        return d;
    }();
    // A colon counts only before the first "/", "?" or "#", so "a/b:c" has no scheme while
    // "mailto:x" does.
    if (colon > 0 && colon < first_delim && is_scheme(rest.left(colon))) {
        p.scheme = rest.left(colon).toLower();
        rest = rest.mid(colon + 1);
    }
    // The fragment is cut first, so a "?" inside the fragment stays part of it.
    if (const qsizetype hash = rest.indexOf('#'); hash >= 0) {
        p.has_fragment = true;
        p.fragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    if (const qsizetype q = rest.indexOf('?'); q >= 0) {
        p.has_query = true;
        p.query = rest.mid(q + 1);
        rest.truncate(q);
    }
    // "//host/p" gives authority "host" and path "/p"; "//host" leaves the path empty.
    if (rest.startsWith("//")) {
        p.has_authority = true;
        const qsizetype slash = rest.indexOf('/', 2);
        p.authority = slash < 0 ? rest.mid(2) : rest.mid(2, slash - 2);
        rest = slash < 0 ? QString() : rest.mid(slash);
    }
    p.path = rest;
    return p;
}

// Moves "input" segment by segment into "output". Example "/a/b/../c": "/a" and "/b" go out,
// "/../c" becomes "/c" and trims output back to "/a", and the result is "/a/c".
QString remove_dot_segments(const QString& path) {
    QString input = path;
    QString output;
    while (!input.isEmpty()) {
        if (input.startsWith("../")) {
            input.remove(0, 3);
        } else if (input.startsWith("./")) {
            input.remove(0, 2);
        } else if (input.startsWith("/./")) {
            input.remove(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.startsWith("/../") || input == "/..") {
            input = input.size() == 3 ? QString("/") : input.mid(3);
            const qsizetype last = output.lastIndexOf('/');
            output.truncate(last < 0 ? 0 : last);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // Takes one segment, with its leading "/" if it has one.
            const qsizetype next = input.indexOf('/', input.startsWith('/') ? 1 : 0);
            const qsizetype len = next < 0 ? input.size() : next;
            output += input.left(len);
            input.remove(0, len);
        }
    }
    return output;
}

// An empty reference path keeps the base path and takes the base query unless the reference has
// its own. The fragment always comes from the reference, and the scheme from the base when the
// reference has none.
UrlParts UrlParts::resolved_against(const UrlParts& base) const {
    UrlParts t;
    if (!scheme.isEmpty()) {
        t = *this;
        t.path = remove_dot_segments(path);
        return t;
    }
    if (has_authority) {
        t.has_authority = true;
        t.authority = authority;
        t.path = remove_dot_segments(path);
        t.has_query = has_query;
        t.query = query;
    } else {
        if (path.isEmpty()) {
            t.path = base.path;
            t.has_query = has_query || base.has_query;
            t.query = has_query ? query : base.query;
        } else {
            t.path = remove_dot_segments(path.startsWith('/') ? path : merge(base, path));
            t.has_query = has_query;
            t.query = query;
        }
        t.has_authority = base.has_authority;
        t.authority = base.authority;
    }
    t.scheme = base.scheme;
    t.has_fragment = has_fragment;
    t.fragment = fragment;
    return t;
}

}  // namespace quorvik
