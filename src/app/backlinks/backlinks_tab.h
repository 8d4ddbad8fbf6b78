#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/shell/app_context.h"
#include "core/models.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace quorvik {

class BrandOperations;
class SeoValues;
class SiteDialog;
class SiteFiles;
class SiteProcessing;

// The "Profile Backlinks" tab: brand fields, the site queue with its
// summary and details, site editing and the Automation Log. It owns the
// queue's operations: processing and verification, site files, and the
// brand templates with the website setup dialog.
class BacklinksTab : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* DETAILS_PLACEHOLDER =
        "Select a site to inspect or edit its backlink settings.";

    // Builds the tab into `page`, which then owns this object.
    BacklinksTab(TabContext ctx, SeoValues& seo, QWidget* page);

    SiteProcessing& site_processing() { return *m_processing; }
    SiteFiles& site_files() { return *m_files; }
    BrandOperations& brand() { return *m_brand; }
    // save_sites, then the whole state; reports its own failure.
    bool persist_sites(bool show_message = true);
    // Where "Next" points: the first pending site.
    int current_progress_index = 0;

    void _build_profile_tab(QWidget* page);
    void _build_shared_profile_fields(QWidget* container, const QStringList& keys, int columns);

    // --- site list and details ---
    std::optional<int> _selected_site_index() const;
    void _restore_selection();
    int _find_next_progress_index() const;
    // With `changed`, only that row is redrawn when the rows still match.
    void refresh_site_tree(std::optional<int> changed = std::nullopt);
    // Selects the row of `position` and remembers it; the caller fills the details.
    void select_site(int position);
    void update_site_details();
    void _append_profile_log(const QString& message);
    // Shows that "Verify Selected" runs: its button waits for the verdict.
    void set_verifying(bool running);

    // --- site editing and progress ---
    void open_new_site_dialog();
    void open_site_dialog();
    void _open_site_dialog(std::optional<int> position);
    void delete_selected_site();
    void duplicate_selected_site();
    void load_top_directories();
    void mark_selected_verified();
    void skip_selected_site();
    void open_selected_site_in_browser();

    // --- widgets ---
    QTreeWidget* site_tree = nullptr;
    QLabel* stats_label = nullptr;
    QPlainTextEdit* site_details = nullptr;
    QPlainTextEdit* profile_log = nullptr;
    QComboBox* browser_menu = nullptr;
    QComboBox* template_menu = nullptr;
    QMap<QString, QLineEdit*> profile_entries;
    // The multi-line brand fields; they follow their values.
    QMap<QString, QPlainTextEdit*> profile_textboxes;
    // Every button of the tab, by its label.
    QMap<QString, QPushButton*> buttons;
    // The site dialog while it is open.
    QPointer<SiteDialog> site_dialog;

  signals:
    // The table was rebuilt or its selection restored: the outreach menu refills.
    void sites_changed();
    // The details show the site at `position`: it becomes the outreach target.
    void site_selected(int position);
    // A site's details were rendered; content that takes it as context follows.
    void site_details_shown();

  private:
    QPushButton* _button(QWidget* parent, const QString& label, std::function<void()> action);
    QPushButton* _later_button(QWidget* parent, const QString& label, const QString& tooltip);
    QWidget* _build_top_block(QWidget* parent);
    QWidget* _build_queue_column(QWidget* parent);
    QWidget* _build_side_column(QWidget* parent);
    // Selects one row without the selection signal; callers fill the details.
    void _select_row(int position);
    // The selected position, or the "Select Site" notice when there is none.
    std::optional<int> _require_selected_site();
    // Ends a change of one site: sites saved, table rebuilt, details, state.
    void _finish_site_change(int row);
    // Brand value of `key` wherever a site leaves its own value empty.
    void _fill_from_brand(BacklinkSite& site) const;

    TabContext m_ctx;
    SiteProcessing* m_processing = nullptr;
    SiteFiles* m_files = nullptr;
    BrandOperations* m_brand = nullptr;
};

}  // namespace quorvik
