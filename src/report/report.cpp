/*
 * Turns the saved configuration and link history into a report, written as PDF or HTML according
 * to the file's suffix. gather_report collects the brand fields, a local logo, the period's
 * summary and the checked links into one ReportInput. The cell helpers give both writers the same
 * table texts. write_report_command is the command-line path: it checks the suffix, reads
 * config.json, and opens the history read-only or stands in an empty one in memory. It then
 * refuses a newer schema, gathers the input and hands it to write_report.
 */
#include "report/report.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <QUrl>
#include <optional>

#include "core/link_history.h"
#include "core/models.h"

namespace quorvik::report {

namespace {

// Empty when the brand is not an object or lacks the key, so a missing profile yields an empty
// name, website and logo.
QString brand_text(const Json& brand, const char* key) {
    if (!brand.is_object()) return {};
    const auto it = brand.find(key);
    return it == brand.end() ? QString() : qs(json_to_text(*it)).trimmed();
}

// Only a file on this machine: the report loads nothing from a network.
QImage local_logo(const QString& logo) {
    if (logo.isEmpty()) return {};
    const QUrl url(logo);
    // Accepts a file: URL or a plain path; a web address is neither, so it fails the absolute-file
    // check below and gives an empty image.
    const QString path = url.isLocalFile() ? url.toLocalFile() : logo;
    if (!QFileInfo(path).isAbsolute() || !QFileInfo(path).isFile()) return {};
    // A file that cannot be decoded gives a null image, which is returned as is; scaling keeps the
    // aspect ratio, so 2400 by 600 becomes 1200 by 300.
    QImage image(path);
    // A logo larger than a page would only grow the file.
    if (!image.isNull() && (image.width() > 1200 || image.height() > 1200))
        image = image.scaled(1200, 1200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QString health_or_dash(Health h) {
    const QString text = health_text(h);
    return text.isEmpty() ? QString::fromUtf8("—") : text;
}

}  // namespace

// The same `now` stamps the report and is the date handed to summarize for the period.
ReportInput gather_report(SqliteDb& db, const QList<HistorySite>& sites, const Json& brand,
                          ReportPeriod period, const QDateTime& now) {
    ReportInput in;
    in.brand_name = brand_text(brand, "site_name");
    in.website = brand_text(brand, "site_url");
    in.logo = local_logo(brand_text(brand, "logo_url"));
    in.sites = sites;
    in.made = now;
    HistoryQueries queries(db, sites);
    in.summary = summarize(queries, period, now.date());
    in.links = queries.links();
    return in;
}

// Only the US imperial system picks Letter; every other measurement system, the UK's included,
// gets A4.
QPageSize::PageSizeId page_size_for(const QLocale& locale) {
    return locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                   : QPageSize::A4;
}

QString date_text(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString("yyyy-MM-dd");
}

// A site index past the end of the list leaves the Site cell empty instead of reading out of
// range, and a change with no earlier health shows a dash before the arrow. The five cells follow
// CHANGE_HEADERS, so the page URL is column 2.
QStringList change_cells(const ReportInput& input, const ChangeRow& c) {
    const QString site = c.site < input.sites.size() ? input.sites[c.site].name : QString();
    const QString before = c.before ? health_or_dash(*c.before) : QString::fromUtf8("—");
    return {date_text(c.checked_at_ms), site, c.page_url,
            before + QString::fromUtf8(" → ") + health_or_dash(c.after), c.reason};
}

// Seven cells in LINK_HEADERS order, with the page URL at column 1; a missing first or last
// sighting leaves its date cell empty.
QStringList link_cells(const ReportInput& input, const LinkRow& l) {
    const QString site = l.site < input.sites.size() ? input.sites[l.site].name : QString();
    return {site,
            l.page_url,
            l.anchor_text,
            l.rel,
            health_or_dash(l.health),
            l.first_seen_ms ? date_text(*l.first_seen_ms) : QString(),
            l.last_seen_ms ? date_text(*l.last_seen_ms) : QString()};
}

// The suffix is compared in lower case, so Report.PDF writes a PDF; any other suffix returns the
// reason without touching the file.
QString write_report(const ReportInput& input, const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == "pdf") return write_pdf(input, file);
    if (suffix == "html" || suffix == "htm") return write_html(input, file);
    return QString("%1: the report is written as .pdf or .html").arg(file);
}

int write_report_command(const QString& data_dir, const QString& file, ReportPeriod period,
                         QTextStream& err) {
    const auto fail = [&err](const QString& reason) {
        err << reason << Qt::endl;
        return 1;
    };
    // The suffix is checked before anything is read, so a wrong file name fails without opening
    // the data folder.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != "pdf" && suffix != "html" && suffix != "htm")
        return fail(QString("%1: the report is written as .pdf or .html").arg(file));
    const QString config_path = data_dir + "/config.json";
    QFile config(config_path);
    if (!config.open(QIODevice::ReadOnly))
        return fail(QString("No data folder at %1 (%2 cannot be read: %3)")
                        .arg(data_dir, config_path, config.errorString()));
    Json state;
    try {
        state = parse_json_bounded(config.readAll().toStdString());
    } catch (const JsonParseError& e) {
        return fail(QString("%1 cannot be read: %2").arg(config_path, e.what()));
    }
    std::vector<BacklinkSite> sites;
    // A missing or non-array sites value gives no sites, and entries that are not objects are
    // skipped.
    if (state.is_object() && state.contains("sites") && state["sites"].is_array())
        for (const Json& entry : state["sites"])
            if (entry.is_object()) sites.push_back(BacklinkSite::from_dict(entry));
    // Without a profile the brand is an empty Json, which brand_text reads as empty fields.
    const Json brand = state.is_object() && state.contains("profile") ? state["profile"] : Json();
    const QString history_path = data_dir + "/link_history.sqlite";
    ReportInput input;
    try {
        // A folder never checked reads as an empty history, made in memory.
        std::optional<SqliteDb> file_db;
        std::optional<LinkHistory> empty;
        if (QFile::exists(history_path))
            file_db.emplace(SqliteDb::read_only(history_path));
        else
            empty.emplace(":memory:");
        // Both optionals live to the end of the try block, so `db` stays valid through gathering,
        // and the database is closed before the file is written.
        SqliteDb& db = file_db ? *file_db : empty->db();
        // A history whose user_version is above the schema this code knows is refused rather than
        // read.
        if (db.user_version() > LinkHistory::SCHEMA_VERSION)
            return fail(
                QString("%1 was written by a newer version of the program.").arg(history_path));
        input = gather_report(db, history_sites(sites, brand), brand, period,
                              QDateTime::currentDateTime());
    } catch (const SqliteError& e) {
        return fail(QString("The link history could not be read: %1").arg(e.what()));
    }
    const QString problem = write_report(input, file);
    if (!problem.isEmpty()) return fail(problem);
    return 0;
}

}  // namespace quorvik::report
