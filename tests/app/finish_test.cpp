// The finish of the window as a user meets it: the dark appearance under
// every dialog, readable text under every preset, the theme on the header,
// flat buttons, captions as written, the variation and skill selectors, and
// windows that fit, take the focus and announce themselves.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/backlinks/bulk_add_dialog.h"
#include "app/profiles/profile_dialogs.h"
#include "app/shell/messages.h"
#include "appearance/onboarding_wizard.h"
#include "appearance/tab_help.h"
#include "appearance/theme_controller.h"
#include "appearance/theme_editor.h"
#include "control_contrast.h"
#include "tab_test_helpers.h"
#include "ui/dark_appearance.h"
#include "ui/ui_kit.h"
#include "ui/window_placement.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Waits past the start-up recolouring.
void settle() {
    wait_for_start_up_theme();
    // The extra 100 ms lets repaints queued by the recolouring run before anything is grabbed or
    // read.
    QTest::qWait(100);
}

// A saved state with one site, so the app starts past the first-run wizard.
Json configured_state() {
    return state_with_sites(Json::array({Json{{"name", "Dir One"}, {"url", "https://one.test"}}}));
}

// Adds two profile platforms, the second able to post, and selects the first, so the profile tab
// has content to show.
Json with_platforms(Json c) {
    c["profiles"] = Json::array({Json{{"name", "Google Business Profile"}},
                                 Json{{"name", "LinkedIn Company"}, {"supports_posting", true}}});
    c["profiles_progress"] = Json{{"selected_platform_index", 0}};
    return c;
}

// --- text against the colour it is drawn on, from palettes and style sheets ---

struct TextOn {
    // The label of the text in failure messages, built by name_of.
    QString where;
    QColor text;
    QColor back;
};

// True only when the widget's own style sheet sets background or background-color to a '#' colour.
// A named colour such as 'background: red' does not match.
bool declares_background(const QWidget* w) {
    static const QRegularExpression re("background(-color)?\\s*:\\s*#");
    return re.match(w->styleSheet()).hasMatch();
}

// The colour behind a widget that paints no background of its own.
QColor behind(const QWidget* w) {
    // Returns the palette background of the first ancestor that paints one: the window, an
    // ancestor that fills its background automatically, or a styled widget whose sheet sets a '#'
    // background.
    for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
        const QColor c = a->palette().color(a->backgroundRole());
        const bool paints = a->isWindow() || a->autoFillBackground() ||
                            (a->testAttribute(Qt::WA_StyledBackground) && declares_background(a));
        // Translucent colours are passed over, since what shows through them is not the palette
        // colour.
        if (paints && c.alpha() == 255) return c;
    }
    // With no painting ancestor, the application palette's window colour is used.
    return QApplication::palette().color(QPalette::Window);
}

QString name_of(const QWidget* w, const QString& text) {
    return QString("%1 '%2' (%3) in %4")
        .arg(w->metaObject()->className(), text.left(40), w->objectName(),
             w->window()->windowTitle().isEmpty() ? w->window()->objectName()
                                                  : w->window()->windowTitle());
}

// Takes each cell's text with the foreground and background the model gives it. Where a role is
// unset, the view's Text and Base colours are used.
void add_items(QAbstractItemView* view, std::vector<TextOn>& out) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    const QPalette p = view->palette();
    // Only the first 30 rows are checked, which bounds the work on long lists.
    for (int r = 0; r < std::min(model->rowCount(), 30); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex i = model->index(r, c);
            const QString text = i.data().toString();
            if (text.isEmpty()) continue;
            const QVariant fg = i.data(Qt::ForegroundRole);
            const QVariant bg = i.data(Qt::BackgroundRole);
            out.push_back({name_of(view, text),
                           fg.isValid() ? fg.value<QBrush>().color() : p.color(QPalette::Text),
                           bg.isValid() ? bg.value<QBrush>().color() : p.color(QPalette::Base)});
        }
    }
}

