#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "app/profiles/platform_list_view.h"
#include "app/shell/app_context.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace quorvik {

class ProfileAutofillRun;
class ProfileContentPanel;
class ProfileEditing;

// The "Profile Creation" tab: the platform list with its details and
// statistics and the actions on the selected platform. It owns the
// platform editing, the auto-fill run and the generated-content panel.
class ProfileCreationTab : public QObject, public PlatformListView {
    Q_OBJECT
  public:
    // Builds the tab into `page`, which then owns this object.
    ProfileCreationTab(TabContext ctx, QWidget* page);

    // The tab's part of the state file.
    Json _profile_creation_snapshot() const;

    void refresh_profile_platforms_tree() override;
    void update_profile_details() override;
    std::optional<int> _selected_platform() const override;
    // The tab was switched to.
    void _on_tab_shown();
    // The first tab rendered a site's details.
    void _on_site_details_shown();

    ProfileContentPanel& content() { return *m_content; }
    ProfileAutofillRun& autofill() { return *m_autofill; }

    // Set by the composition root: the SEO tab's primary and secondary
    // keyword fields, and the row selected in the first tab's site list.
    std::function<std::pair<QString, QString>()> seo_keywords;
    std::function<std::optional<int>()> selected_site_row;

  signals:
    // A line for the Automation Log.
    void log_line(const QString& line);

  private:
    std::optional<int> _require_selected_platform() override;
    QPushButton* _button(QWidget* parent, const QString& label, std::function<void()> action);
    void _build_profile_creation_tab(QWidget* page);
    QLayout* _build_title_row(QWidget* parent);
    QLayout* _build_button_row(QWidget* parent);
    QWidget* _build_list_pane(QWidget* parent);
    QWidget* _build_details_pane(QWidget* parent);
    QWidget* _build_action_rows(QWidget* parent);
    QWidget* _build_wait_checkbox(QWidget* parent);
    QComboBox* _build_more_actions(QWidget* parent);
    // Selects one row without the selection signal.
    void _select_row(int position);
    void _update_profile_stats();
    void _on_profile_platform_selected();
    void _run_profile_more_action(const QString& action_name);
    void open_selected_platform_signup_url();
    void open_selected_platform_profile_url();
    void _open_url(const QString& url);

    TabContext m_ctx;
    ProfileEditing* m_editing = nullptr;
    ProfileAutofillRun* m_autofill = nullptr;
    ProfileContentPanel* m_content = nullptr;
    // Loaded with the state; the snapshot writes the selection in its place.
    int m_current_profile_progress_index = 0;
    BoundText* m_profile_more_action_var = nullptr;

    QTreeWidget* m_profile_platforms_tree = nullptr;
    QPlainTextEdit* m_profile_details = nullptr;
    QLabel* m_profile_stats = nullptr;
    QComboBox* m_profile_more_actions = nullptr;
    QComboBox* m_browser_menu = nullptr;
    QCheckBox* m_wait_checkbox = nullptr;
};

}  // namespace quorvik
