/*
 * Keeps robots.txt answers per origin in a process-wide map guarded by a mutex, and fetches
 * missing ones through fetch_politely. robots_url gives the cache key, store turns a fetch trace
 * into an entry with an expiry, and answer reads that entry for a given page. robots_answer joins
 * them for one page: look it up, fetch when it is absent or stale, then look it up again.
 */
#include "automation/robots_cache.h"

#include <QSet>
#include <QUrl>

#include "automation/url_parts.h"

namespace quorvik {

namespace {

// Path and query as a crawler sends them.
std::string request_path(const QString& page_url) {
    // Example: a page with path /p and query x=1 gives "/p?x=1". An empty path gives "/", and a
    // URL that ends in "?" keeps the "?" with an empty query.
    const UrlParts p = UrlParts::split(page_url.trimmed());
    QString path = p.path.isEmpty() ? QString("/") : p.path;
    if (p.has_query) path += "?" + p.query;
    return path.toStdString();
}

}  // namespace

RobotsCache& RobotsCache::instance() {
    static RobotsCache cache;
    return cache;
}

QString RobotsCache::robots_url(const QString& page_url) {
    const QUrl url(page_url.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return {};
    const int port = url.port(scheme == "https" ? 443 : 80);
    return QString("%1://%2:%3/robots.txt").arg(scheme, url.host().toLower()).arg(port);
}

std::optional<RobotsAnswer> RobotsCache::answer(const QString& page_url, qint64 now_ms) const {
    const QString key = robots_url(page_url);
    // A page without an origin gets unknown rather than nullopt, so callers do not try to fetch
    // anything for it.
    if (key.isEmpty()) return RobotsAnswer::unknown;
    std::shared_ptr<const RobotsTxt> file;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end() || now_ms >= it->second.until_ms) return std::nullopt;
        if (!it->second.file) return it->second.blanket;
        // The parsed file is shared, so matching can run after the lock is released.
        file = it->second.file;
    }
    // Rules are matched only for the Googlebot user agent.
    return file->allowed("Googlebot", request_path(page_url)) ? RobotsAnswer::allowed
                                                              : RobotsAnswer::disallowed;
}

void RobotsCache::store(const QString& robots_url, const FetchTrace& trace, qint64 now_ms) {
    if (trace.cancelled) return;
    Entry entry;
    // A transport error fails this test even with a 2xx status; the 4xx test below then decides.
    if (trace.error.isEmpty() && trace.status >= 200 && trace.status < 300) {
        entry.file = std::make_shared<const RobotsTxt>(
            RobotsTxt::parse(std::string_view(trace.body.constData(), size_t(trace.body.size()))));
    } else if (trace.status >= 400 && trace.status < 500) {
        entry.blanket = RobotsAnswer::allowed;
    } else {
        // This covers 5xx answers, any other status and fetches that failed.
        entry.blanket = RobotsAnswer::unknown;
    }
    entry.until_ms =
        now_ms + (entry.file || entry.blanket == RobotsAnswer::allowed ? KEEP_MS : KEEP_UNKNOWN_MS);
    std::lock_guard lock(m_mutex);
    m_entries[robots_url] = std::move(entry);
}

void RobotsCache::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

void fetch_missing_robots(const QStringList& page_urls, const PoliteOptions& options) {
    RobotsCache& cache = RobotsCache::instance();
    QStringList wanted;
    QSet<QString> seen;
    for (const QString& page : page_urls) {
        const QString url = RobotsCache::robots_url(page);
        // Duplicates are removed by robots URL, so many pages of one origin cause a single fetch.
        // Origins that already have a fresh entry are skipped.
        if (url.isEmpty() || seen.contains(url) || cache.answer(page)) continue;
        seen.insert(url);
        wanted.append(url);
    }
    if (wanted.isEmpty()) return;
    fetch_politely(wanted, options,
                   [&](int i, FetchTrace trace) { cache.store(wanted[i], trace); });
}

RobotsAnswer robots_answer(const QString& page_url, const FetchOptions& options) {
    RobotsCache& cache = RobotsCache::instance();
    if (const auto known = cache.answer(page_url)) return *known;
    PoliteOptions polite;
    polite.fetch = options;
    fetch_missing_robots({page_url}, polite);
    // The answer can still be missing when the fetch was cut short, since store keeps nothing in
    // that case.
    return cache.answer(page_url).value_or(RobotsAnswer::unknown);
}

}  // namespace quorvik
