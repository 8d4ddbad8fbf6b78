// Keyboard, screen reader and fit checks on the real window, its dialogs and
// notifications, driven by key events on the offscreen platform.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include "app/backlinks/brand_setup_dialog.h"
#include "app/backlinks/bulk_add_dialog.h"
#include "app_harness.h"
#include "ui/ui_kit.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Polls get until it returns a visible widget. Returns nullptr if the wait times out, so callers
// can assert on the result.
template <typename T>
T* wait_for(const std::function<T*()>& get) {
    T* out = nullptr;
    wait_until([&] { return (out = get()) && out->isVisible(); });
    return out && out->isVisible() ? out : nullptr;
}

// Each opener clicks the button by its label and waits for the dialog the app keeps for it.
SiteDialog* open_site_dialog(App& a) {
    a.click("Add Site");
    return wait_for<SiteDialog>([&] { return a.site_dialog(); });
}
BulkAddDialog* open_bulk_add(App& a) {
    a.click("Bulk Add (50+)");
    return wait_for<BulkAddDialog>([&] { return a.tab().site_files().bulk_add_dialog.data(); });
}
BrandSetupDialog* open_setup(App& a) {
    a.click("Quick Website Setup");
    return wait_for<BrandSetupDialog>([&] { return a.tab().brand().brand_setup_dialog.data(); });
}

// Parts of a compound widget (a menu's line edit, a spin box's entry) are
// named through their owner.
bool inside_compound(QWidget* w) {
    // Every ancestor is checked, so an entry nested at any depth inside a combo box or spin box
    // counts.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p)) return true;
    }
    return false;
}

// Every visible field a user can act on below `root` that has no name.
QStringList unnamed_fields(QWidget* root, const QString& where) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                           qobject_cast<QComboBox*>(w) || qobject_cast<QTreeView*>(w) ||
                           qobject_cast<QTableView*>(w) || qobject_cast<QSpinBox*>(w);
        // Only visible, enabled, standalone fields count. Each unnamed one is reported as "where:
        // Class 'objectName'".
        if (!field || !w->isVisible() || !w->isEnabled() || inside_compound(w)) continue;
        // A name made only of spaces counts as missing.
        if (w->accessibleName().trimmed().isEmpty()) {
            out << QString("%1: %2 '%3'").arg(where, w->metaObject()->className(), w->objectName());
        }
    }
    return out;
}

// Tab from inside each editable multi-line box below `root` must leave it
// untouched and move the focus on.
void expect_tab_leaves_boxes(QWidget* root, const QString& where) {
    int walked = 0;
    for (QPlainTextEdit* box : root->findChildren<QPlainTextEdit*>()) {
        // Hidden, disabled and read-only boxes are skipped.
        if (!box->isVisible() || !box->isEnabled() || box->isReadOnly()) continue;
        ++walked;
        // The box's window is activated before the box is focused, and the wait gives focus up to
        // a second to arrive.
        box->window()->activateWindow();
        box->setFocus();
        ASSERT_TRUE(wait_until([&] { return box->hasFocus(); }, 1000))
            << where.toStdString() << " " << box->accessibleName().toStdString();
        const QString before = box->toPlainText();
        QTest::keyClick(box, Qt::Key_Tab);
        // Tab must neither insert a character nor leave the focus in the box.
        EXPECT_EQ(box->toPlainText(), before) << box->accessibleName().toStdString();
        EXPECT_FALSE(box->hasFocus())
            << where.toStdString() << " " << box->accessibleName().toStdString();
    }
    // If no box was walked the check fails, so a view without editable boxes cannot pass
    // unnoticed.
    EXPECT_GT(walked, 0) << where.toStdString();
}

// Unlike the button-bearing owner in the kit tests, this one only provides a shown parent window.
struct Owner {
    QMainWindow window;
    Owner() {
        window.setGeometry(100, 50, 960, 900);
        window.show();
        wait_until([&] { return window.isVisible(); });
    }
};

// An export path far wider than the notification, with no spaces in it.
const QString LONG_PATH =
    "/home/someone/Documents/quorvik_link_builder/data/exports/backlink_sites/"
    "very_long_folder_name_for_exports/site_list_export_2026_12_16_09_15_00.csv";