// Every visible, enabled text below `root` (root included), each kind by the
// colours it is drawn with.
std::vector<TextOn> texts_in(QWidget* root) {
    std::vector<TextOn> out;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        // Hidden and disabled widgets are skipped, so disabled text is not held to 4.5:1.
        if (!w->isVisible() || !w->isEnabled()) continue;
        // Polishes first so that style-sheet colours are already in the palette when it is read.
        w->ensurePolished();
        const QPalette p = w->palette();
        // Each kind is paired with the roles its text is drawn with: labels and check boxes
        // against whatever lies behind them, buttons and combo boxes on Button, and fields on
        // Base.
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().isEmpty())
                out.push_back({name_of(w, l->text()), p.color(w->foregroundRole()), behind(w)});
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (!b->text().isEmpty())
                out.push_back({name_of(w, b->text()), p.color(QPalette::ButtonText),
                               p.color(QPalette::Button)});
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            out.push_back({name_of(w, c->text()), p.color(w->foregroundRole()), behind(w)});
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            out.push_back({name_of(w, g->title()), p.color(QPalette::WindowText), behind(w)});
        } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                   qobject_cast<QTextEdit*>(w)) {
            // Fields are checked by their Text on Base whether or not they hold text, so an empty
            // field is measured too.
            out.push_back({name_of(w, ""), p.color(QPalette::Text), p.color(QPalette::Base)});
        } else if (auto* m = qobject_cast<QComboBox*>(w)) {
            out.push_back({name_of(w, m->currentText()), p.color(QPalette::ButtonText),
                           p.color(QPalette::Button)});
            // The combo box's list items are checked as well, whether or not the popup is open.
            add_items(m->view(), out);
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                out.push_back({name_of(w, t->tabText(i)), p.color(QPalette::WindowText),
                               p.color(QPalette::Button)});
        } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
            // QHeaderView derives from QAbstractItemView, so its branch must come before the
            // general view branch. A header counts as one entry of ButtonText on Button, not one
            // entry per section.
            out.push_back(
                {name_of(w, "header"), p.color(QPalette::ButtonText), p.color(QPalette::Button)});
            Q_UNUSED(h);
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            add_items(v, out);
        } else if (auto* menu = qobject_cast<QMenu*>(w)) {
            out.push_back({name_of(w, menu->title()), p.color(QPalette::WindowText),
                           p.color(QPalette::Window)});
        } else if (auto* bar = qobject_cast<QProgressBar*>(w); bar && bar->isTextVisible()) {
            // Only progress bars that show their text are checked.
            out.push_back(
                {name_of(w, bar->text()), p.color(QPalette::Text), p.color(QPalette::Base)});
        }
    }
    return out;
}

// Lists every pair below 4.5:1, as 'theme: #text on #back = r : where'.
QStringList unreadable(const std::vector<TextOn>& texts, const QString& theme) {
    QStringList bad;
    for (const TextOn& t : texts) {
        const double r = contrast_ratio(t.text, t.back);
        if (r < 4.5)
            bad << QString("%1: %2 on %3 = %4 : %5")
                       .arg(theme, t.text.name(), t.back.name())
                       .arg(r, 0, 'f', 2)
                       .arg(t.where);
    }
    return bad;
}

// Hover text and background as the last rule for ":hover" in a style sheet sets them.
std::optional<std::pair<QColor, QColor>> hover_colours(const QPushButton* b) {
    // Matches ':hover { background: #…; color: #…' with background written first, each value 3 to
    // 6 hex digits. Rules written in another order or form are not found.
    static const QRegularExpression rule(
        ":hover\\s*\\{\\s*background:\\s*(#[0-9A-Fa-f]{3,6});\\s*color:\\s*(#[0-9A-Fa-f]{3,6})");
    std::optional<std::pair<QColor, QColor>> found;
    auto it = rule.globalMatch(b->styleSheet());
    // The last match replaces earlier ones, as the last rule would in the sheet.
    while (it.hasNext()) {
        const auto m = it.next();
        // Stored as (text, background), swapping the capture order so that it reads like the other
        // contrast checks.
        found = std::pair{QColor(m.captured(2)), QColor(m.captured(1))};
    }
    return found;
}

// `b` as its style draws it with the pointer over it.
QImage drawn_under_pointer(QPushButton* b) {
    // Sets State_MouseOver on the option instead of moving the pointer, so the hover look is drawn
    // without any real input.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.state |= QStyle::State_MouseOver;
    opt.text = b->text();
    // The image starts transparent, so any pixel the style leaves unpainted stays transparent.
    QImage image(b->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    b->style()->drawControl(QStyle::CE_PushButton, &opt, &painter, b);
    return image;
}

}  // namespace

// --------------------------------------------------------------- appearance

TEST(DarkAppearance, DialogsAndUnthemedKindsAreDarkWithLightText) {
    // Fusion, under the proxy that gives its controls their contrast.
    const QStyle* style = QApplication::style();
    // When the application style is a proxy, its base style is the one checked.
    if (auto* proxy = qobject_cast<const QProxyStyle*>(style)) style = proxy->baseStyle();
    EXPECT_EQ(style->name().toLower(), "fusion");
    const QPalette app = QApplication::palette();
    EXPECT_EQ(app.color(QPalette::Window), QColor("#2B2B2B"));
    EXPECT_EQ(app.color(QPalette::Base), QColor("#1E1E1E"));
    EXPECT_EQ(app.color(QPalette::Text), QColor("#E6E6E6"));
    EXPECT_EQ(app.color(QPalette::Highlight), QColor("#2A82DA"));

    // A dialog opened at any time, with the kinds the theme leaves alone.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = ui::text_box(&dialog, "Bio", "A multi-line text");
    auto* menu = ui::option_menu(&dialog, "Kind", {"One", "Two"});
    auto* table = new QTreeWidget(&dialog);
    table->setHeaderLabels({"Name"});
    table->addTopLevelItem(new QTreeWidgetItem({"Row"}));
    auto* check = new QCheckBox("Wait for signup page confirmation", &dialog);
    for (QWidget* w : std::initializer_list<QWidget*>{box, menu, table, check})
        layout->addWidget(w);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = dialog.grab().toImage();
    // Background, box, menu and table: all dark.
    for (QWidget* w :
         std::initializer_list<QWidget*>{&dialog, box->viewport(), table->viewport()}) {
        // Samples 3 pixels in from each widget's bottom-right corner, clear of borders. Lightness
        // below 60 on QColor's 0 to 255 scale counts as dark.
        const QPoint at = w->mapTo(&dialog, QPoint(w->width() - 3, w->height() - 3));
        EXPECT_LT(QColor(shot.pixel(at)).lightness(), 60) << w->metaObject()->className();
    }
    // "none" names the absence of a theme in the messages.
    const QStringList bad = unreadable(texts_in(&dialog), "none");
    EXPECT_TRUE(bad.isEmpty()) << bad.join("\n").toStdString();
}

