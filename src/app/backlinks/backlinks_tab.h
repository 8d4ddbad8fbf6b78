#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/backlinks/site_queue_view.h"
#include "app/shell/app_context.h"
#include "core/history_queries.h"
#include "core/models.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace quorvik {

class BrandOperations;
class CheckScheduleRow;
struct CommandOutput;
class LinkOverviewDialog;
class SeoValues;
class SiteDialog;
class SiteFiles;
class SiteProcessing;

// The "Profile Backlinks" tab: brand fields, the site queue with its
// summary and details, site editing and the Automation Log. It owns the
// queue's operations: processing and verification, site files, and the
// brand templates with the website setup dialog.
class BacklinksTab : public QObject, public SiteQueueView {
    Q_OBJECT
  public:
    static constexpr const char* DETAILS_PLACEHOLDER =
        "Select a site to inspect or edit its backlink settings.";

    // Builds the tab into `page`, which then owns this object.
    BacklinksTab(TabContext ctx, SeoValues& seo, QWidget* page);

    SiteProcessing& site_processing() { return *m_processing; }
    SiteFiles& site_files() { return *m_files; }
    BrandOperations& brand() { return *m_brand; }
    CheckScheduleRow& check_schedule() { return *m_schedule; }
    // The schedule from the command line's hand-off: "off", "daily" or "weekly".
    CommandOutput set_check_schedule(const QString& text);
    // Where "Next" points: the first pending site.
    int current_progress_index() const { return m_current_progress_index; }

    // --- the site queue on screen ---
    void refresh_site_tree(std::optional<int> changed = std::nullopt) override;
    void update_site_details() override;
    void _append_profile_log(const QString& message) override;
    // The whole state with the sites mirror: asked of the saver, or, with
    // show_message, written at once with its outcome shown.
    bool persist_sites(bool show_message = true) override;
    std::optional<int> _selected_site_index() const override;
    void select_site(int position) override;
    void set_verifying(bool running) override;
    void show_verify_progress(int done, int total) override;
    void _restore_selection();
    int _find_next_progress_index() const;

    // --- site editing and progress ---
    void open_new_site_dialog();
    void open_site_dialog();
    void delete_selected_site();
    void duplicate_selected_site();
    void load_top_directories();
    void mark_selected_verified();
    void skip_selected_site();
    void open_selected_site_in_browser();
    // "Overview": the Link Overview, one at a time, beside the window.
    void open_overview();
    LinkOverviewDialog* overview() const;

  signals:
    // The table was rebuilt or its selection restored: the outreach menu refills.
    void sites_changed();
    // The details show the site at `position`: it becomes the outreach target.
    void site_selected(int position);
    // A site's details were rendered; content that takes it as context follows.
    void site_details_shown();

  private:
    void _build_profile_tab(QWidget* page);
    void _build_shared_profile_fields(QWidget* container, const QStringList& keys, int columns);
    QPushButton* _button(QWidget* parent, const QString& label, std::function<void()> action);
    QWidget* _build_top_block(QWidget* parent);
    QWidget* _build_queue_column(QWidget* parent);
    QWidget* _build_side_column(QWidget* parent);
    void _open_site_dialog(std::optional<int> position);
    // Selects one row without the selection signal; callers fill the details.
    void _select_row(int position);
    // The selected position, or the "Select Site" notice when there is none.
    std::optional<int> _require_selected_site();
    // Ends a change of one site: sites saved, table rebuilt, details, state.
    void _finish_site_change(int row);
    // The brand URLs that sites without their own fall back to.
    Json _target_brand() const;
    // The sites from `first` to `last` as their history is read.
    QList<HistorySite> _history_sites(int first, int last) const;
    // Each row's last health as the mark before its name, read at once.
    void _mark_health(int first, int last);
    // Brand value of `key` wherever a site leaves its own value empty.
    void _fill_from_brand(BacklinkSite& site) const;

    TabContext m_ctx;
    SiteProcessing* m_processing = nullptr;
    SiteFiles* m_files = nullptr;
    BrandOperations* m_brand = nullptr;
    CheckScheduleRow* m_schedule = nullptr;
    int m_current_progress_index = 0;

    QTreeWidget* m_site_tree = nullptr;
    QWidget* m_verify_row = nullptr;  // a "Verify All" pass: bar, count and Stop
    QProgressBar* m_verify_bar = nullptr;
    QLabel* m_verify_label = nullptr;
    QLabel* m_stats_label = nullptr;
    QPlainTextEdit* m_site_details = nullptr;
    QPlainTextEdit* m_profile_log = nullptr;
    QComboBox* m_browser_menu = nullptr;
    QComboBox* m_template_menu = nullptr;
    QMap<QString, QPushButton*> m_buttons;  // by label
    // The site dialog while it is open.
    QPointer<SiteDialog> m_site_dialog;
    QPointer<LinkOverviewDialog> m_overview;
};

}  // namespace quorvik
