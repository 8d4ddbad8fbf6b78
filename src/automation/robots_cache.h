#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "automation/fetch_trace.h"
#include "automation/link_health.h"
#include "automation/polite_fetch.h"
#include "core/robots_txt.h"

namespace quorvik {

// robots.txt per origin (scheme, host and port), kept in memory for a day
// and shared by every thread. A 4xx answer allows everything; a 5xx or no
// answer leaves the question open.
class RobotsCache {
  public:
    static constexpr qint64 KEEP_MS = 24 * 3600 * 1000;
    static constexpr qint64 KEEP_UNKNOWN_MS = 10 * 60 * 1000;  // worth asking again soon

    static RobotsCache& instance();

    // scheme://host:port/robots.txt of a page; empty when it has no origin.
    static QString robots_url(const QString& page_url);

    // The answer for a page, or none when its origin is not known (or no
    // longer fresh).
    std::optional<RobotsAnswer> answer(const QString& page_url,
                                       qint64 now_ms = QDateTime::currentMSecsSinceEpoch()) const;
    // Keeps what fetching robots_url(page) gave; a fetch cut short is not kept.
    void store(const QString& robots_url, const FetchTrace& trace,
               qint64 now_ms = QDateTime::currentMSecsSinceEpoch());
    void clear();

  private:
    struct Entry {
        qint64 until_ms = 0;
        RobotsAnswer blanket = RobotsAnswer::allowed;  // without a file to read
        std::shared_ptr<const RobotsTxt> file;
    };
    mutable std::mutex m_mutex;
    std::map<QString, Entry> m_entries;  // by robots.txt URL
};

// Fetches, through the host gate and politely, the robots.txt of every
// page whose origin the cache lacks.
void fetch_missing_robots(const QStringList& page_urls, const PoliteOptions& options);

// The answer for one page, fetching its robots.txt when needed.
RobotsAnswer robots_answer(const QString& page_url, const FetchOptions& options);

}  // namespace quorvik
