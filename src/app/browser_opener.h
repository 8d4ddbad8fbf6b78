#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace quorvik {

// Opens `url` in the browser named by `choice` ("Chrome", "Edge",
// "Firefox"), else in the system's default browser through `open_default`
// (QDesktopServices when empty).
void open_url_in_browser(const QString& choice, const QString& url,
                         const std::function<bool(const QUrl&)>& open_default);

}  // namespace quorvik
