// Link and X-Robots-Tag headers, as servers write them and as they should not.
#include "automation/http_headers.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

using namespace quorvik;

TEST(LinkHeader, CanonicalTargets) {
    const std::pair<QByteArray, QStringList> cases[] = {
        {R"(<https://a.test/page>; rel="canonical")", {"https://a.test/page"}},
        {"<https://a.test/page>; rel=canonical", {"https://a.test/page"}},
        {"<https://a.test/page>;REL=Canonical", {"https://a.test/page"}},
        {R"(<https://a.test/p>; rel="alternate canonical")", {"https://a.test/p"}},
        {R"(</relative>; rel="canonical")", {"/relative"}},
        // Several links in one header, and commas or semicolons in quotes.
        {R"(<https://cdn.test/s.css>; rel=preload; as=style, <https://a.test/c>; rel="canonical")",
         {"https://a.test/c"}},
        {R"(<https://a.test/x>; title="a, b; rel=canonical"; rel=next, <https://a.test/y>; rel=canonical)",
         {"https://a.test/y"}},
        {R"(<https://a.test/a,b>; rel=canonical)", {"https://a.test/a,b"}},
        // Only the first rel of a link counts.
        {"<https://a.test/z>; rel=next; rel=canonical", {}},
        {"<https://a.test/z>; rel=canonicals", {}},
        {"<https://a.test/z>", {}},
        // Broken input: no brackets, cut off, garbage before a good link.
        {"https://a.test/z; rel=canonical", {}},
        {"<https://a.test/z; rel=canonical", {}},
        {R"(junk;;"x,y", <https://a.test/ok>; rel=canonical)", {"https://a.test/ok"}},
        {R"(<https://a.test/q>; rel="canonical)", {"https://a.test/q"}},
        {QByteArray("<https://a.test/n>\0; rel=canonical", 35), {}},
        {"", {}},
        {",,,;;;<<>>", {}},
    };
    for (const auto& [value, targets] : cases)
        EXPECT_EQ(parse_link_header(value, "canonical"), targets) << value.toStdString();
}

TEST(XRobotsTag, DirectivesForGooglebot) {
    using V = QList<QByteArray>;
    const std::tuple<V, bool, bool> cases[] = {
        {{"noindex"}, true, false},
        {{"NoIndex, NoFollow"}, true, true},
        {{"none"}, true, true},
        {{"googlebot: noindex"}, true, false},
        {{"GoogleBot:noindex,nofollow"}, true, true},
        {{"otherbot: noindex"}, false, false},
        {{"otherbot: noindex, nofollow"}, false, false},  // the prefix holds to the end
        {{"otherbot: noindex, googlebot: nofollow"}, false, true},
        {{"otherbot: noindex", "nofollow"}, false, true},  // each header starts afresh
        {{"unavailable_after: 25 Jun 2010 15:00:00 PST"}, false, false},
        {{"max-snippet: 20, noindex"}, true, false},
        {{"index, follow, all"}, false, false},
        {{"noindexing", "no index"}, false, false},
        {{":", ",,", ": noindex"}, true, false},  // no name before the colon: for everyone
        {{}, false, false},
    };
    for (const auto& [values, noindex, nofollow] : cases) {
        const RobotsDirectives d = parse_x_robots_tag(values);
        EXPECT_EQ(d.noindex, noindex) << values.join(" | ").toStdString();
        EXPECT_EQ(d.nofollow, nofollow) << values.join(" | ").toStdString();
    }
}