// Saves `w` as a PNG under $QUORVIK_SHOTS when that is set (screenshots for
// a person to look at under a real display).
void maybe_shoot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("QUORVIK_SHOTS");
    // Without QUORVIK_SHOTS nothing is saved. When it is set, the 300 ms wait lets the widget
    // finish painting before the grab.
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QTest::qWait(300);
    EXPECT_TRUE(w->grab().save(dir + "/" + name + ".png"));
}

}  // namespace

TEST(Keyboard, TabLeavesEveryMultiLineBox) {
    TempBase dir;
    App a(dir);
    QTabWidget* tabs = a.m().tabview();
    // First pass: every editable box on each tab must have tabChangesFocus set. Real Tab presses
    // on the first tab and in each dialog follow.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(20);
        for (QPlainTextEdit* box : tabs->widget(i)->findChildren<QPlainTextEdit*>()) {
            if (!box->isReadOnly()) {
                EXPECT_TRUE(box->tabChangesFocus()) << box->accessibleName().toStdString();
            }
        }
    }
    tabs->setCurrentIndex(0);
    expect_tab_leaves_boxes(a.m().window(), "first tab");

    SiteDialog* site = open_site_dialog(a);
    ASSERT_NE(site, nullptr);
    expect_tab_leaves_boxes(site, "site dialog");
    site->close();
    ASSERT_TRUE(wait_until([&] { return !a.site_dialog(); }));

    BulkAddDialog* bulk = open_bulk_add(a);
    ASSERT_NE(bulk, nullptr);
    expect_tab_leaves_boxes(bulk, "bulk add");
    bulk->close();
    ASSERT_TRUE(wait_until([&] { return !a.tab().site_files().bulk_add_dialog; }));

    BrandSetupDialog* setup = open_setup(a);
    ASSERT_NE(setup, nullptr);
    expect_tab_leaves_boxes(setup, "brand setup");
    setup->close();
}

TEST(Keyboard, EnterSavesTheSiteDialogAndEscapeDiscardsIt) {
    TempBase dir;
    App a(dir);
    // The existing rows are counted, so the checks hold whatever the default state contains.
    const int before = a.tree()->topLevelItemCount();

    SiteDialog* d = open_site_dialog(a);
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(find<QLineEdit>(d, "name"), "Keyboard Site");
    QTest::keyClicks(find<QLineEdit>(d, "signup_url"), "https://keys.example.test/join");
    // Return in the last field saves and closes the dialog, and the new row is appended at index
    // before.
    QTest::keyClick(find<QLineEdit>(d, "signup_url"), Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return !a.site_dialog(); }));
    ASSERT_EQ(a.tree()->topLevelItemCount(), before + 1);
    EXPECT_EQ(a.tree()->topLevelItem(before)->text(0), "Keyboard Site");

    d = open_site_dialog(a);
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(find<QLineEdit>(d, "name"), "Never Saved");
    // Escape closes the dialog without saving, so the row count stays the same.
    QTest::keyClick(find<QLineEdit>(d, "name"), Qt::Key_Escape);
    ASSERT_TRUE(wait_until([&] { return !a.site_dialog(); }));
    EXPECT_EQ(a.tree()->topLevelItemCount(), before + 1);

    // Enter with a name missing is refused and the dialog stays.
    d = open_site_dialog(a);
    ASSERT_NE(d, nullptr);
    // Enter from the keypad arrives with KeypadModifier. It is handled like Return, which here
    // means the dialog refuses because the name is empty.
    QTest::keyClick(find<QLineEdit>(d, "name"), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::qWait(50);
    EXPECT_TRUE(a.site_dialog());
    ASSERT_TRUE(a.dialogs->last());
    EXPECT_EQ(a.dialogs->last()->title, "Missing Name");
    d->close();
}

TEST(Keyboard, EnterInTheSetupDialogSavesTheSetup) {
    TempBase dir;
    App a(dir);
    BrandSetupDialog* d = open_setup(a);
    ASSERT_NE(d, nullptr);
    QLineEdit* name = find<QLineEdit>(d, "site_name");
    // selectAll first, so the typed text replaces any prefilled name.
    name->selectAll();
    QTest::keyClicks(name, "Keyed Brand");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return !a.tab().brand().brand_setup_dialog; }));
    EXPECT_EQ(a.tab().brand()._profile_snapshot().value("site_name", ""), "Keyed Brand");
}

