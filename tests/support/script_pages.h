#pragma once

// Pages that only a browser judges right: a bot challenge that a script
// clears, one that never clears, and links that a script adds.

#include <QByteArray>
#include <QStringList>

#include "support/http_server.h"

namespace quorvik::test {

// A 403 challenge whose script sets a cookie and reloads 1 s in; with the
// cookie, `cleared` is served.
inline HttpResponse challenge_page(const HttpRequest& request, const QByteArray& cleared) {
    for (const auto& [name, value] : request.headers)
        if (name.compare("cookie", Qt::CaseInsensitive) == 0 && value.contains("cleared=1"))
            return HttpResponse::html(cleared);
    HttpResponse r = HttpResponse::html(
        "<html><head><title>Just a moment...</title></head><body>Checking your browser"
        "<script>setTimeout(() => { document.cookie = 'cleared=1; path=/'; location.reload(); "
        "}, 1000);</script></body></html>");
    r.status = 403;
    r.headers = {{"cf-mitigated", "challenge"}};
    return r;
}

// A challenge that stays.
inline HttpResponse stuck_challenge_page() {
    HttpResponse r = HttpResponse::html("<title>Just a moment...</title>Checking");
    r.status = 403;
    return r;
}

// A page whose script adds a link to https://brand.test + each path, 300 ms
// after the load. The script puts the URLs together: written whole, the
// plain text search would find them.
inline QByteArray links_added_by_script(const QStringList& paths) {
    return "<html><head><title>App</title></head><body><div id=app></div><script>"
           "setTimeout(() => { const site = 'https://brand' + '.test';"
           " for (const p of ['" +
           paths.join("', '").toUtf8() +
           "']) { const a = document.createElement('a');"
           " a.href = site + p; a.textContent = 'x'; document.getElementById('app').append(a); }"
           "}, 300);</script></body></html>";
}

// Built by a script as well, but without the brand's links.
inline const QByteArray EMPTY_APP_PAGE =
    "<html><body><div id=app></div><script>document.getElementById('app').textContent = "
    "'Welcome';</script><noscript>Please enable JavaScript.</noscript></body></html>";

}  // namespace quorvik::test
