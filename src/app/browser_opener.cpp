#include "app/browser_opener.h"

#include <QDesktopServices>
#include <QMap>
#include <QProcess>
#include <QStringList>

namespace quorvik {

void open_url_in_browser(const QString& choice, const QString& url,
                         const std::function<bool(const QUrl&)>& open_default) {
    // The first name is the browser's own; the others are where Linux
    // distributions install it.
    static const QMap<QString, QStringList> programs = {
        {"Chrome", {"chrome", "google-chrome", "google-chrome-stable"}},
        {"Edge", {"msedge", "microsoft-edge", "microsoft-edge-stable"}},
        {"Firefox", {"firefox", "firefox-esr"}},
    };
    // One argument and no shell, so "&" in a query string stays as it is.
    for (const QString& program : programs.value(choice.trimmed())) {
        if (QProcess::startDetached(program, {url})) return;
    }
    const QUrl target = QUrl::fromUserInput(url);
    if (open_default) {
        open_default(target);
    } else {
        QDesktopServices::openUrl(target);
    }
}

}  // namespace quorvik
