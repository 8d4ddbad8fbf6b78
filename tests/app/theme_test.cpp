// Themes in the running window: the header's menu, quick apply, start-up,
// the editor over the window, readable text and a look at every preset.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include "app/shell/header_bar.h"
#include "app_harness.h"
#include "appearance/theme_controller.h"
#include "appearance/theme_editor.h"
#include "ui/ui_kit.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Passed to a.header_button to locate the theme button in the header by its label.
const QString THEME_BUTTON = QString::fromUtf8("\U0001F3A8 Theme \u25be");

// Polishing first applies any pending style sheet, so the palette read back reflects what the last
// theme pass set rather than an older value.
QColor colour(QWidget* w, QPalette::ColorRole role) {
    w->ensurePolished();
    return w->palette().color(role);
}

// Waits past the start-up recolouring.
void settle() {
    wait_for_start_up_theme();
    // The extra 100 ms lets events queued by the theme pass run before any palette is read.
    QTest::qWait(100);
}

// Builds a fresh menu on each call and flattens it to action texts, with separators as "--", so a
// test can compare the whole layout as one list. The test deletes the menu itself after reading
// it.
QStringList menu_texts(App& a) {
    QMenu* menu = a.m().themes().build_theme_menu();
    QStringList out;
    for (QAction* act : menu->actions()) out << (act->isSeparator() ? "--" : act->text());
    delete menu;
    return out;
}

// Matches the text exactly, including the leading spaces the menu gives its entries; returns
// nullptr when no entry matches.
QAction* menu_action(QMenu* menu, const QString& text) {
    for (QAction* act : menu->actions()) {
        if (act->text() == text) return act;
    }
    return nullptr;
}

// Returns the first visible child whose type is exactly T. Comparing metaObject pointers excludes
// subclasses, which qobject_cast would accept, so specialised widgets with their own colours are
// passed over.
template <class T>
T* first_exact(QWidget* root) {
    for (T* w : root->findChildren<T*>()) {
        if (w->metaObject() == &T::staticMetaObject && w->isVisible()) return w;
    }
    return nullptr;
}

}  // namespace

// With an empty base folder the controller starts on Dark Ocean, the menu holds only the six
// presets and the editor entry, and opening the menu writes no theme file.
TEST(Themes, NoThemeFileMeansDarkOceanAndOnlyPresetsInTheMenu) {
    TempBase dir;
    App a(dir);
    settle();
    EXPECT_EQ(a.m().themes().current_theme.name, "Dark Ocean");
    EXPECT_EQ(menu_texts(a), (QStringList{QString::fromUtf8("\u2500\u2500 Presets \u2500\u2500"),
                                          "  Dark Ocean", "  Midnight", "  Midnight Black",
                                          "  Forest", "  Sunset", "  High Contrast", "--",
                                          QString::fromUtf8("  \u2699 Open Theme Editor\u2026")}));
    QPushButton* button = a.header_button(THEME_BUTTON);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    auto* menu = a.m().window()->findChild<QMenu*>("theme_menu");
    ASSERT_NE(menu, nullptr);
    // The menu drops down from the button's bottom-left corner: its global position equals the
    // button's (0, height) point mapped to the screen.
    EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
    menu->close();
    EXPECT_FALSE(dir.exists("app_themes.json"));
}

