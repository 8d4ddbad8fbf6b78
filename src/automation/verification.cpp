#include "automation/verification.h"

#include <gumbo.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <vector>

#include "automation/url_parts.h"

namespace quorvik {

namespace {

QString strip_slashes(QString path) {
    while (path.endsWith('/')) path.chop(1);
    return path;
}

QString normalized_parts(const UrlParts& p) {
    if (p.scheme.isEmpty() || p.authority.isEmpty()) return {};
    return p.scheme + "://" + p.authority + strip_slashes(p.path);
}

void collect(const GumboNode* root, QStringList& links) {
    // Iterative walk: hostile pages nest deeply.
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& el = node->v.element;
        for (const char* name : {"href", "src"}) {
            const GumboAttribute* attr = gumbo_get_attribute(&el.attributes, name);
            if (attr && attr->value && *attr->value) links.append(QString::fromUtf8(attr->value));
        }
        for (unsigned i = el.children.length; i > 0; --i) {
            stack.push_back(static_cast<const GumboNode*>(el.children.data[i - 1]));
        }
    }
}

QString http_error_text(QNetworkReply* reply, const QString& url) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        const QString kind = status < 500 ? "Client Error" : "Server Error";
        return QString("%1 %2: %3 for url: %4").arg(status).arg(kind, reason, url);
    }
    switch (reply->error()) {
        case QNetworkReply::TooManyRedirectsError:
            return QString("Too many redirects (the page redirects in a loop) for url: %1")
                .arg(url);
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::TimeoutError:
            return QString("Timed out waiting for %1").arg(url);
        default:
            return QString("Could not fetch %1: %2").arg(url, reply->errorString());
    }
}

}  // namespace

QString normalize_url(const QString& text) {
    return normalized_parts(UrlParts::split(text.trimmed()));
}

void LinkCollector::feed(const QByteArray& utf8_html) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8_html.constData(),
                                                   size_t(utf8_html.size()));
    collect(output->root, links);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

QByteArray drop_invalid_utf8(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        int len = 0;
        unsigned min = 0;
        if (c < 0x80) {
            out.append(char(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        unsigned cp = ok ? (c & (0xFF >> (len + 1))) : 0;
        for (int k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(bytes.constData() + i, len);
            i += len;
        } else {
            ++i;  // drop one byte and resynchronise
        }
    }
    return out;
}

FetchResult fetch_page(const QString& url, const FetchOptions& options) {
    FetchResult result;
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    if (!request.url().isValid() || request.url().scheme().isEmpty()) {
        result.error =
            QString("Invalid URL '%1': No scheme supplied or the address is not valid.").arg(url);
        return result;
    }
    request.setHeader(QNetworkRequest::UserAgentHeader, "Mozilla/5.0");
    request.setTransferTimeout(options.timeout_ms);
    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(256 * 1024);

    QByteArray body;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const qint64 room = options.max_body_bytes - body.size();
        body += reply->read(std::max<qint64>(room, 0));
        if (body.size() >= options.max_body_bytes) {
            result.truncated = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer cancel_check;
    bool cancelled = false;
    if (options.cancel) {
        QObject::connect(&cancel_check, &QTimer::timeout, &loop, [&] {
            if (!options.cancel->load()) return;
            cancelled = true;
            reply->abort();
        });
        cancel_check.start(100);
    }
    bool overdue = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        overdue = true;
        reply->abort();
    });
    deadline.start(options.total_timeout_ms);
    if (!reply->isFinished()) {
        loop.exec(options.exclude_user_input ? QEventLoop::ExcludeUserInputEvents
                                             : QEventLoop::AllEvents);
    }
    // The loop also ends when the thread or the program is told to quit;
    // whatever arrived by then is not the page.
    if (cancelled || !reply->isFinished() || (options.cancel && options.cancel->load())) {
        delete reply;
        result.cancelled = true;
        result.error = "The program is closing.";
        return result;
    }
    if (overdue) {
        delete reply;
        result.error =
            QString("Timed out waiting for %1: the page did not arrive within %2 seconds.")
                .arg(url)
                .arg(options.total_timeout_ms / 1000.0);
        return result;
    }

    if (!result.truncated) {
        if (reply->error() != QNetworkReply::NoError) {
            result.error = http_error_text(reply, url);
            delete reply;
            return result;
        }
        const qint64 room = options.max_body_bytes - body.size();
        body += reply->read(std::max<qint64>(room, 0));
    }
    delete reply;
    result.body = drop_invalid_utf8(body);
    return result;
}

VerificationResult match_expected_links(const QString& page_url, const QByteArray& utf8_html,
                                        const QStringList& expected_urls) {
    VerificationResult result;
    result.checked_url = page_url;

    LinkCollector collector;
    collector.feed(utf8_html);
    const UrlParts base = UrlParts::split(page_url.trimmed());
    QSet<QString> discovered;
    QSet<QString> discovered_paths;
    for (const QString& link : collector.links) {
        if (link.startsWith('#')) continue;
        const UrlParts resolved = UrlParts::split(link.trimmed()).resolved_against(base);
        const QString normal = normalized_parts(resolved);
        discovered.insert(normal);
        if (!normal.isEmpty()) discovered_paths.insert(strip_slashes(resolved.path));
    }
    const QString lowered_html = QString::fromUtf8(utf8_html).toLower();

    int expected_count = 0;
    for (const QString& expected : expected_urls) {
        if (expected.isEmpty()) continue;
        ++expected_count;
        const QString target = normalize_url(expected);
        if (target.isEmpty()) continue;
        const QString target_path = strip_slashes(UrlParts::split(expected.trimmed()).path);
        const bool matched = discovered.contains(target) ||
                             (!target_path.isEmpty() && discovered_paths.contains(target_path)) ||
                             lowered_html.contains(target.toLower());
        if (matched) result.matched_urls.append(expected);
    }
    result.verified = result.matched_urls.size() == expected_count;
    return result;
}

VerificationResult verify_backlink_urls(const QString& page_url, const QStringList& expected_urls,
                                        const FetchOptions& options) {
    VerificationResult result;
    if (page_url.isEmpty()) {
        result.error = "No profile URL available for verification.";
        return result;
    }
    const FetchResult page = fetch_page(page_url, options);
    if (!page.error.isEmpty()) {
        result.checked_url = page_url;
        result.error = page.error;
        result.cancelled = page.cancelled;
        return result;
    }
    return match_expected_links(page_url, page.body, expected_urls);
}

}  // namespace quorvik