TEST(DarkAppearance, EveryTextReadsAtFourAndAHalfToOneUnderEveryPreset) {
    TempBase dir;
    dir.write_json("data/config.json", with_platforms(configured_state()));
    App a(dir);
    settle();
    QWidget* window = a.m().window();
    // Every kind of window at once: those the walk meets and the later ones.
    a.m().header_bar()._show_about_dialog();
    a.m().show_skill_selector();
    show_tab_help(window, "SEO + Schema");
    QPointer<ThemeEditor> editor = a.m().themes()._open_theme_editor();
    find_button(a.page(0), "Add Site")->click();
    find_button(a.page(0), "Bulk Add (50+)")->click();
    find_button(a.page(0), "Quick Website Setup")->click();
    ProfilePlatform platform;
    platform.name = "LinkedIn Company";
    platform.supports_login = true;
    platform.supports_posting = true;
    // Built with the window as parent and shown by the loop over the window's dialogs below, as is
    // the limits dialog.
    new CompletionDialog(window, platform, [](const CompletionDialog::Values&) {});
    new CustomLimitsDialog(
        window, {}, [](const CustomLimitsDialog::Entries&) {}, [] {});
    ui::silent_popup(window, "Saved", "Saved the list.", "warning");
    new ui::SilentQuestion(window, "Delete Site?", "Delete the selected site?");
    auto* box = new QMessageBox(QMessageBox::Warning, "Missing Info", "Please enter a username.",
                                QMessageBox::Ok, window);
    // Deleted when it is closed at the end of the test.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Controls that are not text: the pass's progress bar as a pass shows
    // it, and one of each kind, themed as a dialog of the window and, on the
    // dark base alone, as a window of its own.
    a.tab().show_verify_progress(1, 2);
    control_specimens(window);
    // The unparented copy is a top-level window with no owner to take a theme from.
    std::unique_ptr<QDialog> on_dark_base(control_specimens(nullptr));
    on_dark_base->show();
    // Shows every dialog child of the window, including those built above without show().
    for (QWidget* w : window->findChildren<QDialog*>()) w->show();
    const auto shown = [] {
        QStringList names;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) names << top->objectName() + "/" + top->windowTitle();
        }
        return names;
    };
    // The window and thirteen dialogs and notices, the controls on the dark
    // base; then the menu, which any
    // window that takes the focus would close.
    EXPECT_TRUE(wait_until([&] { return shown().size() >= 15; }))
        << shown().join(", ").toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(on_dark_base.get()));
    // The dark-base specimens are measured once, before the loop over presets.
    QStringList faint =
        faint_controls(on_dark_base.get(), on_dark_base->grab().toImage(), "dark base");
    QMenu* menu = a.m().themes().build_theme_menu();
    menu->popup(window->mapToGlobal(QPoint(100, 60)));
    EXPECT_TRUE(wait_until([&] { return menu->isVisible(); }));

    for (const Theme& t : PRESET_THEMES) {
        a.m().themes()._apply_theme_to_ui(t);
        QStringList bad;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            // Only the main window is walked tab by tab. Each page is measured while it is the
            // current one, since texts_in skips pages that are not visible.
            for (int tab = 0; top == window && tab < a.m().tabview()->count(); ++tab) {
                a.m().tabview()->setCurrentIndex(tab);
                bad << unreadable(texts_in(a.page(tab)), t.name);
                // The page's top, then what scrolling shows below it.
                faint << faint_controls(top, top->grab().toImage(), t.name);
                const auto areas = a.page(tab)->findChildren<QScrollArea*>();
                // 1 << 20 exceeds any scroll maximum, so each bar stops at its end and the lower
                // part of the page is grabbed. The bars are reset to the top afterwards.
                for (QScrollArea* area : areas) area->verticalScrollBar()->setValue(1 << 20);
                faint << faint_controls(top, top->grab().toImage(), t.name);
                for (QScrollArea* area : areas) area->verticalScrollBar()->setValue(0);
            }
            // Then the whole top-level. For the window this lists the last tab's texts again.
            bad << unreadable(texts_in(top), t.name);
            // The window was measured per tab above, and the menu is not measured for controls.
            if (top != window && top != menu)
                faint << faint_controls(top, top->grab().toImage(), t.name);
        }
        EXPECT_TRUE(bad.isEmpty()) << bad.size() << " texts\n" << bad.join("\n").toStdString();
    }
    // The window is grabbed twice on each tab under the same theme, so a control visible in both
    // grabs is reported twice. Duplicates are dropped before the count.
    faint.removeDuplicates();
    EXPECT_TRUE(faint.isEmpty()) << faint.size() << " controls below 3:1\n"
                                 << faint.join("\n").toStdString();
    a.tab().show_verify_progress(0, 0);
    menu->close();
    // Closes every other visible top-level, leaving only the main window.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible()) top->close();
    }
}