TEST(Themes, DarkOceanColoursTheWindow) {
    TempBase dir;
    App a(dir);
    settle();
    QWidget* page = a.m().tabview()->widget(0);
    EXPECT_EQ(colour(a.m().window(), QPalette::Window), QColor("#0D1B2A"));
    EXPECT_EQ(colour(page, QPalette::Window), QColor("#1B263B"));
    // A plain frame, as later panels add them; the pass meets it too.
    auto* frame = new QFrame(page);
    frame->show();
    // Running the pass again after adding the frame shows that it also reaches widgets created
    // after start-up.
    a.m().themes()._apply_theme_to_ui(*preset_theme("Dark Ocean"));
    EXPECT_EQ(colour(frame, QPalette::Window), QColor("#1B263B"));
    QLineEdit* entry = first_exact<QLineEdit>(page);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(colour(entry, QPalette::Base), QColor("#182A3D"));
    EXPECT_EQ(colour(entry, QPalette::Text), QColor("#FFFFFF"));
    EXPECT_TRUE(entry->styleSheet().contains("border: 1px solid #2E9BDE"));
    QLabel* label = first_exact<QLabel>(page);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(colour(label, QPalette::WindowText), QColor("#FFFFFF"));
    QPushButton* button = nullptr;
    // Takes a page button tagged with the accent colour through ui::button_colour; if several
    // carry that tag, the last one found is used.
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (ui::button_colour(b) == "#2E9BDE") button = b;
    }
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(colour(button, QPalette::Button), QColor("#2E9BDE"));
    // The hover shade is written into the button's own style sheet, not taken from the palette.
    EXPECT_TRUE(button->styleSheet().contains(":hover { background: #1a6fa0"));
}

// A button tagged with the success colour keeps it under Dark Ocean, and Midnight repaints it with
// Midnight's colour.
TEST(Themes, SuccessColouredButtonKeepsItsColourOnlyUnderItsTheme) {
    TempBase dir;
    App a(dir);
    settle();
    auto* done = new QPushButton("Done", a.m().tabview()->widget(0));
    ui::set_button_colour(done, "#06D6A0");
    done->show();
    a.m().themes()._apply_theme_to_ui(*preset_theme("Dark Ocean"));
    EXPECT_EQ(colour(done, QPalette::Button), QColor("#06D6A0"));
    a.m().themes()._apply_theme_to_ui(*preset_theme("Midnight"));
    EXPECT_EQ(colour(done, QPalette::Button), QColor("#6366F1"));
}

// Two App instances share one base folder: the first applies Forest from the menu, and the second
// must start in Forest from the saved file.
TEST(Themes, QuickApplyIsSavedAndUsedAtTheNextStart) {
    TempBase dir;
    {
        App a(dir);
        settle();
        QMenu* menu = a.m().themes().build_theme_menu();
        // trigger() fires the action's handler just as a pick in the open menu would, without
        // showing the popup.
        menu_action(menu, "  Forest")->trigger();
        delete menu;
        EXPECT_EQ(colour(a.m().window(), QPalette::Window), QColor("#0F2818"));
        EXPECT_TRUE(a.dialogs->shown.empty());  // no notification
        const Json j = dir.read_json("app_themes.json");
        // Exactly two keys: the applied preset's full dictionary and "_active" naming it.
        ASSERT_EQ(j.size(), 2u);
        EXPECT_EQ(j["Forest"], preset_theme("Forest")->to_dict());
        EXPECT_EQ(j["_active"], "Forest");
        // on_close runs before the first App is destroyed, so the second App starts from whatever
        // the first left behind on close.
        a.m().on_close();
    }
    App b(dir);
    settle();
    EXPECT_EQ(b.m().themes().current_theme.name, "Forest");
    // Forest's page colour differs from its window colour, so checking the page shows the whole
    // theme came back, not only the window.
    EXPECT_EQ(colour(b.m().tabview()->widget(0), QPalette::Window), QColor("#1A3D2A"));
    // A preset stored by quick apply is not listed as a saved theme, even though it is in the
    // file.
    EXPECT_FALSE(menu_texts(b).join("|").contains("Saved Themes"));
}

TEST(Themes, SavedThemesAreListedAndBrokenOnesLeftOut) {
    TempBase dir;
    Json mine = preset_theme("Sunset")->to_dict();
    mine["name"] = "Mine";
    Json broken = mine;
    // Removing this one field is enough for the loader to reject the entry.
    broken.erase("scroll_color");
    dir.write_json("app_themes.json", Json{{"Mine", mine},
                                           {"Broken", broken},
                                           {"Forest", preset_theme("Midnight")->to_dict()},
                                           {"_active", "Broken"}});
    App a(dir);
    // Because _active names the rejected entry, start-up falls back to Dark Ocean.
    EXPECT_EQ(a.m().themes().current_theme.name, "Dark Ocean");
    const QStringList texts = menu_texts(a);
    // Index 7 follows the heading and the six presets. The saved section lists only Mine before
    // its closing separator, so both Broken and the "Forest" key holding Midnight's data are left
    // out.
    EXPECT_EQ(texts.mid(7, 4), (QStringList{"--",
                                            QString::fromUtf8("\u2500\u2500 Saved Themes "
                                                              "\u2500\u2500"),
                                            QString::fromUtf8("  \u2605 Mine"), "--"}));
}

