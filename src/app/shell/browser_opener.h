#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace quorvik {

class Messages;

// The address a browser may be handed: web addresses only. A URL without a
// scheme gets "https://"; any other scheme, or a text starting with "-" that a
// browser would read as a switch, gives nothing.
std::optional<QString> browser_safe_url(const QString& url);

// Arguments for a named browser program: the URL after the end-of-options
// marker, so it can never become a switch.
QStringList browser_arguments(const QString& safe_url);

// Opens `url` in the browser named by `choice` ("Chrome", "Edge",
// "Firefox"), else in the system's default browser through `open_default`
// (QDesktopServices when empty). A URL that is not a web address is refused
// with the "Invalid URL" notification; returns whether it was handed on.
bool open_url_in_browser(Messages& messages, const QString& choice, const QString& url,
                         const std::function<bool(const QUrl&)>& open_default);

}  // namespace quorvik
