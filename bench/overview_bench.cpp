// The Link Overview and the report on a large history.
//   overview_bench make DIR SITES CHECKS   a data folder: config.json and a
//                                          history of SITES x CHECKS rows, a
//                                          check a day per site
//   overview_bench open DIR [RUNS]         the overview dialog built, read and
//                                          painted; the queries alone beside it
//   overview_bench report DIR FILE         `--report FILE` on the folder
// Peak memory: run `report` under /usr/bin/time -v.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "app/backlinks/link_overview_dialog.h"
#include "core/link_history.h"
#include "report/report.h"

using namespace quorvik;

namespace {

// Milliseconds in a day; passes are spaced by it, so each check falls on its own day.
constexpr qint64 DAY = 24 * 3600 * 1000LL;

// A missing or unreadable config.json gives an empty object instead of an error.
Json read_state(const QString& dir) {
    QFile f(dir + "/config.json");
    if (!f.open(QIODevice::ReadOnly)) return Json::object();
    return parse_json_bounded(f.readAll().toStdString());
}

// Builds BacklinkSite values from the config's site entries and pairs them with the brand profile
// through history_sites; the timed queries and the dialog's source both use this list.
QList<HistorySite> sites_of(const Json& state) {
    std::vector<BacklinkSite> sites;
    for (const Json& s : state["sites"]) sites.push_back(BacklinkSite::from_dict(s));
    return history_sites(sites, state["profile"]);
}

// Most links hold; some turn weak, some go missing and come back, a few
// pages fail: the mix a year of checks shows.
Health health_for(int site, int check) {
    // Rules are tried in order and the first match wins; every rule keys on the site number.
    // Example: site 3 at check 25 has phase (21 + 25) % 50 = 46 > 30 and is missing, while at
    // check 0 the phase is 21 and it counts.
    const int phase = (site * 7 + check) % 50;
    if (site % 10 == 3 && phase > 30) return Health::missing;
    if (site % 10 == 5) return Health::weak;
    if (site % 25 == 7 && check % 9 == 0) return Health::error;
    if (site % 40 == 11) return Health::hidden;
    return Health::counts;
}

// Writes config.json with SITES sites under one brand, then CHECKS passes into the history, each a
// row per site followed by a pass record; only the passes are timed.
int make(const QString& dir, int sites, int checks) {
    QDir().mkpath(dir);
    Json list = Json::array();
    for (int i = 0; i < sites; ++i)
        list.push_back({{"name", ss(QString("Site %1").arg(i))},
                        {"profile_url", ss(QString("https://site%1.test/u/brand").arg(i))}});
    const Json state = {{"profile",
                         {{"site_name", "Bench Brand"},
                          {"site_url", "https://brand.test/"},
                          {"default_target_url", "https://brand.test/"}}},
                        {"sites", list}};
    QFile config(dir + "/config.json");
    if (!config.open(QIODevice::WriteOnly)) return 1;
    config.write(QByteArray::fromStdString(state.dump()));
    config.close();
    LinkHistory history(dir + "/link_history.sqlite");
    // Back-dated by CHECKS days: with 365 checks the first pass is 365 days ago and the last, c =
    // 364, one day before now.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - checks * DAY;
    QElapsedTimer t;
    t.start();
    for (int c = 0; c < checks; ++c) {
        QList<HistoryRow> rows;
        rows.reserve(sites);
        for (int i = 0; i < sites; ++i) {
            const QString page = QString("https://site%1.test/u/brand").arg(i);
            HistoryRow r;
            r.page_key = page_key(page);
            r.page_url = page;
            r.final_url = page;
            r.expected = "https://brand.test/";
            // The site index is added in milliseconds, so the rows of one pass get distinct times
            // in site order.
            r.checked_at_ms = start + c * DAY + i;
            r.health = health_for(i, c);
            r.http_status = r.health == Health::error ? 0 : 200;
            r.status = r.health == Health::counts ? "Verified" : "Needs Follow-Up";
            r.summary = health_text(r.health);
            r.weak_rels = r.health == Health::weak ? "nofollow" : "";
            // Hidden links keep an anchor and href, as do the healths health_had_links accepts;
            // every other row gets empty ones.
            const bool linked = health_had_links(r.health) || r.health == Health::hidden;
            // Every 20th check, sites at index 1 modulo 100 show another anchor, e.g. site 101 at
            // check 39, so anchors change over the history.
            r.anchor_texts = {linked ? (c % 20 == 19 && i % 100 == 1 ? "Brand Co" : "Brand") : ""};
            r.hrefs = {linked ? "https://brand.test/" : ""};
            rows.append(r);
        }
        history.append(rows);
        PassRow pass;
        pass.started_at_ms = start + c * DAY;
        pass.ended_at_ms = pass.started_at_ms + sites;
        pass.scope = "all";
        pass.sites = pass.pages = sites;
        history.append_pass(pass);
    }
    std::printf("wrote %d x %d rows in %.1f s\n", sites, checks, t.elapsed() / 1000.0);
    return 0;
}

// Each run first times the reads one by one and summarize alone on its own connection, then builds
// the overview dialog on the same folder and times it until shown and painted.
int open(const QString& dir, int runs) {
    const Json state = read_state(dir);
    const QString path = dir + "/link_history.sqlite";
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        HistorySummary summary;
        QStringList steps;
        {
            // Each read on its own, then all of them as the dialog makes them.
            QElapsedTimer step;
            step.start();
            // Each lap stores the milliseconds since the last lap and restarts the step timer, so
            // each entry costs only the calls just before it.
            const auto lap = [&](const char* name) {
                steps.append(QString("%1 %2").arg(name).arg(step.restart()));
            };
            // Opened inside the block, so this connection and the queries are destroyed before the
            // dialog is built.
            SqliteDb db = SqliteDb::read_only(path);
            const QList<HistorySite> sites = sites_of(state);
            lap("sites");
            HistoryQueries q(db, sites);
            lap("load");
            q.latest();
            lap("latest");
            const QDate today = QDate::currentDate();
            const QDate first = period_first_day(ReportPeriod::days90, today, q.first_day());
            lap("first");
            q.daily_counts(first, today);
            lap("days");
            q.changes(first, today);
            lap("changes");
            // t restarts here, so queries measures summarize alone; the separate reads are
            // reported through steps.
            t.restart();
            summary = summarize(q, ReportPeriod::days90, today);
        }
        const qint64 queries = t.elapsed();
        t.restart();
        LinkOverviewDialog::Source source;
        // The lambdas capture state by reference, so every call from the dialog reads the same
        // loaded config.
        source.sites = [&state] { return sites_of(state); };
        source.brand = [&state] { return state["profile"]; };
        source.history_path = path;
        source.clock = [] { return QDateTime::currentDateTime(); };
        auto* dialog = new LinkOverviewDialog(nullptr, source);
        dialog->show();
        // repaint paints at once and processEvents runs the queued work, so shown covers building,
        // reading and one paint.
        dialog->repaint();
        QApplication::processEvents();
        const qint64 shown = t.elapsed();
        std::printf(
            "run %d: [%s ms] summary %lld ms (%zu days, %lld changes); overview open, read and "
            "painted %lld ms\n",
            run + 1, qPrintable(steps.join(", ")), static_cast<long long>(queries),
            summary.days.size(), static_cast<long long>(summary.changes.size()),
            static_cast<long long>(shown));
        dialog->close();
        QApplication::processEvents();
    }
    return 0;
}

