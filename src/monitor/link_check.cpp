/*
 * Chooses the sites a link check covers and reads each site's last recorded health before the
 * pass. It turns a finished PassReport into a CheckOutcome, which is printed as text or as JSON
 * lines and mapped to an exit status. health_before must run before the pass, since check_outcome
 * compares the pass's verdicts with its values to decide which sites get a line.
 */
#include "monitor/link_check.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/command_line.h"
#include "core/link_history.h"

namespace quorvik {

const char* const OFFLINE_TEXT = "No page could be reached; the network may be down.";

bool check_wants(const BacklinkSite& site) {
    const bool published =
        site.status == "Submitted" || site.status == "Verified" || site.status == "Needs Follow-Up";
    // A site with only a signup URL is left out, although pass_page_url would fall back to that
    // URL.
    return published && (!site.profile_url.empty() || !site.backlink_url.empty());
}

std::vector<std::shared_ptr<BacklinkSite>> sites_to_check(
    const std::vector<std::shared_ptr<BacklinkSite>>& all) {
    std::vector<std::shared_ptr<BacklinkSite>> out;
    for (const auto& site : all)
        if (check_wants(*site)) out.push_back(site);
    return out;
}

bool verify_in_browser_setting(const Json& app_config) {
    const auto settings = app_config.find("app_settings");
    if (settings == app_config.end() || !settings->is_object()) return false;
    const auto value = settings->find("verify_in_browser");
    return value != settings->end() && value->is_string() && value->get<std::string>() == "1";
}

std::vector<Health> health_before(const QString& history_path, const PassInput& in) {
    std::vector<Health> out(in.sites.size(), Health::none);
    struct Key {
        QString page;
        QString expected;
    };
    std::vector<Key> keys;
    keys.reserve(in.sites.size());
    {
        // The brand is read before the records lock is taken; with no brand callback an empty Json
        // goes to all_target_urls.
        const Json brand = in.brand ? in.brand() : Json();
        std::lock_guard lock(*in.records_mutex);
        for (const auto& site : in.sites) {
            QStringList expected;
            for (const std::string& url : site->all_target_urls(brand))
                if (!qs(url).trimmed().isEmpty()) expected.append(qs(url));
            keys.push_back({pass_page_url(*site, in.scope), expected.join('\n')});
        }
    }
    try {
        LinkHistory history(history_path);
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].page.isEmpty()) continue;
            const QList<HistoryRow> last =
                history.rows(page_key(keys[i].page), keys[i].expected, 1);
            if (!last.isEmpty()) out[i] = last.front().health;
        }
    } catch (const std::exception&) {
        // Without the history every site reads as never checked.
    }
    return out;
}

int CheckOutcome::exit_status() const {
    // Offline outranks everything, then a stop or a problem, then losses: a stopped pass with lost
    // links still gives FAILED.
    if (offline) return exit_status::OFFLINE;
    if (stopped || !problem.isEmpty()) return exit_status::FAILED;
    return lost > 0 ? exit_status::LINKS_LOST : exit_status::OK;
}

CheckOutcome check_outcome(const PassReport& report, const std::vector<Health>& before) {
    CheckOutcome out;
    out.sites = report.done;
    out.pages = report.pages;
    out.offline = report.offline;
    out.stopped = report.stopped;
    // An offline outcome keeps no lines and zero tallies; check_text then prints only
    // OFFLINE_TEXT.
    if (report.offline) return out;
    if (!report.history_error.isEmpty())
        out.problem = "The link history could not be saved: " + report.history_error;
    for (const SiteVerdict& v : report.sites) {
        if (health_unconfirmed(v.health)) ++out.unconfirmed;
        const bool lost = !v.lost_reason.isEmpty();
        // A loss outranks a change, so each site adds to at most one of lost and changed.
        const bool changed = !lost && !v.change_reason.isEmpty();
        out.lost += lost;
        out.changed += changed;
        // An index outside before, as with an empty vector, is compared with none.
        const Health was = v.index < before.size() ? before[v.index] : Health::none;
        // Sites with the same status and health and no reason get no line, but they still count in
        // the tallies above.
        if (!lost && !changed && v.status == v.status_before && v.health == was) continue;
        CheckLine line;
        line.site = v.name;
        line.page_url = v.page_url;
        line.status = v.status;
        line.health = health_text(v.health);
        line.reason = lost ? v.lost_reason : v.change_reason;
        line.lost = lost;
        line.changed = changed;
        out.lines.push_back(std::move(line));
    }
    return out;
}

QString check_text(const CheckOutcome& outcome) {
    if (outcome.offline) return QString(OFFLINE_TEXT) + "\n";
    QString text;
    for (const CheckLine& line : outcome.lines) {
        QStringList parts{line.status};
        if (!line.health.isEmpty()) parts.append(line.health);
        if (!line.reason.isEmpty()) parts.append(line.reason);
        // For status "Verified" with no health and no reason the line is "Name: Verified"; the
        // parts present are joined with " · ".
        text += line.site + ": " + parts.join(" · ") + "\n";
    }
    text += QString("Checked %1 sites on %2 pages: %3 lost, %4 changed, %5 unconfirmed.\n")
                .arg(outcome.sites)
                .arg(outcome.pages)
                .arg(outcome.lost)
                .arg(outcome.changed)
                .arg(outcome.unconfirmed);
    return text;
}

QString check_json(const CheckOutcome& outcome) {
    QString text;
    // Keys in the order the help gives them, which QJsonObject would sort.
    auto put = [&text](std::initializer_list<std::pair<const char*, QJsonValue>> fields) {
        QStringList parts;
        for (const auto& [key, value] : fields) {
            // Wrapping the value in a one-element array lets QJsonDocument write any value,
            // strings and numbers included; mid drops the brackets, so "abc" becomes ["abc"] and
            // then "abc".
            const QByteArray item = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            parts.append(
                QString("\"%1\":%2").arg(key, QString::fromUtf8(item.mid(1, item.size() - 2))));
        }
        text += "{" + parts.join(',') + "}\n";
    };
    for (const CheckLine& line : outcome.lines) {
        put({{"site", line.site},
             {"page_url", line.page_url},
             {"status", line.status},
             {"health", line.health},
             {"reason", line.reason}});
    }
    put({{"sites", outcome.sites},
         {"pages", outcome.pages},
         {"lost", outcome.lost},
         {"changed", outcome.changed},
         {"unconfirmed", outcome.unconfirmed},
         {"offline", outcome.offline}});
    return text;
}

}  // namespace quorvik
