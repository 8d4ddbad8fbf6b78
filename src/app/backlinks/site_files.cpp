// Bulk add, import and export of the site queue.
#include "app/backlinks/site_files.h"

#include "app/backlinks/bulk_add_dialog.h"
#include "app/backlinks/link_health_log.h"
#include "app/backlinks/site_queue_view.h"
#include "app/shell/messages.h"
#include "core/brand_setup.h"
#include "core/exports.h"
#include "core/storage.h"

namespace quorvik {

// The view is held by reference, so it must outlive this object; the context is moved in and kept
// whole.
SiteFiles::SiteFiles(TabContext ctx, SiteQueueView& view, QObject* parent)
    : QObject(parent), m_ctx(std::move(ctx)), m_view(view) {}

// The sites as they are now, read under the records lock.
std::vector<BacklinkSite> SiteFiles::_site_copies() {
    // Each site is copied by value under the lock, so an export works on a snapshot that worker
    // threads or later edits cannot change while the file is written.
    std::lock_guard lock(m_ctx.state.records_mutex);
    std::vector<BacklinkSite> copy;
    for (const auto& s : m_ctx.state.sites) copy.push_back(*s);
    return copy;
}

void SiteFiles::bulk_add_sites_dialog() {
    // The window is blocked only once the dialog shows, 50 ms from now.
    if (bulk_add_dialog) return;
    // The dialog hands the pasted text to _bulk_add_sites; a false return leaves it open so the
    // user can correct the text.
    bulk_add_dialog = new BulkAddDialog(
        m_ctx.messages.window(), [this](const QString& text) { return _bulk_add_sites(text); });
    // Clearing the pointer on finished lets the next call open a fresh dialog; while it is set, a
    // second call returns early instead of stacking another window.
    connect(bulk_add_dialog, &QDialog::finished, this, [this] { bulk_add_dialog = nullptr; });
    m_ctx.messages._show_dialog(bulk_add_dialog);
}

bool SiteFiles::_bulk_add_sites(const QString& text) {
    if (text.trimmed().isEmpty()) {
        m_ctx.messages._silent_popup("Empty", "Please paste site data");
        return false;
    }
    // The signup URLs already in the queue are collected under the lock and passed to the parser;
    // the lock is released before parsing starts.
    std::vector<std::string> known;
    {
        std::lock_guard lock(m_ctx.state.records_mutex);
        for (const auto& s : m_ctx.state.sites) known.push_back(s->signup_url);
    }
    BulkRows rows = parse_bulk_site_rows(text, known);
    if (rows.added.empty()) {
        m_ctx.messages._silent_popup("No Sites Added", "No valid sites were added. Check format.");
        return false;
    }
    {
        // New records are appended under the records lock because workers hold shared pointers
        // into the same list.
        std::lock_guard lock(m_ctx.state.records_mutex);
        for (BacklinkSite& s : rows.added)
            m_ctx.state.sites.push_back(std::make_shared<BacklinkSite>(s));
    }
    // The list is saved before the tree and details are redrawn, then the config is saved; the
    // popup comes last.
    m_view.persist_sites(false);
    m_view.refresh_site_tree();
    m_view.update_site_details();
    m_ctx.save_config();
    // With 3 rows added and 2 lines rejected the text reads "✓ Added 3 sites" followed by "⚠️
    // Failed to parse 2 lines" on a second line.
    QString message = QString::fromUtf8("✓ Added %1 sites").arg(rows.added.size());
    if (rows.failed > 0) {
        message += QString::fromUtf8("\n⚠️ Failed to parse %1 lines").arg(rows.failed);
    }
    m_ctx.messages._silent_popup("Bulk Add Complete", message);
    return true;
}

QString SiteFiles::choose_import_file() {
    return m_ctx.messages.open_file("Import Sites", QString(),
                                    "Supported Files (*.json *.csv);;JSON Files (*.json);;"
                                    "CSV Files (*.csv)");
}

void SiteFiles::import_sites() {
    const QString path = choose_import_file();
    // An empty path means the user cancelled, and nothing changes.
    if (path.isEmpty()) return;
    std::vector<BacklinkSite> imported;
    try {
        imported = import_sites_from_path(path);
    } catch (const std::exception& e) {
        // ImportError carries the user's text; anything else still leaves the list alone.
        m_ctx.messages._silent_popup("Import Failed", QString::fromStdString(e.what()), "error");
        return;
    }
    {
        // Imported records are appended as they arrive, after any existing sites.
        std::lock_guard lock(m_ctx.state.records_mutex);
        for (BacklinkSite& s : imported)
            m_ctx.state.sites.push_back(std::make_shared<BacklinkSite>(s));
    }
    m_view.persist_sites(false);
    m_view.refresh_site_tree();
    m_view.update_site_details();
    m_ctx.save_config();
    m_ctx.messages._silent_popup("Import Complete",
                                 QString("Imported %1 sites.").arg(imported.size()));
}

void SiteFiles::export_sites() {
    // The snapshot is taken only when the lambda runs, not when the export is requested.
    export_and_report(m_ctx.messages, "CSV Exported", "site export", [this] {
        return export_sites_csv(m_ctx.storage.paths(), _site_copies(), m_ctx.now());
    });
}

void SiteFiles::export_sites_json() {
    export_and_report(m_ctx.messages, "JSON Exported", "site export", [this] {
        return quorvik::export_sites_json(m_ctx.storage.paths(), _site_copies(), m_ctx.now());
    });
}

void SiteFiles::export_history(LinkHealthLog& history) {
    // The history is captured by reference, so it must stay alive for as long as the lambda can
    // run.
    export_and_report(m_ctx.messages, "History Exported", "check history", [&] {
        return export_history_csv(
            m_ctx.storage.paths(),
            history.export_rows(_site_copies(), m_ctx.state._profile_snapshot()), m_ctx.now());
    });
}

}  // namespace quorvik
