// Bulk add, import and export of the site queue.
#include <QFileInfo>

#include "app/bulk_add_dialog.h"
#include "app/main_application.h"
#include "core/brand_setup.h"
#include "core/exports.h"

namespace quorvik {

namespace {

// The sites as they are now, read under the records lock.
std::vector<BacklinkSite> site_copies(MainApplication& app) {
    // Copies the records by value under the lock, so an export can write the file from a stable
    // list while workers keep updating the live records.
    std::lock_guard lock(app.records_mutex);
    std::vector<BacklinkSite> copy;
    for (const auto& s : app.sites) copy.push_back(*s);
    return copy;
}

}  // namespace

// The member pointer prevents a second dialog; it is cleared on `finished`.
void MainApplication::bulk_add_sites_dialog() {
    // The window is blocked only once the dialog shows, 50 ms from now.
    if (bulk_add_dialog) return;
    bulk_add_dialog =
        new BulkAddDialog(root, [this](const QString& text) { return _bulk_add_sites(text); });
    connect(bulk_add_dialog, &QDialog::finished, this, [this] { bulk_add_dialog = nullptr; });
    _show_dialog(bulk_add_dialog);
}

// Returns whether sites were added; the dialog receives this through its callback.
bool MainApplication::_bulk_add_sites(const QString& text) {
    if (text.trimmed().isEmpty()) {
        _silent_popup("Empty", "Please paste site data");
        return false;
    }
    std::vector<std::string> known;
    {
        std::lock_guard lock(records_mutex);
        for (const auto& s : sites) known.push_back(s->signup_url);
    }
    BulkRows rows = parse_bulk_site_rows(text, known);
    if (rows.added.empty()) {
        _silent_popup("No Sites Added", "No valid sites were added. Check format.");
        return false;
    }
    {
        std::lock_guard lock(records_mutex);
        // New sites are appended at the end of the list under the lock, so queue positions of
        // existing sites do not change.
        for (BacklinkSite& s : rows.added) sites.push_back(std::make_shared<BacklinkSite>(s));
    }
    // The same sequence follows every list change in this code: persist the sites, redraw the tree
    // and the details, then queue a state save.
    persist_sites(false);
    refresh_site_tree();
    update_site_details();
    _save_config();
    QString message = QString::fromUtf8("✓ Added %1 sites").arg(rows.added.size());
    // The failure line is added only when some rows failed to parse. For example, 5 added and 2
    // failed gives "Added 5 sites" plus "Failed to parse 2 lines".
    if (rows.failed > 0) {
        message += QString::fromUtf8("\n⚠️ Failed to parse %1 lines").arg(rows.failed);
    }
    _silent_popup("Bulk Add Complete", message);
    return true;
}

// An empty result means the user cancelled; import_sites checks for that.
QString MainApplication::choose_import_file() {
    return m_dialogs->open_file(root, "Import Sites", QString(),
                                "Supported Files (*.json *.csv);;JSON Files (*.json);;"
                                "CSV Files (*.csv)");
}

void MainApplication::import_sites() {
    const QString path = choose_import_file();
    if (path.isEmpty()) return;
    std::vector<BacklinkSite> imported;
    try {
        // Any std::exception is caught here, so the site list is changed only after the whole
        // import succeeded.
        imported = import_sites_from_path(path);
    } catch (const std::exception& e) {
        // ImportError carries the user's text; anything else still leaves the list alone.
        _silent_popup("Import Failed", QString::fromStdString(e.what()), "error");
        return;
    }
    {
        std::lock_guard lock(records_mutex);
        for (BacklinkSite& s : imported) sites.push_back(std::make_shared<BacklinkSite>(s));
    }
    persist_sites(false);
    refresh_site_tree();
    update_site_details();
    _save_config();
    _silent_popup("Import Complete", QString("Imported %1 sites.").arg(imported.size()));
}

void MainApplication::export_sites() {
    // The copies are taken inside the callback, at the moment the file is written.
    _export_and_report("CSV Exported", "site export", [this] {
        return export_sites_csv(m_storage->paths(), site_copies(*this), now());
    });
}

void MainApplication::export_sites_json() {
    _export_and_report("JSON Exported", "site export", [this] {
        return quorvik::export_sites_json(m_storage->paths(), site_copies(*this), now());
    });
}

// `write` returns the path it wrote. Only StorageError is reported; any other exception leaves
// this method uncaught.
void MainApplication::_export_and_report(const QString& title, const QString& what,
                                         const std::function<QString()>& write) {
    QString path;
    try {
        path = QFileInfo(write()).absoluteFilePath();
    } catch (const StorageError& e) {
        _silent_popup("Export Failed",
                      QString("The %1 could not be written.\n%2").arg(what, e.what()), "error");
        return;
    }
    _silent_popup(title, QString("Saved %1 to:\n%2").arg(what, path));
}

}  // namespace quorvik