// ------------------------------------------------------------------ header

TEST(HeaderTheme, FrameTitleAndButtonsFollowTheTheme) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    settle();
    const Theme forest = *preset_theme("Forest");
    a.m().themes()._apply_theme_to_ui(forest);
    HeaderBar& header = a.m().header_bar();
    header.ensurePolished();
    // The header's Window role carries the theme's fg_color, and the test checks that the drawn
    // bar shows it too.
    EXPECT_EQ(header.palette().color(QPalette::Window), QColor(forest.fg_color));
    // The bar as drawn, between the title and the buttons.
    const QImage shot = header.grab().toImage();
    // Row 3 at mid-width lies between the title and the buttons, where only the bar's own fill is
    // drawn.
    EXPECT_EQ(QColor(shot.pixel(header.width() / 2, 3)), QColor(forest.fg_color));
    auto* title = find<QLabel>(&header, "header_title");
    title->ensurePolished();
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(forest.text_color));
    QPushButton* about = a.header_button(QString::fromUtf8("\u2139 About"));
    about->ensurePolished();
    EXPECT_EQ(about->palette().color(QPalette::Button), QColor(forest.button_color));
}

// ----------------------------------------------------------------- buttons

TEST(FlatButtons, APlainButtonIsOneFlatColourUnderTheTheme) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    settle();
    for (const char* name : {"Dark Ocean", "Sunset"}) {
        const Theme t = *preset_theme(name);
        a.m().themes()._apply_theme_to_ui(t);
        QPushButton* b = find_button(a.page(0), "Add Site");
        ASSERT_NE(b, nullptr);
        const QImage shot = b->grab().toImage();
        // A column left of the text, top to bottom inside the rounded corners.
        for (int y = 6; y < shot.height() - 6; ++y) {
            ASSERT_EQ(QColor(shot.pixel(4, y)), QColor(t.button_color)) << name << " y " << y;
        }
        // Under the pointer: the theme's hover colour, flat as well.
        const QImage hover = drawn_under_pointer(b);
        // The hover colour is read at the same column, at mid-height.
        EXPECT_EQ(QColor(hover.pixel(4, hover.height() / 2)), QColor(t.button_hover)) << name;
    }
}

TEST(FlatButtons, PartColoursHoverAsGivenAndTextReadsInBothStates) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    settle();
    // A grey "#555" button darkens to the given "#666", not a computed shade
    // (the skill selector opens after the theme pass, in its own colours).
    a.m().show_skill_selector();
    // The selector opens after a delay; the test waits until it exists and is visible.
    QDialog* selector = nullptr;
    ASSERT_TRUE(wait_until([&] {
        selector = a.m().window()->findChild<QDialog*>("skill_selector");
        return selector && selector->isVisible();
    }));
    // x = 3 at mid-height lies left of the text, so it shows the button's fill.
    const QImage hover = drawn_under_pointer(find<QPushButton>(selector, "Expert"));
    EXPECT_EQ(QColor(hover.pixel(3, hover.height() / 2)), QColor("#666666"));
    selector->close();

    // Every coloured button of the window and of the bulk add dialog, in both states.
    find_button(a.page(0), "Bulk Add (50+)")->click();
    QTest::qWait(100);
    QStringList bad;
    int checked = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QPushButton* b : top->findChildren<QPushButton*>()) {
            // Only buttons the ui kit gave a part colour are checked; for the rest button_colour
            // is empty.
            if (ui::button_colour(b).isEmpty()) continue;
            ++checked;
            b->ensurePolished();
            const QPalette p = b->palette();
            if (contrast_ratio(p.color(QPalette::ButtonText), p.color(QPalette::Button)) < 4.5)
                bad << b->text() + " " + p.color(QPalette::Button).name();
            const auto under = hover_colours(b);
            // A coloured button with no matching ':hover' rule is reported too, as well as one
            // whose hover text reads below 4.5:1.
            if (!under || contrast_ratio(under->first, under->second) < 4.5)
                bad << b->text() + " under the pointer";
        }
    }
    // At least ten coloured buttons must be found, so a search that finds none cannot pass.
    EXPECT_GE(checked, 10);
    EXPECT_TRUE(bad.isEmpty()) << bad.join("\n").toStdString();
    auto* add_all = find_button(a.tab().site_files().bulk_add_dialog,
                                QString::fromUtf8("\u2713 Add All Sites"));
    ASSERT_NE(add_all, nullptr);
    // The Add All button's text is black.
    EXPECT_EQ(add_all->palette().color(QPalette::ButtonText), QColor("#000000"));
    a.tab().site_files().bulk_add_dialog->close();
}

// ----------------------------------------------------------------- captions