TEST(Themes, EditorRecoloursTheWindowLiveAndWritesOnlyWhenSaved) {
    TempBase dir;
    App a(dir);
    settle();
    QPointer<ThemeEditor> editor = a.m().themes()._open_theme_editor();
    ASSERT_FALSE(editor.isNull());
    QLineEdit* bg = find_named<QLineEdit>(editor, "Main Background");
    bg->clear();
    QTest::keyClicks(bg, "#12ab3");
    // Five hex digits are incomplete, so the window keeps Dark Ocean's background.
    EXPECT_EQ(colour(a.m().window(), QPalette::Window), QColor("#0D1B2A"));
    QTest::keyClicks(bg, "4");
    // The sixth digit completes #12ab34, which reaches the window and current_theme at once.
    EXPECT_EQ(colour(a.m().window(), QPalette::Window), QColor("#12ab34"));
    EXPECT_EQ(a.m().themes().current_theme.bg_color, "#12ab34");
    // The editor's own window is recoloured, its preview is not.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* card = find<QFrame>(editor, "theme_preview")->findChild<QFrame*>("preview_card");
    EXPECT_FALSE(card->styleSheet().contains("/*theme*/"));
    editor->close();
    EXPECT_FALSE(dir.exists("app_themes.json"));

    // A new editor opens on the current theme, which still carries #12ab34, so saving it stores
    // that colour.
    editor = a.m().themes()._open_theme_editor();
    // Saving opens a naming window. The theme is written only when that window's button is
    // clicked.
    editor->_save_and_apply_theme();
    auto* window = editor->findChild<QDialog*>("save_theme_window");
    ASSERT_NE(window, nullptr);
    window->findChild<QLineEdit*>()->setText("My Theme");
    // The first push button found in the naming window is taken as its confirm button.
    QTest::mouseClick(window->findChild<QPushButton*>(), Qt::LeftButton);
    const Json j = dir.read_json("app_themes.json");
    EXPECT_EQ(j["_active"], "My Theme");
    EXPECT_EQ(j["My Theme"]["bg_color"], "#12ab34");
    EXPECT_EQ(a.dialogs->shown.back().title, QString::fromUtf8("\u2713 Theme Saved"));
    EXPECT_EQ(a.dialogs->shown.back().message, "Theme 'My Theme' applied and saved!");
    editor->close();
}

// Records whether the main window was on screen when each notice came.
struct WindowWatchingDialogs : RecordingDialogs {
    // One entry per notify call: true when the parent's top-level window was visible at that
    // moment, false for a null parent.
    std::vector<bool> window_visible;
    void notify(QWidget* parent, const QString& title, const QString& message,
                const QString& kind) override {
        window_visible.push_back(parent && parent->window()->isVisible());
        RecordingDialogs::notify(parent, title, message, kind);
    }
};

