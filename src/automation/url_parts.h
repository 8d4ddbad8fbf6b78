#pragma once

#include <QString>

namespace quorvik {

// The generic URL syntax split by hand, tolerantly: real hrefs carry raw
// blanks and odd characters, and the authority keeps its letter case.
struct UrlParts {
    QString scheme;  // folded to lower case
    QString authority;
    QString path;
    QString query;
    QString fragment;
    bool has_authority = false;
    bool has_query = false;
    bool has_fragment = false;

    static UrlParts split(const QString& text);
    // Relative reference resolution against `base`.
    UrlParts resolved_against(const UrlParts& base) const;
};

QString remove_dot_segments(const QString& path);

}  // namespace quorvik