TEST(Captions, AmpersandsShowAsWrittenAndAreRead) {
    TempBase dir;
    dir.write_json("data/config.json", with_platforms(configured_state()));
    App a(dir);
    ProfilePlatform platform;
    platform.name = "Forum";
    auto* done = new CompletionDialog(a.m().window(), platform, [](const auto&) {});
    auto* limits = new CustomLimitsDialog(
        a.m().window(), {}, [](const auto&) {}, [] {});
    // The accessible name must equal the caption, '&' included, as it is shown.
    for (auto [root, caption] : {std::pair<QWidget*, const char*>{done, "Confirm & Next"},
                                 {limits, "Apply & Regenerate"}}) {
        QPushButton* b = find_button(root, caption);
        ASSERT_NE(b, nullptr) << caption;
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(acc, nullptr);
        EXPECT_EQ(acc->text(QAccessible::Name), caption);
    }
    done->close();
    limits->close();
}

TEST(VariationSelector, ThreeExclusiveChoicesDriveTheNextRegenerate) {
    TempBase dir;
    dir.write_json("data/config.json", with_platforms(configured_state()));
    // A random source that counts its draws and always returns 7. The test sees whether Regenerate
    // draws at all, whatever the level.
    struct Recording : profile_content::RandomSource {
        quint32 draw() override {
            ++draws;
            return 7;
        }
        int draws = 0;
    };
    auto source = std::make_shared<Recording>();
    // Injected through the app's options before the app starts.
    App a(dir, [&](AppOptions& o) { o.random_source = source; });
    a.m().tabview()->setCurrentIndex(3);
    QWidget* selector = find<QWidget>(profile_page(a), "profile_content_variation");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->accessibleName(), "Variation");
    QList<QPushButton*> choices;
    for (const char* name : {"Low", "Medium", "High"})
        choices << find_named<QPushButton>(selector, name);
    for (QPushButton* c : choices) {
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isCheckable());
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(c);
        // The screen reader's checked state must agree with each button's own.
        EXPECT_EQ(acc->state().checked, c->isChecked()) << c->text().toStdString();
    }
    EXPECT_TRUE(choices[1]->isChecked());  // "Medium" at the start

    // Exclusive, whichever way it is chosen.
    QTest::mouseClick(choices[2], Qt::LeftButton);
    EXPECT_EQ(
        QList<bool>({choices[0]->isChecked(), choices[1]->isChecked(), choices[2]->isChecked()}),
        QList<bool>({false, false, true}));
    QTest::mouseClick(choices[2], Qt::LeftButton);  // clicking the checked one keeps it
    EXPECT_TRUE(choices[2]->isChecked());
    // "High" draws from the source, "Medium" and "Low" do not.
    source->draws = 0;
    QTest::mouseClick(find_button(profile_page(a), "Regenerate"), Qt::LeftButton);
    EXPECT_EQ(source->draws, 1);

    // The keyboard: Tab reaches each choice, the arrows move the check.
    QWidget* window = a.m().window();
    // Keys move the focus only in an active window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    choices[0]->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), choices[0]);
    // Tab moves from Low to Medium, so each choice is a tab stop of its own.
    QTest::keyClick(choices[0], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), choices[1])
        << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->objectName().toStdString();
    // Left from Medium moves both the focus and the check to Low, and High is unchecked.
    QTest::keyClick(choices[1], Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), choices[0]);
    EXPECT_TRUE(choices[0]->isChecked());
    EXPECT_FALSE(choices[2]->isChecked());
    source->draws = 0;
    QTest::mouseClick(find_button(profile_page(a), "Regenerate"), Qt::LeftButton);
    EXPECT_EQ(source->draws, 0);

    // The level is not saved: the next start is at "Medium" again.
    a.m().on_close();
    a.app.reset();
    App b(dir);
    auto* medium = find_named<QPushButton>(profile_page(b), "Medium");
    ASSERT_NE(medium, nullptr);
    EXPECT_TRUE(medium->isChecked());
}

// ------------------------------------------------------------- skill level

TEST(SkillSelector, TheCurrentLevelIsCheckedForScreenReaders) {
    TempBase dir;
    Json c = configured_state();
    // Stores Intermediate as the saved skill level, so that is the level the selector marks.
    c["app_settings"] = Json{{"skill_level", "Intermediate"}};
    dir.write_json("data/config.json", c);
    App a(dir);
    a.m().show_skill_selector();
    QDialog* selector = nullptr;
    ASSERT_TRUE(wait_until([&] {
        selector = a.m().window()->findChild<QDialog*>("skill_selector");
        return selector && selector->isVisible();
    }));
    for (const char* name : {"Beginner", "Intermediate", "Expert"}) {
        auto* b = find<QPushButton>(selector, name);
        ASSERT_NE(b, nullptr);
        const bool current = QString(name) == "Intermediate";
        // The current level carries a check mark in its text. The accessible name stays the plain
        // level name.
        EXPECT_EQ(b->text(), current ? QString::fromUtf8("\u2713 Intermediate") : QString(name));
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(b);
        EXPECT_EQ(acc->text(QAccessible::Name), name);
        EXPECT_TRUE(acc->state().checkable) << name;
        EXPECT_EQ(bool(acc->state().checked), current) << name;
    }
    // A click on the current level keeps it checked and chooses it again.
    QTest::mouseClick(find<QPushButton>(selector, "Intermediate"), Qt::LeftButton);
    EXPECT_EQ(a.m().skill_level(), SkillLevel::INTERMEDIATE);
}

// ----------------------------------------------------------------- windows

