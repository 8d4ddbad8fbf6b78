#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/shell/app_context.h"

namespace quorvik {

class SiteQueueView;
class BulkAddDialog;
class LinkHealthLog;

// Bulk add, import and export of the site queue.
class SiteFiles : public QObject {
    Q_OBJECT
  public:
    SiteFiles(TabContext ctx, SiteQueueView& view, QObject* parent);

    void bulk_add_sites_dialog();
    // Adds the pasted rows; true when sites were added and the dialog may close.
    bool _bulk_add_sites(const QString& text);
    void import_sites();
    void export_sites();
    void export_sites_json();
    // One CSV row per check in the history of every site in the queue.
    void export_history(LinkHealthLog& history);
    // The chosen file, or empty text when the user cancels.
    QString choose_import_file();

    // The dialog while it is open.
    QPointer<BulkAddDialog> bulk_add_dialog;

  private:
    std::vector<BacklinkSite> _site_copies();

    TabContext m_ctx;
    SiteQueueView& m_view;
};

}  // namespace quorvik