TEST(Keyboard, ReturnAndEscapeCloseANotificationButNeverAPausePrompt) {
    Owner owner;
    // Each of the three keys must close a plain notification whose OK button has focus.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        QPointer<ui::SilentNotification> popup = ui::silent_popup(&owner.window, "Done", "Saved.");
        ASSERT_TRUE(wait_until([&] { return popup && popup->ok_button->hasFocus(); }));
        QTest::keyClick(popup->ok_button, Qt::Key(key));
        EXPECT_TRUE(wait_until([&] { return popup.isNull(); }, 500)) << key;
    }
    // Escape reaches it from the selectable message too.
    QPointer<ui::SilentNotification> popup = ui::silent_popup(&owner.window, "Done", "Saved.");
    ASSERT_TRUE(wait_until([&] { return popup && popup->isVisible(); }));
    popup->message_label->setFocus();
    QTest::keyClick(popup->message_label, Qt::Key_Escape);
    EXPECT_TRUE(wait_until([&] { return popup.isNull(); }, 500));

    // Both pause prompts ignore all three keys, whether sent to OK, the prompt or its message.
    // Only a mouse click closes them, and it calls the callback exactly once.
    for (const char* title : {"Manual Verification Required", "Manual Step Required"}) {
        int closed = 0;
        QPointer<ui::SilentNotification> prompt =
            ui::pause_prompt(&owner.window, title, "Finish the step.", [&] { ++closed; });
        ASSERT_TRUE(wait_until([&] { return prompt && prompt->ok_button->hasFocus(); }));
        for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            QTest::keyClick(prompt->ok_button, Qt::Key(key));
            QTest::keyClick(prompt, Qt::Key(key));
            QTest::keyClick(prompt->message_label, Qt::Key(key));
        }
        QTest::qWait(100);
        ASSERT_FALSE(prompt.isNull()) << title;
        EXPECT_EQ(closed, 0);
        QTest::mouseClick(prompt->ok_button, Qt::LeftButton);
        EXPECT_TRUE(wait_until([&] { return prompt.isNull(); }, 500));
        EXPECT_EQ(closed, 1);
    }
}

TEST(Notification, ALongExportPathShowsEveryLineAndCanBeCopied) {
    Owner owner;
    const QString message = "Saved site list to:\n" + LONG_PATH;
    QPointer<ui::SilentNotification> popup =
        new ui::SilentNotification(&owner.window, "Export Complete", message, "info", 0);
    ASSERT_TRUE(wait_until([&] { return popup && popup->isVisible(); }));
    QLabel* label = popup->message_label;
    EXPECT_EQ(popup->width(), 360);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // Wrapped text taller than three lines shows the path was spread over several lines.
    EXPECT_GT(label->heightForWidth(label->width()), 3 * label->fontMetrics().lineSpacing());
    // The OK button sits below the whole text, inside the window.
    EXPECT_GE(popup->ok_button->geometry().top(), label->geometry().bottom());
    EXPECT_LE(popup->ok_button->geometry().bottom(), popup->height());
    // The popup's height stays within the screen's available height.
    EXPECT_LE(popup->height(), popup->screen()->availableGeometry().height());
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_EQ(label->text(), message);
    maybe_shoot(popup, "notification_long_path");
    popup->close();

    // A short one keeps the usual size.
    popup = ui::silent_popup(&owner.window, "Done", "Saved.");
    ASSERT_TRUE(wait_until([&] { return popup && popup->isVisible(); }));
    EXPECT_EQ(popup->size(), QSize(360, 130));
    popup->close();
}