TEST(Placement, DialogsAreCentredOnTheirOwnerAndKeptOnScreen) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize frame(0, 30);
    struct Case {
        const char* what;
        QRect owner;
        QSize size;
        QRect expected;
    };
    // The frame adds 30 to the height. For the first case, the owner's centre is (580, 515), so x
    // = 580 - 250 = 330 and y = 515 - (300 + 30) / 2 = 350. For the owner near the right edge, x =
    // 1480 - 350 would overrun the screen and is clamped to 1280 - 700 = 580.
    const std::vector<Case> cases{
        {"centred over the window", {100, 50, 960, 930}, {500, 300}, {{330, 350}, QSize(500, 300)}},
        {"theme editor on 1280 x 1024", {0, 0, 960, 930}, {1400, 900}, {{0, 0}, QSize(1280, 900)}},
        {"taller than the screen", {0, 0, 960, 930}, {800, 1100}, {{80, 0}, QSize(800, 994)}},
        {"owner near the right edge",
         {1000, 0, 960, 930},
         {700, 600},
         {{580, 150}, QSize(700, 600)}},
        {"no owner: the screen's centre", {}, {420, 300}, {{430, 347}, QSize(420, 300)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::fitted_geometry(c.owner, c.size, screen, frame), c.expected) << c.what;
    }
}

TEST(Placement, RealDialogsOpenOverTheWindowAndFitTheScreen) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    QWidget* window = a.m().window();
    // Moves the window off the origin before the dialog is centred on it.
    window->move(40, 20);
    QTest::qWait(20);
    QDialog* about = a.m().header_bar()._show_about_dialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    // The about dialog's frame is centred on the window's frame.
    EXPECT_EQ(about->frameGeometry().center(), window->frameGeometry().center());
    about->close();

    // Larger than any screen: capped, on screen, its button still inside.
    const QRect available = window->screen()->availableGeometry();
    QPointer<ThemeEditor> editor = a.m().themes()._open_theme_editor();
    editor->resize(available.width() + 300, available.height() + 300);
    editor->hide();
    editor->setProperty("placed_over_owner", QVariant());
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    // The editor, frame included, must fit the screen's available area.
    EXPECT_TRUE(available.contains(editor->frameGeometry())) << editor->frameGeometry().width();
    QPushButton* close = find_button(editor, QString::fromUtf8("\u2715 Close"));
    auto* scroll = find<QScrollArea>(editor, "theme_editor_controls");
    // Scrolls the editor's controls to the Close button, which must then lie within the editor.
    scroll->ensureWidgetVisible(close);
    EXPECT_TRUE(
        editor->rect().contains(QRect(close->mapTo(editor.data(), QPoint(0, 0)), close->size())));
    editor->close();
}

TEST(ProfileTabFit, ActionsAndStatisticsAreInViewAtTheDefaultSize) {
    TempBase dir;
    dir.write_json("data/config.json", with_platforms(configured_state()));
    App a(dir);
    QWidget* window = a.m().window();
    // 960 by 900 is the window's size at start.
    EXPECT_EQ(window->size(), QSize(960, 900));
    a.m().tabview()->setCurrentIndex(3);
    QTest::qWait(50);
    QWidget* page = profile_page(a);
    for (const char* label : {"Open URL", "AutoFill", "Open Created"}) {
        QPushButton* b = find_button(page, label);
        ASSERT_NE(b, nullptr);
        const QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
        EXPECT_TRUE(window->rect().contains(r)) << label;
        EXPECT_TRUE(b->isVisible()) << label;
    }
    auto* stats = find<QLabel>(page, "profile_stats");
    const QRect s(stats->mapTo(window, QPoint(0, 0)), stats->size());
    EXPECT_TRUE(window->rect().contains(s));
    // The statistics label has at least its preferred height, so none of its lines are cut.
    EXPECT_GE(stats->height(), stats->sizeHint().height());
    // The window at its smallest keeps them in view too.
    window->resize(960, window->minimumHeight());
    QTest::qWait(50);
    // Only a 130 by 30 box at the AutoFill button's position is checked at the smallest height.
    const QRect r(find_button(page, "AutoFill")->mapTo(window, QPoint(0, 0)), QSize(130, 30));
    EXPECT_TRUE(window->rect().contains(r));
}

