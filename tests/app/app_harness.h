#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "app/backlinks/backlinks_tab.h"
#include "app/backlinks/brand_operations.h"
#include "app/main_application.h"
#include "app/outreach/outreach_tab.h"
#include "app/profiles/profile_creation_tab.h"
#include "app/seo/seo_tab.h"
#include "app/backlinks/site_dialog.h"
#include "app/backlinks/site_files.h"
#include "app/backlinks/site_processing.h"
#include "app/shell/workers.h"
#include "support/recording_dialogs.h"
#include "support/temp_dirs.h"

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
    QTreeWidget* tree() { return tab().site_tree; }
    QString summary() { return tab().stats_label->text(); }
    QString details() { return tab().site_details->toPlainText(); }

    QPushButton* button(const QString& label) {
        QPushButton* b = tab().buttons.value(label);
        EXPECT_NE(b, nullptr) << label.toStdString();
        return b;
    }
    void click(const QString& label) { QTest::mouseClick(button(label), Qt::LeftButton); }

    // A real click on a row of the site table.
    void click_row(int row, Qt::KeyboardModifiers mods = {}) {
        QTreeWidgetItem* item = tree()->topLevelItem(row);
        ASSERT_NE(item, nullptr) << row;
        tree()->scrollToItem(item);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, mods,
                          tree()->visualItemRect(item).center());
    }
    // Positions of the selected rows, in list order.
    std::vector<int> selected_rows() {
        std::vector<int> rows;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            if (tree()->topLevelItem(i)->isSelected()) rows.push_back(i);
        }
        return rows;
    }
    QStringList row_texts(int row) {
        QStringList out;
        QTreeWidgetItem* item = tree()->topLevelItem(row);
        for (int c = 0; item && c < tree()->columnCount(); ++c) out << item->text(c);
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