TEST(Fit, TheSetupDialogFitsItsWidth) {
    TempBase dir;
    App a(dir);
    BrandSetupDialog* d = open_setup(a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->size(), QSize(720, 620));
    auto* scroll = d->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QWidget* content = scroll->widget();
    const int room = scroll->viewport()->width();
    // The content's minimum width must fit the viewport, or the content could not be shown without
    // horizontal scrolling.
    EXPECT_LE(content->minimumSizeHint().width(), room);
    EXPECT_LE(content->width(), room);
    // Every button, entry and box lies wholly inside the visible width.
    for (QWidget* w : content->findChildren<QWidget*>()) {
        // Only direct children of the content are checked, since their geometry is in the
        // content's coordinates.
        if (!w->isVisible() || w->parentWidget() != content) continue;
        const QRect r = w->geometry();
        EXPECT_GE(r.left(), 0) << w->objectName().toStdString();
        EXPECT_LE(r.right(), room)
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    for (const char* label : {"Load", "Save", "Delete", "Save Website Setup", "Export CSV"}) {
        QPushButton* b = find_button(d, label);
        ASSERT_NE(b, nullptr) << label;
        // A text advance strictly less than the button width means the label is not cut.
        EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()), b->width())
            << label;  // whole text
    }
    // The dialog's buttons stay below the scrolled fields, in view.
    QPushButton* save = find_button(d, "Save Website Setup");
    EXPECT_TRUE(d->rect().contains(QRect(save->mapTo(d, QPoint(0, 0)), save->size())));
    // The save button lies outside the scrolled widget, so it stays in view at any scroll
    // position.
    EXPECT_FALSE(scroll->widget()->isAncestorOf(save));
    maybe_shoot(d, "brand_setup_dialog");
    d->close();
}

TEST(ScreenReader, EveryFieldOfTheWindowAndItsDialogsIsNamed) {
    TempBase dir;
    App a(dir);
    QStringList unnamed;
    QTabWidget* tabs = a.m().tabview();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(20);
        // Each tab is made current first, because unnamed_fields skips hidden widgets and only the
        // current tab's page is visible.
        unnamed << unnamed_fields(a.m().window(), tabs->tabText(i));
    }
    tabs->setCurrentIndex(0);
    EXPECT_EQ(a.tree()->accessibleName(), "Backlink Site Queue");
    EXPECT_EQ(a.browser_menu()->accessibleName(), "Browser");

    SiteDialog* site = open_site_dialog(a);
    ASSERT_NE(site, nullptr);
    unnamed << unnamed_fields(site, "site dialog");
    EXPECT_EQ(find<QLineEdit>(site, "signup_url")->accessibleName(), "Signup or Listing URL");
    EXPECT_EQ(find<QComboBox>(site, "status")->accessibleName(), "Status");  // not its value
    EXPECT_EQ(find<QPlainTextEdit>(site, "notes")->accessibleName(), "Notes");
    site->close();
    ASSERT_TRUE(wait_until([&] { return !a.site_dialog(); }));

    BulkAddDialog* bulk = open_bulk_add(a);
    ASSERT_NE(bulk, nullptr);
    unnamed << unnamed_fields(bulk, "bulk add");
    bulk->close();
    ASSERT_TRUE(wait_until([&] { return !a.tab().site_files().bulk_add_dialog; }));

    BrandSetupDialog* setup = open_setup(a);
    ASSERT_NE(setup, nullptr);
    unnamed << unnamed_fields(setup, "brand setup");
    EXPECT_TRUE(find<QComboBox>(setup, "library_menu")
                    ->accessibleName()
                    .startsWith("Saved Website Profiles"));
    EXPECT_EQ(find<QLineEdit>(setup, "founding_year")->accessibleName(), "Founding Year");
    setup->close();

    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join("\n").toStdString();
}

TEST(SiteQueue, ColumnsAreResizableAndTheUrlIsReachable) {
    TempBase dir;
    const QString url = "https://a-very-long-host-name.example.test/accounts/signup/start?ref=x";
    dir.write_json(
        "data/config.json",
        state_with_sites(Json::array({Json{{"name", "Long"}, {"signup_url", url.toStdString()}}})));
    App a(dir);
    QHeaderView* header = a.tree()->header();
    // The first four columns are user-resizable and the last one stretches. The first three start
    // at widths of 220, 120 and 130.
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive) << c;
    }
    EXPECT_TRUE(header->stretchLastSection());
    EXPECT_EQ(header->sectionSize(0), 220);
    EXPECT_EQ(header->sectionSize(1), 120);
    EXPECT_EQ(header->sectionSize(2), 130);
    ASSERT_EQ(a.tree()->topLevelItemCount(), 1);
    // The fourth column's tooltip holds the full URL, so it can be read even when the column cuts
    // it off.
    EXPECT_EQ(a.tree()->topLevelItem(0)->toolTip(3), url);
    // A dragged column keeps the width it was given.
    header->resizeSection(0, 120);
    EXPECT_EQ(header->sectionSize(0), 120);
}
