#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "app/backlinks/backlinks_tab.h"
#include "app/backlinks/brand_operations.h"
#include "app/backlinks/site_dialog.h"
#include "app/backlinks/site_files.h"
#include "app/backlinks/site_processing.h"
#include "app/main_application.h"
#include "app/outreach/outreach_tab.h"
#include "app/profiles/profile_creation_tab.h"
#include "app/seo/seo_tab.h"
#include "app/shell/header_bar.h"
#include "app/shell/workers.h"
#include "support/recording_dialogs.h"
#include "support/temp_dirs.h"
#include "support/widget_finders.h"

namespace quorvik::test {

inline QDateTime fixed_now() {
    return QDateTime(QDate(2026, 12, 16), QTime(9, 15, 0));
}

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
inline bool wait_until(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(10);
    return done();
}

// Waits for the theme pass that runs shortly after start-up (it marks the
// window it paints with a theme id), however busy the machine, then lets
// layouts settle.
inline void wait_for_start_up_theme() {
    wait_until(
        [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && w->property("theme_id").isValid()) return true;
            }
            return false;
        },
        10000);
    QTest::qWait(50);
}

// A running application on a temporary data folder, its window shown on
// the offscreen platform, every dialog answered by a recorder.
struct App {
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    std::unique_ptr<MainApplication> app;
    std::vector<QUrl> default_browser;  // URLs handed to the default browser
    int restarts = 0;                   // restarts asked for after a restore or reset

    explicit App(const TempBase& dir, const std::function<void(AppOptions&)>& tune = {}) {
        AppOptions o;
        o.base_dir = dir.base();
        o.resource_dir = dir.base();
        o.dialogs = dialogs;
        o.key_store = dir.key_store();
        o.clock = &fixed_now;
        o.open_default_url = [this](const QUrl& url) {
            default_browser.push_back(url);
            return true;
        };
        o.restart = [this] { ++restarts; };
        // Never the working directory's theme file.
        o.theme_file = dir.base() + "/app_themes.json";
        if (tune) tune(o);
        app = std::make_unique<MainApplication>(o);
        app->window()->show();
    }

    MainApplication& m() { return *app; }
    BacklinksTab& tab() { return app->backlinks_tab(); }
    // The page of the tab at `index` in the window.
    QWidget* page(int index) { return m().tabview()->widget(index); }

    // --- the first tab's widgets ---
    QTreeWidget* tree() { return find<QTreeWidget>(page(0), "site_tree"); }
    QLabel* stats_label() { return find<QLabel>(page(0), "stats_label"); }
    QPlainTextEdit* site_details() { return find<QPlainTextEdit>(page(0), "site_details"); }
    QPlainTextEdit* profile_log() { return find<QPlainTextEdit>(page(0), "profile_log"); }
    QComboBox* browser_menu() { return find<QComboBox>(page(0), "browser_menu"); }
    QComboBox* template_menu() { return find<QComboBox>(page(0), "template_menu"); }
    // The grid of brand fields, each named after its brand key.
    QWidget* brand_fields() { return find<QWidget>(page(0), "brand_fields"); }
    QLineEdit* entry(const QString& key) { return find<QLineEdit>(brand_fields(), key); }
    QPlainTextEdit* textbox(const QString& key) {
        return find<QPlainTextEdit>(brand_fields(), key);
    }
    // The site dialog while it is open, shown or about to be.
    SiteDialog* site_dialog() { return open_dialog<SiteDialog>(m().window()); }

    QString summary() { return stats_label()->text(); }
    QString details() { return site_details()->toPlainText(); }

    QPushButton* button(const QString& label) { return find_button(page(0), label); }
    void click(const QString& label) { QTest::mouseClick(button(label), Qt::LeftButton); }
    QPushButton* header_button(const QString& label) {
        return find_button(&m().header_bar(), label);
    }

    // A real click on a row of the site table.
    void click_row(int row, Qt::KeyboardModifiers mods = {}) {
        QTreeWidget* t = tree();
        QTreeWidgetItem* item = t->topLevelItem(row);
        ASSERT_NE(item, nullptr) << row;
        t->scrollToItem(item);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, mods, t->visualItemRect(item).center());
    }
    // Positions of the selected rows, in list order.
    std::vector<int> selected_rows() {
        QTreeWidget* t = tree();
        std::vector<int> rows;
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            if (t->topLevelItem(i)->isSelected()) rows.push_back(i);
        }
        return rows;
    }
    QStringList row_texts(int row) {
        QTreeWidget* t = tree();
        QStringList out;
        QTreeWidgetItem* item = t->topLevelItem(row);
        for (int c = 0; item && c < t->columnCount(); ++c) out << item->text(c);
        return out;
    }
};

// A state file holding `sites` (maps) and a brand that is not a first run.
inline Json state_with_sites(const Json& sites, int selected = 0) {
    Json c = Json::object();
    c["profile"] = Json{{"site_name", "Acme"}};
    c["sites"] = sites;
    c["progress"] = Json{{"selected_site_index", selected}, {"current_progress_index", 0}};
    return c;
}

}  // namespace quorvik::test
