#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace quorvik {

// The targets of a Link header (RFC 8288) whose rel names `rel`, as
// written (not resolved), in order. Several headers may be joined by ",".
QStringList parse_link_header(const QByteArray& value, const QByteArray& rel);

// What robots directives say to one crawler.
struct RobotsDirectives {
    bool noindex = false;
    bool nofollow = false;

    RobotsDirectives& operator|=(const RobotsDirectives& o) {
        noindex |= o.noindex;
        nofollow |= o.nofollow;
        return *this;
    }
    bool operator==(const RobotsDirectives&) const = default;
};

// X-Robots-Tag values, one per header: the directives for everyone and
// those after "{agent}:" (a crawler's name prefix holds until the next one
// in the same value). "none" is noindex and nofollow. Also reads the content
// of a robots meta element.
RobotsDirectives parse_x_robots_tag(const QList<QByteArray>& values,
                                    const QByteArray& agent = "googlebot");

}  // namespace quorvik