TEST(WizardFocus, EachStepFocusesItsFirstField) {
    TempBase dir;
    App a(dir);  // a first run
    OnboardingWizard* w = nullptr;
    ASSERT_TRUE(wait_until([&] {
        w = open_dialog<OnboardingWizard>(a.m().window());
        return w && w->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const QRect mid = a.m().window()->frameGeometry();
    // The wizard is centred over the main window.
    EXPECT_EQ(w->frameGeometry().center(), mid.center());
    // Waits for the focus at each step, since it moves to the step's first field only after the
    // step changes.
    for (const char* first : {"site_name", "username", "primary_keyword"}) {
        ASSERT_TRUE(wait_until([&] {
            return QApplication::focusWidget() &&
                   QApplication::focusWidget()->objectName() == first;
        })) << first;
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // Gives an empty first field a value before moving on.
        if (field->text().isEmpty()) QTest::keyClicks(field, "x");
        // The account step also gets an email and a password.
        if (QString(first) == "username") {
            find<QLineEdit>(w, "email")->setText("a@b.test");
            find<QLineEdit>(w, "password")->setText("pw");
        }
        // The last step is not left with Next.
        if (QString(first) != "primary_keyword") QTest::mouseClick(w->next_button, Qt::LeftButton);
    }
    w->close();
}

TEST(Announced, NotificationsAndPromptsCarryTitleAndRole) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    QWidget* window = a.m().window();
    struct Case {
        // A QPointer reads as null once its widget is deleted, so the wait fails instead of
        // touching a deleted widget.
        QPointer<QWidget> w;
        const char* title;
        QAccessible::Role role;
    };
    // The popup must announce itself as an alert message, and both prompts as dialogs. Each must
    // carry its title as its accessible name.
    const std::vector<Case> cases{
        {ui::silent_popup(window, "Saved", "The list was saved."), "Saved",
         QAccessible::AlertMessage},
        {ui::pause_prompt(window, "Complete the Signup", "Finish in the browser.", [] {}),
         "Complete the Signup", QAccessible::Dialog},
        {new ui::SilentQuestion(window, "Delete Site?", "Delete it?"), "Delete Site?",
         QAccessible::Dialog},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(wait_until([&] { return c.w && c.w->isVisible(); })) << c.title;
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(c.w);
        ASSERT_NE(acc, nullptr);
        EXPECT_EQ(acc->text(QAccessible::Name), c.title);
        EXPECT_EQ(acc->role(), c.role) << c.title;
        c.w->close();
    }
}

TEST(Announced, TheThemeMenuIsNamedAndChecksTheActiveTheme) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    settle();
    // Applies Sunset, so it is the theme the menu must check.
    a.m().themes().quick_apply(*preset_theme("Sunset"));
    QMenu* menu = a.m().themes().build_theme_menu();
    menu->popup(a.m().window()->mapToGlobal(QPoint(50, 50)));
    ASSERT_TRUE(wait_until([&] { return menu->isVisible(); }));
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->role(), QAccessible::PopupMenu);
    EXPECT_EQ(acc->text(QAccessible::Name), "Theme");
    QStringList checked;
    // Collects the names of the checked items. Exactly one is expected: Sunset, with the two
    // leading spaces of the item's text.
    for (int i = 0; i < acc->childCount(); ++i) {
        QAccessibleInterface* item = acc->child(i);
        if (item->state().checked) checked << item->text(QAccessible::Name);
    }
    EXPECT_EQ(checked, QStringList{"  Sunset"});
    menu->close();
}

TEST(FileChoosers, StartInTheHomeFolderThenTheLastFolderUsed) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    const QString home = QDir::homePath();
    // Before any chooser has been used, the start folder is the home folder.
    EXPECT_EQ(a.m().messages().start_folder(), home);
    // The next save chooser returns this file.
    a.dialogs->file_names = {dir.base() + "/saved/b.zip"};
    // The folder is created so the backup can be written there.
    QDir().mkpath(dir.base() + "/saved");
    a.header_button(QString::fromUtf8("\U0001F4BE Backup"))->click();
    ASSERT_EQ(a.dialogs->of("save").size(), 1u);
    // The save chooser is offered a default file name in the home folder.
    EXPECT_EQ(a.dialogs->of("save")[0].message, home + "/quorvik_backup_2026-12-16.zip");
    // The restore chooser opens where the backup went.
    a.dialogs->shown.clear();
    a.header_button(QString::fromUtf8("\U0001F4C2 Restore"))->click();
    ASSERT_EQ(a.dialogs->of("open").size(), 1u);
    // After the save, the start folder is the folder the backup went to.
    EXPECT_EQ(a.m().messages().start_folder(), dir.base() + "/saved");
}

TEST(BackupOverwrite, ANameWithoutZipNextToAnExistingZipAsksFirst) {
    TempBase dir;
    dir.write_json("data/config.json", configured_state());
    App a(dir);
    const QString existing = dir.base() + "/exist.zip";
    dir.write("exist.zip", "keep me");
    QPushButton* backup = a.header_button(QString::fromUtf8("\U0001F4BE Backup"));

    // "No": nothing is written.
    a.dialogs->file_names = {dir.base() + "/exist"};
    // The queued answer to the replace question is No.
    a.dialogs->questions = {false};
    backup->click();
    ASSERT_EQ(a.dialogs->of("question:warning").size(), 1u);
    EXPECT_EQ(a.dialogs->of("question:warning")[0].title, "Replace Backup");
    EXPECT_TRUE(a.dialogs->of("question:warning")[0].message.contains(existing));
    EXPECT_EQ(dir.read("exist.zip"), "keep me");
    EXPECT_TRUE(a.dialogs->of("box:0").empty());  // no "Backup Saved"

    // "Yes": replaced.
    a.dialogs->shown.clear();
    a.dialogs->file_names = {dir.base() + "/exist"};
    // This time the queued answer is Yes.
    a.dialogs->questions = {true};
    backup->click();
    EXPECT_NE(dir.read("exist.zip"), "keep me");
    ASSERT_EQ(a.dialogs->of("box:0").size(), 1u);
    EXPECT_EQ(a.dialogs->of("box:0")[0].title, "Backup Saved");

    // A new name, or one typed with ".zip" (the chooser asked), asks nothing.
    a.dialogs->shown.clear();
    a.dialogs->file_names = {dir.base() + "/fresh"};
    backup->click();
    EXPECT_TRUE(a.dialogs->of("question:warning").empty());
    EXPECT_TRUE(dir.exists("fresh.zip"));
    // A name typed with .zip is not asked about again.
    a.dialogs->file_names = {existing};
    backup->click();
    EXPECT_TRUE(a.dialogs->of("question:warning").empty());
}

