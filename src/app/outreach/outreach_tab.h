#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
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
    // The queue position of the target site: the one chosen in this run,
    // else the first site of the stored name.
    std::optional<int> _target_position() const;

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
    // Makes the site at `position` the target (none when out of range) and
    // stores its real name.
    void _take_target(int position);
    // The stored name was set from outside: its first site becomes the target.
    void _on_target_name_set(const QString& name);
    // The first position named `name`; a label of an older file's choice,
    // "{name} (k)", still finds its site.
    std::optional<int> _first_site_named(const QString& name) const;
    void _show_target();

    TabContext m_ctx;
    QComboBox* m_site_menu = nullptr;
    QPlainTextEdit* m_outreach_output = nullptr;
    QStringList m_site_names;
    QStringList m_site_labels;
    QList<int> m_menu_positions;  // the queue position of each menu entry
    // The chosen site itself, so that a choice among sites of one name, and
    // a queue that moves under it, keep it for the rest of the run.
    std::weak_ptr<BacklinkSite> m_target;
    bool m_setting_target = false;
    bool m_menu_built = false;
};

}  // namespace quorvik
