#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace quorvik {

// One site whose link was lost or changed in a pass.
struct LinkChangeNote {
    QString site;
    QString reason;
    bool lost = false;
};

struct DesktopNotice {
    QString summary;
    QString body;  // plain text, one line a site
};

// "1 backlink lost" / "{n} backlinks lost", else "... changed"; the body has
// the lost ones first, at most five "{site}: {reason}" lines, then
// "and {k} more". None for an empty list.
std::optional<DesktopNotice> desktop_notice_for(const std::vector<LinkChangeNote>& notes);

// Shows the notice through the desktop's notification service on the session
// bus. `icon` is a file path or an icon theme name; `desktop_entry` the
// desktop id without ".desktop". Returns false when no service answers
// within `timeout_ms` (no bus, no service, a service that hangs): no error.
bool send_desktop_notice(const DesktopNotice& notice, const QString& icon,
                         const QString& desktop_entry, int timeout_ms = 2000);

}  // namespace quorvik