// ------------------------------------------------------------- screenshots

// Pictures of every tab under every preset and of every dialog, for a person
// to look at; tools/screenshots.sh runs this on a virtual display.
TEST(Screenshots, EveryTabPresetAndDialog) {
    const QString out = qEnvironmentVariable("QUORVIK_SHOT_DIR");
    // Skipped unless an output folder is set.
    if (out.isEmpty()) GTEST_SKIP() << "QUORVIK_SHOT_DIR is not set";
    QDir().mkpath(out);
    const auto shoot = [&](QWidget* w, const QString& name) {
        // Waits 250 ms before each grab, so pending repaints run first.
        QTest::qWait(250);
        EXPECT_TRUE(w->grab().save(out + "/" + name + ".png")) << name.toStdString();
    };
    // Finds a visible top-level by object name, waiting for it to open. The result is nullptr if
    // it never does; with several matches, the last one in the list wins.
    const auto opened = [](const char* name) -> QWidget* {
        QWidget* found = nullptr;
        wait_until([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->objectName() == name) found = top;
            }
            return found != nullptr;
        });
        return found;
    };
    {
        // A separate empty base, so this app starts on a first run and opens the wizard.
        TempBase first;
        App a(first);  // a first run: the wizard
        auto* w = static_cast<OnboardingWizard*>(opened("onboarding_wizard"));
        ASSERT_NE(w, nullptr);
        for (int step = 1; step <= 3; ++step) {
            shoot(w, QString("dialog_wizard_step%1").arg(step));
            // Empty fields are filled with 'sample' before Next.
            for (QLineEdit* e : w->findChildren<QLineEdit*>())
                if (e->text().isEmpty()) e->setText("sample");
            if (step < 3) QTest::mouseClick(w->next_button, Qt::LeftButton);
        }
        w->close();
    }
    TempBase dir;
    dir.write_json("data/config.json", with_platforms(configured_state()));
    App a(dir);
    settle();
    QWidget* window = a.m().window();
    QTabWidget* tabs = a.m().tabview();
    for (const Theme& t : PRESET_THEMES) {
        a.m().themes()._apply_theme_to_ui(t);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // File names such as Dark_Ocean_tab1: spaces become underscores and tabs are counted
            // from 1.
            shoot(window, QString("%1_tab%2").arg(QString(t.name).replace(' ', '_')).arg(i + 1));
        }
    }
    a.m().themes()._apply_theme_to_ui(*preset_theme("Dark Ocean"));
    tabs->setCurrentIndex(0);
    QMenu* menu = a.m().themes().build_theme_menu();
    menu->popup(window->mapToGlobal(QPoint(500, 50)));
    shoot(menu, "menu_theme");
    menu->close();

    // Shoots the dialog, closes it and pauses 50 ms before the next one opens.
    const auto each = [&](QWidget* d, const QString& name) {
        ASSERT_NE(d, nullptr) << name.toStdString();
        shoot(d, "dialog_" + name);
        d->close();
        QTest::qWait(50);
    };
    each(a.m().header_bar()._show_about_dialog(), "about");
    a.m().show_skill_selector();
    each(opened("skill_selector"), "skill_selector");
    each(show_tab_help(window, "Profile Creation"), "help");
    each(a.m().themes()._open_theme_editor(), "theme_editor");
    find_button(a.page(0), "Add Site")->click();
    each(opened("site_dialog"), "site");
    find_button(a.page(0), "Bulk Add (50+)")->click();
    each(opened("bulk_add_dialog"), "bulk_add");
    find_button(a.page(0), "Quick Website Setup")->click();
    QWidget* setup = opened("brand_setup_dialog");
    ASSERT_NE(setup, nullptr);
    shoot(setup, "dialog_website_setup");
    // Scrolled down to the business address.
    setup->findChild<QScrollArea*>()->ensureWidgetVisible(setup->findChild<QWidget*>("country"), 0,
                                                          20);
    each(setup, "website_setup_address");
    ProfilePlatform platform;
    platform.name = "LinkedIn Company";
    platform.supports_login = true;
    platform.supports_posting = true;
    // Constructed and shown directly before it is shot.
    auto* done = new CompletionDialog(window, platform, [](const CompletionDialog::Values&) {});
    done->show();
    each(done, "completion");
    a.m().tabview()->setCurrentIndex(3);
    find_button(profile_page(a), "Custom Limits")->click();
    each(opened("custom_limits_dialog"), "custom_limits");
    each(ui::silent_popup(window, "Sites Imported", "Imported 12 sites.\nThree were skipped."),
         "notification");
    each(new ui::SilentQuestion(window, "Delete Site?", "Delete 'Dir One' from the queue?"),
         "question");
}
