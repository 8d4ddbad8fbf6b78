#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/shell/app_context.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace quorvik {

// The "Outreach Emails" tab: the draft inputs, the target site menu over the
// site queue, and the drafted e-mail.
class OutreachTab : public QObject {
    Q_OBJECT
  public:
    // Builds the tab into `page`, which then owns this object.
    OutreachTab(TabContext ctx, QWidget* page);

    // The tab's part of the state file.
    Json _outreach_snapshot() const;

    // --- operations behind the buttons ---
    void generate_outreach_email();
    void use_selected_site_for_outreach();
    void copy_outreach_email();

    // Refills the target menu from the site queue; the first tab signals
    // every rebuild of its table and every restored selection.
    void refresh_outreach_sites();
    // The first tab selected the site at `position`: it becomes the target.
    void set_target_site(int position);
    // The queue position the target menu's choice stands for.
    std::optional<int> _find_site_by_name(const QString& name) const;

    // The first tab's selected row; set by the window.
    std::function<std::optional<int>()> selected_site;

    QMap<QString, BoundText*> outreach_vars;

  private:
    void _build_outreach_tab(QWidget* page);
    QWidget* _build_inputs(QWidget* parent);
    QPushButton* _button(QWidget* parent, const QString& label, std::function<void()> action);
    // Site names in queue order, read under the records lock.
    QStringList _site_names() const;
    // The menu labels of the queue's sites; made again only when a name
    // changed, so a large queue costs little per click. True when they changed.
    bool _refresh_site_labels();

    TabContext m_ctx;
    QComboBox* m_site_menu = nullptr;
    QPlainTextEdit* m_outreach_output = nullptr;
    QStringList m_site_names;
    QStringList m_site_labels;
    bool m_menu_built = false;
};

}  // namespace quorvik
