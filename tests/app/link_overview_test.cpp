// The Link Overview through the real window, and the queue's health marks,
// on a history written beforehand.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "app/backlinks/backlinks_tab.h"
#include "app/backlinks/link_overview_dialog.h"
#include "app/backlinks/site_processing.h"
#include "app/main_application.h"
#include "appearance/theme.h"
#include "appearance/theme_controller.h"
#include "core/link_history.h"
#include "support/recording_dialogs.h"
#include "support/temp_dirs.h"
#include "ui/trend_chart.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString TARGET = "https://brand.test";

qint64 at(int month, int day) {
    return QDateTime(QDate(2026, month, day), QTime(12, 0)).toMSecsSinceEpoch();
}

HistoryRow check(const QString& page, qint64 when, Health health) {
    HistoryRow r;
    r.page_key = page_key(page);
    r.page_url = page;
    r.final_url = page;
    r.expected = TARGET;
    r.checked_at_ms = when;
    r.health = health;
    r.http_status = 200;
    r.status = health == Health::counts ? "Verified" : "Needs Follow-Up";
    r.summary = health_text(health) + ", checked";
    r.anchor_texts = {health_had_links(health) ? "Brand" : ""};
    r.hrefs = {health_had_links(health) ? TARGET : ""};
    return r;
}

struct Window {
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    std::unique_ptr<MainApplication> app;

    explicit Window(const TempBase& dir, const QStringList& names = {"Forum", "Blog", "Wiki"}) {
        Json sites = Json::array();
        for (const QString& name : names)
            sites.push_back({{"name", ss(name)},
                             {"profile_url", ss(QString("https://%1.test/u").arg(name).toLower())},
                             {"status", "Queued"}});
        dir.write_json("data/config.json", Json{{"profile",
                                                 {{"site_name", "Brand Co"},
                                                  {"default_target_url", ss(TARGET)},
                                                  {"extra_link_1_url", ""},
                                                  {"extra_link_2_url", ""}}},
                                                {"sites", sites}});
        AppOptions o;
        o.base_dir = dir.base();
        o.resource_dir = dir.base();
        o.dialogs = dialogs;
        o.key_store = dir.key_store();
        o.clock = [] { return QDateTime(QDate(2026, 12, 16), QTime(9, 15, 0)); };
        o.open_default_url = [](const QUrl&) { return true; };
        o.restart = [] {};
        o.theme_file = dir.base() + "/app_themes.json";
        app = std::make_unique<MainApplication>(o);
        app->window()->show();
    }
    BacklinksTab& tab() { return app->backlinks_tab(); }
    QTreeWidget* tree() { return app->window()->findChild<QTreeWidget*>("site_tree"); }
    QPushButton* button(const QString& text) {
        for (QPushButton* b : app->window()->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
};

// The forum lost its link on 10 December, the blog holds, the wiki is new.
void write_history(const TempBase& dir) {
    QDir().mkpath(dir.data());
    LinkHistory history(dir.data() + "/link_history.sqlite");
    QList<HistoryRow> first = {check("https://forum.test/u", at(12, 1), Health::counts),
                               check("https://blog.test/u", at(12, 1), Health::counts)};
    QList<HistoryRow> second = {check("https://forum.test/u", at(12, 10), Health::missing),
                                check("https://blog.test/u", at(12, 10), Health::counts)};
    history.append(first);
    history.append(second);
}

QStringList part_names(QWidget* bar) {
    QStringList names;
    for (QLabel* part : bar->findChildren<QLabel*>()) names.append(part->accessibleName());
    return names;
}

TEST(LinkOverview, ShowsNowOverTimeAndChangesAndLeadsBackToTheSite) {
    TempBase dir;
    write_history(dir);
    Window w(dir);
    QPushButton* open = w.button("Overview");
    ASSERT_NE(open, nullptr);
    open->click();
    LinkOverviewDialog* d = w.tab().overview();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(d->windowTitle(), "Link Overview");
    EXPECT_EQ(d->period(), ReportPeriod::days90);

    EXPECT_EQ(part_names(d->now_bar()), (QStringList{"Counts: 1", "Missing: 1", "Not checked: 1"}));
    // Ninety days up to the clock's day, Counts under the others.
    const charts::ChartData& data = d->chart()->data();
    ASSERT_EQ(data.days.size(), 90);
    EXPECT_EQ(data.days.last(), QDate(2026, 12, 16));
    EXPECT_EQ(data.series[0].name, "Counts");
    EXPECT_EQ(data.series[0].values.last(), 1);
    EXPECT_EQ(data.series[0].values[data.days.indexOf(QDate(2026, 12, 5))], 2);
    EXPECT_EQ(data.marks, QList<QDate>{});  // no passes recorded, no marks
    EXPECT_EQ(d->chart()->accessibleDescription(),
              "Counts 1 (up 1), Missing 1 (up 1), Not checked 1 (down 2)");

    QTableWidget* changes = d->changes_table();
    ASSERT_EQ(changes->rowCount(), 1);
    EXPECT_EQ(changes->item(0, 1)->text(), "Forum");
    EXPECT_EQ(changes->item(0, 3)->text(), QString::fromUtf8("Counts → Missing"));
    EXPECT_EQ(changes->item(0, 4)->text(), "Link removed");
    EXPECT_TRUE(changes->isSortingEnabled());
    w.tree()->clearSelection();
    emit changes->itemDoubleClicked(changes->item(0, 4));
    EXPECT_EQ(w.tab()._selected_site_index(), 0);

    // A pass that ends while it is open shows at once.
    {
        LinkHistory history(dir.data() + "/link_history.sqlite");
        QList<HistoryRow> later = {check("https://wiki.test/u", at(12, 15), Health::weak)};
        history.append(later);
    }
    emit w.tab().site_processing().verify_all_ended();
    EXPECT_EQ(part_names(d->now_bar()), (QStringList{"Counts: 1", "Weak: 1", "Missing: 1"}));

    // The other periods.
    d->set_period(ReportPeriod::days30);
    EXPECT_EQ(d->chart()->data().days.size(), 30);
    d->set_period(ReportPeriod::all);
    EXPECT_EQ(d->chart()->data().days.first(), QDate(2026, 12, 1));

    const QString pdf = dir.base() + "/report.pdf";
    EXPECT_EQ(d->export_report(pdf), "");
    EXPECT_TRUE(QFileInfo(pdf).size() > 1000);

    // A second click brings the same dialog forward.
    open->click();
    EXPECT_EQ(w.tab().overview(), d);
}

TEST(LinkOverview, QueueRowsMarkTheirLastHealthBesideTheName) {
    TempBase dir;
    write_history(dir);
    Window w(dir);
    QTreeWidget* tree = w.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    const struct {
        const char* name;
        const char* tip;
    } rows[] = {
        {"Forum", "Missing: Missing, checked"}, {"Blog", "Counts: Counts, checked"}, {"Wiki", ""}};
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        EXPECT_EQ(item->text(0), rows[i].name);
        EXPECT_EQ(item->toolTip(0), rows[i].tip);
        EXPECT_EQ(item->data(0, Qt::AccessibleDescriptionRole).toString(), rows[i].tip);
        EXPECT_FALSE(item->icon(0).isNull());
    }
    // Marks of different health differ; the unchecked one is blank.
    const QImage forum = tree->topLevelItem(0)->icon(0).pixmap(12, 12).toImage();
    const QImage blog = tree->topLevelItem(1)->icon(0).pixmap(12, 12).toImage();
    const QImage wiki = tree->topLevelItem(2)->icon(0).pixmap(12, 12).toImage();
    EXPECT_NE(forum.pixelColor(6, 6), blog.pixelColor(6, 6));
    EXPECT_EQ(wiki.pixelColor(6, 6).alpha(), 0);
}

TEST(LinkOverview, AnEmptyHistorySaysSo) {
    TempBase dir;
    Window w(dir);
    w.button("Overview")->click();
    LinkOverviewDialog* d = w.tab().overview();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->chart()->data().days.isEmpty());
    EXPECT_EQ(d->chart()->accessibleDescription(), "No checks yet");
    EXPECT_EQ(part_names(d->now_bar()), QStringList{"Not checked: 3"});
    EXPECT_EQ(d->changes_table()->rowCount(), 0);
}

