/*
 * Turns a typed address into one a browser may be handed, then opens it. browser_safe_url refuses
 * the text or normalises it, and browser_arguments puts the result after the end-of-options
 * marker. open_url_in_browser tries each program name listed for the chosen browser and falls back
 * to the system's default handler. A refused address raises the "Invalid URL" popup, and no
 * program is started.
 */
#include "app/shell/browser_opener.h"

#include <QDesktopServices>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include "app/shell/messages.h"

namespace quorvik {

std::optional<QString> browser_safe_url(const QString& url) {
    const QString text = url.trimmed();
    // Empty text has nothing to open, and a leading "-" would reach a browser as a switch.
    if (text.isEmpty() || text.startsWith('-')) return std::nullopt;
    // A scheme is letters, digits, "+", "-", "." after a letter, then ":";
    // "host:8080/..." is a port, not a scheme.
    static const QRegularExpression scheme_re("^([A-Za-z][A-Za-z0-9+.\\-]*):(.*)$",
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto m = scheme_re.match(text);
    if (m.hasMatch()) {
        const QString scheme = m.captured(1).toLower();
        if (scheme == "http" || scheme == "https") {
            if (!m.captured(2).startsWith("//") || m.captured(2).size() <= 2) return std::nullopt;
            return text;
        }
        static const QRegularExpression port_re("^[0-9]+(/.*)?$",
                                                QRegularExpression::DotMatchesEverythingOption);
        if (!port_re.match(m.captured(2)).hasMatch()) return std::nullopt;
    }
    // A leading "/" is a local path or a scheme-relative "//host", and neither is made into a web
    // address.
    if (text.startsWith('/')) return std::nullopt;
    return "https://" + text;
}

QStringList browser_arguments(const QString& safe_url) {
    return {"--", safe_url};
}

bool open_url_in_browser(Messages& messages, const QString& choice, const QString& url,
                         const std::function<bool(const QUrl&)>& open_default) {
    const std::optional<QString> safe = browser_safe_url(url);
    if (!safe) {
        messages._silent_popup("Invalid URL",
                               "Only web addresses starting with http:// or https:// can be "
                               "opened.");
        return false;
    }
    // The first name is the browser's own; the others are where Linux
    // distributions install it.
    static const QMap<QString, QStringList> programs = {
        {"Chrome", {"chrome", "google-chrome", "google-chrome-stable"}},
        {"Edge", {"msedge", "microsoft-edge", "microsoft-edge-stable"}},
        {"Firefox", {"firefox", "firefox-esr"}},
    };
    // No shell, so "&" in a query string stays as it is.
    for (const QString& program : programs.value(choice.trimmed())) {
        // startDetached gives false when a program cannot be started under that name, so the next
        // name is tried. An unlisted choice such as "Default" yields an empty list and goes
        // straight to the default browser.
        if (QProcess::startDetached(program, browser_arguments(*safe))) return true;
    }
    const QUrl target(*safe);
    // True is returned here whatever the default handler reports.
    if (open_default) {
        open_default(target);
    } else {
        QDesktopServices::openUrl(target);
    }
    return true;
}

}  // namespace quorvik