// A truncated JSON file is renamed aside, start-up continues on Dark Ocean, and the warning is
// sent only once the window is shown.
TEST(Themes, DamagedThemeFileIsSetAsideAndNotedOnceTheWindowIsUp) {
    TempBase dir;
    dir.write("app_themes.json", "{\"Mine\": ");
    auto dialogs = std::make_shared<WindowWatchingDialogs>();
    // The options hook swaps in the watching dialogs so the timing of each notice can be recorded.
    App a(dir, [&](AppOptions& o) { o.dialogs = dialogs; });
    EXPECT_EQ(a.m().themes().current_theme.name, "Dark Ocean");
    // The suffix of the damaged copy is not fixed, so the copy is found by pattern, and exactly
    // one must exist.
    const QStringList kept = QDir(dir.base()).entryList({"app_themes.json.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(dir.read(kept[0]), "{\"Mine\": ");
    EXPECT_FALSE(dir.exists("app_themes.json"));
    // Nothing blocks the start: no box, and the notice waits for the window.
    ASSERT_TRUE(wait_until([&] { return !dialogs->shown.empty(); }));
    settle();
    // After settling there is still only one notice, so the damage is reported once.
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].what, "notify:warning");
    EXPECT_EQ(dialogs->shown[0].title, "Theme File Damaged");
    EXPECT_TRUE(dialogs->shown[0].message.contains(kept[0]))
        << dialogs->shown[0].message.toStdString();
    EXPECT_EQ(dialogs->window_visible, std::vector<bool>{true});

    // Damaged again while the window is up: noted at once.
    dir.write("app_themes.json", "[1");
    // Reading the current theme makes the manager load the rewritten file. The window is already
    // visible, so the warning arrives during this call with no wait.
    EXPECT_EQ(a.m().themes().manager.get_current_theme().name, "Dark Ocean");
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].what, "notify:warning");
    EXPECT_EQ(dialogs->shown[1].title, "Theme File Damaged");
}

TEST(Themes, TextIsReadableUnderEveryPreset) {
    TempBase dir;
    App a(dir);
    settle();
    // For every preset, each page is walked, and its labels, entries and plain buttons must reach
    // a contrast of 4.5:1.
    for (const Theme& t : PRESET_THEMES) {
        a.m().themes()._apply_theme_to_ui(t);
        for (int tab = 0; tab < a.m().tabview()->count(); ++tab) {
            QWidget* page = a.m().tabview()->widget(tab);
            const QColor panel = colour(page, QPalette::Window);
            // Pages take the theme's fg_color as their background, so labels are measured against
            // it.
            EXPECT_EQ(panel, QColor(t.fg_color));
            for (QLabel* l : page->findChildren<QLabel*>()) {
                // Only plain QLabels with text are measured; subclasses and empty labels are
                // skipped.
                if (l->metaObject() != &QLabel::staticMetaObject || l->text().isEmpty()) continue;
                if (l->styleSheet().contains("background")) continue;  // its own badge colours
                EXPECT_GE(contrast_ratio(colour(l, QPalette::WindowText), panel), 4.5)
                    << t.name.toStdString() << ": " << l->text().toStdString();
            }
            for (QLineEdit* e : page->findChildren<QLineEdit*>()) {
                EXPECT_GE(contrast_ratio(colour(e, QPalette::Text), colour(e, QPalette::Base)), 4.5)
                    << t.name.toStdString();
            }
            for (QPushButton* b : page->findChildren<QPushButton*>()) {
                // Only plain QPushButtons are measured; subclasses are skipped.
                if (b->metaObject() != &QPushButton::staticMetaObject) continue;
                EXPECT_GE(
                    contrast_ratio(colour(b, QPalette::ButtonText), colour(b, QPalette::Button)),
                    4.5)
                    << t.name.toStdString() << ": " << b->text().toStdString();
            }
        }
    }
}

// A picture of each preset on the first tab, for a look by eye; written only
// when THEME_SHOT_DIR names a folder.
TEST(Themes, ScreenshotsOfEveryPreset) {
    const QString out = qEnvironmentVariable("THEME_SHOT_DIR");
    // Without the variable the test is skipped; with it, one image per preset goes into that
    // folder.
    if (out.isEmpty()) GTEST_SKIP() << "THEME_SHOT_DIR not set";
    TempBase dir;
    App a(dir);
    settle();
    for (const Theme& t : PRESET_THEMES) {
        a.m().themes()._apply_theme_to_ui(t);
        QTest::qWait(100);
        // Spaces in the preset name become underscores, so Dark Ocean is saved as Dark_Ocean.png.
        const QString file = out + "/" + QString(t.name).replace(' ', '_') + ".png";
        EXPECT_TRUE(a.m().window()->grab().save(file)) << file.toStdString();
    }
}
