#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quorvik {

// The help of one main tab, for a newcomer.
struct TabHelpRecord {
    QString title;
    QString icon;
    QString what;
    QString why;
    QStringList how;
    QStringList quick_actions;
    QStringList tips;
    QString next_step;
};

// The help of every main tab, keyed by the name shown on the tab.
extern const QMap<QString, TabHelpRecord> TAB_HELP_CONTENT;

// A modal help window for one tab; it shows itself at once and deletes
// itself when closed.
class TabHelpDialog : public QDialog {
    Q_OBJECT
  public:
    TabHelpDialog(QWidget* parent, const TabHelpRecord& record);

    QLabel* header_label = nullptr;
    QScrollArea* scroll_area = nullptr;
    QPushButton* got_it_button = nullptr;
    // The labels below each section title, in order; the next-step box is
    // the section "👉 Next Step".
    QMap<QString, QList<QLabel*>> section_items;

  private:
    void _section(QWidget* body, QVBoxLayout* layout, const QString& title,
                  const QStringList& items, bool list);
};

// Opens the help of `tab_name` over `parent`; null for a tab without help.
TabHelpDialog* show_tab_help(QWidget* parent, const QString& tab_name);

}  // namespace quorvik
