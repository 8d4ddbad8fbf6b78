#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/shell/app_context.h"
#include "generators/profile_content.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace quorvik {

// The "Profile Creation" tab: the platform list with its details and
// statistics, platform editing and completion, the generated profile content
// and the auto-fill run's messages.
class ProfileCreationTab : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* MORE_ACTIONS = "More Actions";

    // Builds the tab into `page`, which then owns this object.
    ProfileCreationTab(TabContext ctx, QWidget* page);

    // The tab's part of the state file.
    Json _profile_creation_snapshot() const;

    // --- list, details and actions ---
    void _build_profile_creation_tab(QWidget* page);
    void refresh_profile_platforms_tree();
    void update_profile_details();
    void _update_profile_stats();
    void _on_profile_platform_selected();
    void _run_profile_more_action(const QString& action_name);
    void open_selected_platform_signup_url();
    void open_selected_platform_profile_url();
    // --- auto-fill ---
    // The "AutoFill" button: checks, marks the platform, starts the worker.
    void open_selected_platform_in_browser();
    // The selected position when it lies inside the list.
    std::optional<int> _selected_platform() const;
    // The tab was switched to.
    void _on_tab_shown();
    // The first tab rendered a site's details.
    void _on_site_details_shown();

    // --- editing ---
    void add_profile_platform();
    void bulk_add_profiles_dialog();
    void load_top_profile_platforms();
    void delete_profile_platform();
    void edit_profile_platform();
    void set_platform_credentials();
    void edit_platform_post();
    void skip_profile_platform();

    // --- completion ---
    void mark_profile_completed();
    std::optional<int> _find_next_unfinished_profile() const;
    void _move_to_next_profile();

    // --- generated content ---
    void generate_profile_content_for_selected_platform();
    static QStringList _keyword_candidates(const QString& primary_keyword,
                                           const QString& secondary_keywords);
    static QString _normalize_signature(const QString& text);
    std::optional<qsizetype> _selected_site_for_profile_content();
    void copy_generated_profile_content(const QString& section = "all");
    void _open_custom_char_limits_popup();

    // Set by the composition root: the SEO tab's primary and secondary
    // keyword fields, and the row selected in the first tab's site list.
    std::function<std::pair<QString, QString>()> seo_keywords;
    std::function<std::optional<int>()> selected_site_row;

    BoundBool* wait_for_signup_ready = nullptr;
    int current_profile_progress_index = 0;
    // An auto-fill worker runs.
    bool profile_processing = false;
    Json last_profile_content_pack = Json::object();
    int profile_content_generation_count = 0;
    QSet<QString> generated_profile_signatures;
    profile_content::CustomCharLimits custom_char_limits;

    // --- widgets ---
    QTreeWidget* profile_platforms_tree = nullptr;
    QPlainTextEdit* profile_details = nullptr;
    QLabel* profile_stats = nullptr;
    BoundText* profile_more_action_var = nullptr;
    QComboBox* profile_more_actions = nullptr;
    QComboBox* browser_menu = nullptr;
    QCheckBox* wait_checkbox = nullptr;
    QLineEdit* profile_content_char_limit = nullptr;
    QComboBox* profile_content_variation = nullptr;
    QPlainTextEdit* generated_profile_content = nullptr;
    // Every button of the tab, by its label.
    QMap<QString, QPushButton*> buttons;
    // The tab's dialog while one is open.
    QPointer<QDialog> open_dialog;

  signals:
    // A line for the Automation Log.
    void log_line(const QString& line);

  private:
    void _register_handlers();
    QPushButton* _button(QWidget* parent, const QString& label, std::function<void()> action);
    QPushButton* _later_button(QWidget* parent, const QString& label, const QString& tooltip);
    QWidget* _build_list_pane(QWidget* parent);
    QWidget* _build_details_pane(QWidget* parent);
    QWidget* _build_content_pane(QWidget* parent);
    QWidget* _build_action_rows(QWidget* parent);
    // Selects one row without the selection signal.
    void _select_row(int position);
    // The selected position, or the "Select Platform" notice when there is none.
    std::optional<int> _require_selected_platform();
    // The list saved, redrawn, and the whole state saved.
    void _finish_platform_change();
    void _open(QDialog* dialog);
    void _open_url(const QString& url);
    // Worker thread: everything it reads was captured on the main thread.
    void _run_profile_processing_worker(int index, std::shared_ptr<ProfilePlatform> record,
                                        ProfilePlatform copy, Json brand, QString browser_choice,
                                        bool wait_for_signup);

    TabContext m_ctx;
    std::shared_ptr<profile_content::RandomSource> m_random;
    std::optional<profile_content::ContentPack> m_last_pack;
};

}  // namespace quorvik
