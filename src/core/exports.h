#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>
#include <vector>

#include "core/link_history.h"
#include "core/models.h"
#include "core/storage.h"

namespace quorvik {

// An import that cannot be used; what() is the text shown to the user.
class ImportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Every export makes sure the data folders exist, writes atomically and
// returns the path written. Write failures throw StorageError.
QString export_sites_csv(const StoragePaths& paths, const std::vector<BacklinkSite>& sites,
                         const QDateTime& now);
QString export_sites_json(const StoragePaths& paths, const std::vector<BacklinkSite>& sites,
                          const QDateTime& now);
// One check of the history, with the name of the site it was made for.
struct HistoryExportRow {
    QString site_name;
    HistoryRow check;
};
// One CSV row per check, in the order given; times in local time.
QString export_history_csv(const StoragePaths& paths, const std::vector<HistoryExportRow>& rows,
                           const QDateTime& now);
QString export_profile_csv(const StoragePaths& paths, const Json& values, const QDateTime& now);
QString export_template_snapshot(const StoragePaths& paths, const QString& name,
                                 const Json& payload);
QString export_seo_package(const StoragePaths& paths, const Json& package, const QDateTime& now);

// Sites from a .json or .csv file, in file order; throws ImportError.
std::vector<BacklinkSite> import_sites_from_path(const QString& path);
// The same from a file's bytes; `suffix` is "json" or "csv".
std::vector<BacklinkSite> import_sites_from_bytes(const QByteArray& bytes, const QString& suffix);

// The file names used above.
QString export_stamp(const QDateTime& now);
QString template_file_stem(const QString& name);
QString seo_package_slug(const Json& package);

// Truth of a verified flag read from CSV text: "true", "yes" and "1" in any
// letter case, blanks around ignored; everything else ("False" included) is
// false, so an export read back keeps every flag as it was.
bool csv_truth(const QString& text);

}  // namespace quorvik
