/*
 * Writes exports of sites, link history, profile values, templates and SEO packages into the data
 * folders, and reads site lists back from JSON or CSV. Each export calls Storage::ensure_folders,
 * builds its bytes with csv::format or dump_file_form, then hands them to write_export, which
 * writes atomically and returns the path. Imports run from import_sites_from_path through
 * read_file to import_sites_from_bytes, which picks the JSON or CSV reader by suffix. Both readers
 * turn entries into BacklinkSite through from_dict and rethrow lower-level failures as ImportError
 * with their message, so callers catch one type.
 */
#include "core/exports.h"

#include <QFileInfo>
#include <algorithm>

#include "core/csv.h"
#include "core/file_io.h"

namespace quorvik {

namespace {

// The UTF-8 byte-order mark, used only to refuse JSON files that start with it.
constexpr const char* UTF8_BOM = "\xEF\xBB\xBF";

// Characters that would change the folder a file lands in, or that some
// file systems refuse.
QString file_safe(QString text) {
    // Replacement is in place and keeps the length: "a/b:c" becomes "a_b_c". The text is taken by
    // value, so the caller's string is left as it was.
    for (QChar& c : text) {
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|' || c.unicode() < 0x20) {
            c = '_';
        }
    }
    return text;
}

// Throws StorageError from write_file_atomic. Names carry a stamp to the second, so two exports of
// one kind within the same second share a name and the later one replaces the earlier.
QString write_export(const QString& dir, const QString& file_name, const QByteArray& bytes) {
    const QString path = dir + "/" + file_name;
    write_file_atomic(path, bytes);
    return path;
}

QByteArray json_bytes(const Json& value) {
    return QByteArray::fromStdString(dump_file_form(value));
}

// Booleans are written as "True" and "False"; csv_truth reads "True" back as true and "False" as
// false, so a CSV export read back keeps its verified flags.
QString cell_text(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return qs(json_to_text(value));
}

// Any entry that is not an object stops the whole import, so no partial list is returned. An empty
// array gives an empty list.
std::vector<BacklinkSite> read_json_sites(const QByteArray& bytes) {
    if (bytes.startsWith(UTF8_BOM)) {
        throw ImportError(
            "The JSON file begins with a byte-order mark, which JSON does not allow. Save it as "
            "UTF-8 without a byte-order mark.");
    }
    Json value;
    try {
        value = parse_json_bounded(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const JsonParseError& e) {
        throw ImportError(std::string("The file is not valid JSON: ") + e.what());
    }
    if (!value.is_array()) throw ImportError("The JSON file must hold a list of sites.");
    std::vector<BacklinkSite> sites;
    for (const auto& entry : value) {
        if (!entry.is_object()) {
            throw ImportError("Every entry of the JSON list must be a site with named fields.");
        }
        sites.push_back(BacklinkSite::from_dict(entry));
    }
    return sites;
}

// The match is exact and case-sensitive against field names and aliases: " name" or "Name" is not
// a known column.
bool known_column(const QString& name) {
    const std::string key = ss(name);
    for (const auto* names : {&BacklinkSite::field_names(), &BacklinkSite::alias_names()}) {
        if (std::find(names->begin(), names->end(), key) != names->end()) return true;
    }
    return false;
}

// For example {"name", "notes"} becomes "name, notes".
QString joined(const std::vector<std::string>& names) {
    QStringList out;
    for (const auto& n : names) out.append(qs(n));
    return out.join(", ");
}

// A row whose cells are all whitespace counts as blank, and so does a row with no cells.
bool all_blank(const QStringList& cells) {
    return std::all_of(cells.begin(), cells.end(),
                       [](const QString& c) { return c.trimmed().isEmpty(); });
}

// The delimiter is taken from the first line before parsing. An empty file gives no sites and no
// error. Cells pair with header names by position: for header "name,notes" and row "A", the map is
// {"name": "A"}. Cells past the header's length are dropped, and when two columns share a name the
// later one wins.
std::vector<BacklinkSite> read_csv_sites(const QByteArray& bytes) {
    std::vector<QStringList> records;
    try {
        records = csv::parse(bytes, csv::sniff_delimiter(bytes));
    } catch (const std::runtime_error& e) {
        throw ImportError(e.what());
    }
    std::vector<BacklinkSite> sites;
    if (records.empty()) return sites;
    const QStringList header = records.front();
    // A file with none of the columns would give only empty sites.
    if (std::none_of(header.begin(), header.end(), known_column)) {
        throw ImportError(
            ("The CSV file has none of the expected columns. Its first line must name some of: " +
             joined(BacklinkSite::field_names()) + " (or " + joined(BacklinkSite::alias_names()) +
             ").")
                .toStdString());
    }
    for (size_t r = 1; r < records.size(); ++r) {
        const QStringList& cells = records[r];
        // Only a row with nothing in it is skipped; one without a name or URL is a site.
        if (all_blank(cells)) continue;
        Json map = Json::object();
        for (qsizetype c = 0; c < header.size() && c < cells.size(); ++c) {
            map[ss(header[c])] = ss(cells[c]);
        }
        // Every value is still a string at this point. Only this field becomes a boolean, through
        // csv_truth.
        if (auto it = map.find("backlink_verified"); it != map.end()) {
            *it = csv_truth(qs(it->get<std::string>()));
        }
        sites.push_back(BacklinkSite::from_dict(map));
    }
    return sites;
}

}  // namespace

// Four-digit year, month, day, an underscore, then 24-hour hours, minutes and seconds, in the time
// zone of now. Names with this stamp sort by time.
QString export_stamp(const QDateTime& now) {
    return now.toString("yyyyMMdd_HHmmss");
}

bool csv_truth(const QString& text) {
    const QString t = text.trimmed().toLower();
    return t == "true" || t == "yes" || t == "1";
}

// The header follows field_names while each row follows the iteration order of to_dict's map, so
// the columns line up only when that map iterates in field_names order.
QString export_sites_csv(const StoragePaths& paths, const std::vector<BacklinkSite>& sites,
                         const QDateTime& now) {
    Storage::ensure_folders(paths);
    std::vector<QStringList> rows;
    QStringList header;
    for (const auto& name : BacklinkSite::field_names()) header.append(qs(name));
    rows.push_back(header);
    for (const auto& site : sites) {
        QStringList row;
        const Json map = site.to_dict();
        for (auto it = map.begin(); it != map.end(); ++it) row.append(cell_text(it.value()));
        rows.push_back(row);
    }
    // The result is one header row followed by one row per site, in the given order.
    return write_export(paths.SITE_EXPORTS_DIR, "sites_" + export_stamp(now) + ".csv",
                        csv::format(rows));
}

QString export_sites_json(const StoragePaths& paths, const std::vector<BacklinkSite>& sites,
                          const QDateTime& now) {
    Storage::ensure_folders(paths);
    Json list = Json::array();
    for (const auto& site : sites) list.push_back(site.to_dict());
    return write_export(paths.SITE_EXPORTS_DIR, "sites_" + export_stamp(now) + ".json",
                        json_bytes(list));
}

// Each row fills all seventeen header columns in the same order. An http_status of 0 is left
// blank. The rel column shows weak_rels when there are any, "follow" when the health says links
// were found, and otherwise nothing. Several anchor texts or hrefs are joined by line breaks,
// which makes csv::format quote the cell.
QString export_history_csv(const StoragePaths& paths, const std::vector<HistoryExportRow>& rows,
                           const QDateTime& now) {
    Storage::ensure_folders(paths);
    // Several expected URLs stay one a line in their cell, aligned with
    // their anchor texts and hrefs.
    std::vector<QStringList> table = {{"site_name", "page_url", "time", "status", "health",
                                       "http_status", "final_url", "summary", "lost_reason",
                                       "expected_urls", "rel", "noindex", "canonical", "source",
                                       "anchor_text", "href", "change_reason"}};
    for (const auto& [name, r] : rows) {
        const QString rel =
            !r.weak_rels.isEmpty() ? r.weak_rels : (health_had_links(r.health) ? "follow" : "");
        table.push_back({name, r.page_url,
                         QDateTime::fromMSecsSinceEpoch(r.checked_at_ms)
                             .toLocalTime()
                             .toString("yyyy-MM-dd HH:mm:ss"),
                         r.status, health_text(r.health),
                         r.http_status ? QString::number(r.http_status) : "", r.final_url,
                         r.summary, r.lost_reason, r.expected, rel, r.noindex ? "yes" : "no",
                         r.canonical, r.source, r.anchor_texts.join('\n'), r.hrefs.join('\n'),
                         r.change_reason});
    }
    return write_export(paths.SITE_EXPORTS_DIR, "link_history_" + export_stamp(now) + ".csv",
                        csv::format(table));
}

// Columns are the keys of PROFILE_DEFAULTS in their iteration order. Keys found only in values are
// dropped, password is always blank, and a values argument that is not an object gives an
// all-blank row.
QString export_profile_csv(const StoragePaths& paths, const Json& values, const QDateTime& now) {
    Storage::ensure_folders(paths);
    QStringList header, row;
    for (auto it = PROFILE_DEFAULTS.begin(); it != PROFILE_DEFAULTS.end(); ++it) {
        header.append(qs(it.key()));
        const auto v = values.is_object() ? values.find(it.key()) : values.end();
        const bool has = values.is_object() && v != values.end();
        row.append(it.key() == "password" || !has ? QString() : cell_text(*v));
    }
    return write_export(paths.PROFILE_EXPORTS_DIR,
                        "website_brand_setup_" + export_stamp(now) + ".csv",
                        csv::format({header, row}));
}

// For example "My Shop v1.2" becomes "my_shop_v1_2". With no stamp, a later snapshot under the
// same name replaces the earlier one, and so do names that differ only by case or by a space
// against an underscore.
QString template_file_stem(const QString& name) {
    QString stem = name.toLower();
    stem.replace(' ', '_').replace('.', '_');
    return file_safe(stem);
}

QString export_template_snapshot(const StoragePaths& paths, const QString& name,
                                 const Json& payload) {
    Storage::ensure_folders(paths);
    return write_export(paths.TEMPLATES_DIR, template_file_stem(name) + ".json",
                        json_bytes(payload));
}

// Falls back to "page" when package is not an object or has no page_type; "Product Page" becomes
// "product_page". Dots are kept here, unlike in template_file_stem.
QString seo_package_slug(const Json& package) {
    QString slug = "page";
    if (package.is_object() && package.contains("page_type")) {
        slug = qs(json_to_text(package["page_type"]));
    }
    slug = slug.toLower();
    slug.replace(' ', '_');
    return file_safe(slug);
}

QString export_seo_package(const StoragePaths& paths, const Json& package, const QDateTime& now) {
    Storage::ensure_folders(paths);
    return write_export(paths.SEO_EXPORTS_DIR,
                        seo_package_slug(package) + "_" + export_stamp(now) + ".json",
                        json_bytes(package));
}

// The suffix check ignores case, so "Sites.CSV" is accepted. It is lowercased before being passed
// on.
std::vector<BacklinkSite> import_sites_from_path(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) throw ImportError("File not found: " + path.toStdString());
    const QString suffix = info.suffix().toLower();
    if (suffix != "json" && suffix != "csv") {
        throw ImportError("Only JSON and CSV site imports are supported.");
    }
    QByteArray bytes;
    try {
        bytes = read_file(path);
    } catch (const StorageError& e) {
        throw ImportError(e.what());
    }
    return import_sites_from_bytes(bytes, suffix);
}

// Any suffix other than exactly "json" goes to the CSV reader, so callers must pass it lowercased.
std::vector<BacklinkSite> import_sites_from_bytes(const QByteArray& bytes, const QString& suffix) {
    return suffix == "json" ? read_json_sites(bytes) : read_csv_sites(bytes);
}

}  // namespace quorvik