// Runs the report command on the folder for the 90-day period, with errors to stderr, and prints
// its status, time and the written file's size.
int write_report(const QString& dir, const QString& file) {
    QElapsedTimer t;
    t.start();
    QTextStream err(stderr);
    const int status = report::write_report_command(dir, file, ReportPeriod::days90, err);
    std::printf("report %s: status %d, %lld ms, %lld bytes\n", qPrintable(file), status,
                static_cast<long long>(t.elapsed()), static_cast<long long>(QFile(file).size()));
    return status;
}

}  // namespace

// The first argument picks the mode, and each mode creates only the Qt application type it needs:
// core for make, widgets for open, GUI for report; anything else prints usage and returns 2.
int main(int argc, char** argv) {
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i) a.append(QString::fromLocal8Bit(argv[i]));
        return a;
    }();
    if (args.size() >= 4 && args[0] == "make") {
        QCoreApplication app(argc, argv);
        return make(args[1], args[2].toInt(), args[3].toInt());
    }
    if (args.size() >= 2 && args[0] == "open") {
        QApplication app(argc, argv);
        return open(args[1], args.size() > 2 ? args[2].toInt() : 3);
    }
    if (args.size() >= 3 && args[0] == "report") {
        QGuiApplication app(argc, argv);
        return write_report(args[1], args[2]);
    }
    std::fprintf(stderr,
                 "usage: overview_bench make DIR SITES CHECKS | open DIR [RUNS] | report DIR "
                 "FILE\n");
    return 2;
}