// Pictures for a person to look at (tools/screenshots.sh): twelve sites over
// three months, under a dark and a high-contrast theme.
TEST(Screenshots, LinkOverviewUnderTwoThemes) {
    const QString out = qEnvironmentVariable("QUORVIK_SHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVIK_SHOT_DIR is not set";
    QDir().mkpath(out);
    TempBase dir;
    QStringList names;
    for (const char* n : {"Forum", "Blog", "Wiki", "Directory", "Startups", "Makers", "Reviews",
                          "Podcast", "Events", "Jobs", "Guides", "News"})
        names.append(n);
    {
        QDir().mkpath(dir.data());
        LinkHistory history(dir.data() + "/link_history.sqlite");
        for (int day = 0; day < 80; day += 4) {
            QList<HistoryRow> rows;
            const qint64 when =
                QDateTime(QDate(2026, 9, 25).addDays(day), QTime(12, 0)).toMSecsSinceEpoch();
            for (int i = 0; i < names.size() && i < 4 + day / 6; ++i) {
                Health h = Health::counts;
                if (i % 5 == 1) h = Health::weak;
                if (i == 3 && day > 40) h = Health::missing;
                if (i == 7 && day % 12 == 0) h = Health::error;
                if (i == 9) h = Health::hidden;
                rows.append(check(QString("https://%1.test/u").arg(names[i].toLower()), when, h));
            }
            history.append(rows);
            PassRow pass;
            pass.started_at_ms = when;
            pass.scope = "all";
            history.append_pass(pass);
        }
    }
    Window w(dir, names);
    w.button("Overview")->click();
    LinkOverviewDialog* d = w.tab().overview();
    ASSERT_NE(d, nullptr);
    for (const char* name : {"Dark Ocean", "High Contrast"}) {
        w.app->themes()._apply_theme_to_ui(*preset_theme(name));
        d->refresh();
        QTest::qWait(250);
        EXPECT_TRUE(
            d->grab().save(out + "/dialog_overview_" + QString(name).replace(' ', '_') + ".png"));
    }
}

}  // namespace
