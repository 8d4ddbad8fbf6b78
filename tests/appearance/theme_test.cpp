// Themes, the theme file and the editor, on real widgets and real files.
#include "appearance/theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "appearance/theme_editor.h"
#include "appearance/theme_painter.h"
#include "support/recording_dialogs.h"
#include "support/widget_finders.h"
#include "ui/ui_kit.h"
#include "ui/window_placement.h"

using namespace quorvik;
using quorvik::test::find;
using quorvik::test::find_button;
using quorvik::test::find_named;
using quorvik::test::RecordingDialogs;

namespace {

// Each instance owns a fresh temporary folder and its own recording dialogs, so no case sees
// another's theme file or dialogs.
struct Files {
    QTemporaryDir dir;
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    QString path() const { return dir.filePath("app_themes.json"); }
    // The last argument is a fixed clock, so the suffix a damaged file is renamed with is the same
    // on every run (see the kept path in the damaged-file test).
    ThemeManager manager() {
        return ThemeManager(path(), dialogs, {},
                            [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); });
    }
    // An ASSERT inside a void helper ends only this helper; the calling test goes on with an
    // unwritten file.
    void write(const QByteArray& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing or unopenable file reads as an empty byte array instead of failing.
    QByteArray read() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    Json json() const { return parse_json_bounded(read().toStdString()); }
};

// Dereferences the lookup unchecked, so callers pass only names present in PRESET_THEMES.
Theme preset(const char* name) {
    return *preset_theme(name);
}

}  // namespace

// to_dict must emit all nineteen keys in one fixed order, and from_dict must rebuild an equal
// Theme from that map.
TEST(Theme, MapHasNineteenKeysInOrderAndConvertsBackStrictly) {
    const Theme t = preset("Dark Ocean");
    const Json d = t.to_dict();
    std::vector<std::string> keys;
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "name", "bg_color", "fg_color", "accent_color", "accent_hover", "text_color",
                  "secondary_text", "button_color", "button_hover", "border_color", "success_color",
                  "warning_color", "error_color", "tab_fg_color", "scroll_color", "entry_color",
                  "font_size_base", "font_size_title", "font_size_label"}));
    EXPECT_EQ(d["accent_hover"], "#1a6fa0");  // kept as written
    EXPECT_EQ(Theme::from_dict(d), t);

    struct Case {
        const char* what;
        std::function<void(Json&)> change;
    };
    // Each change breaks exactly one rule, so each case shows that rule alone is enough for
    // from_dict to throw invalid_argument.
    const std::vector<Case> broken{
        {"missing scroll_color", [](Json& j) { j.erase("scroll_color"); }},
        {"unknown key", [](Json& j) { j["shadow"] = "#000000"; }},
        {"key swapped", [](Json& j) { j.erase("name"), j["title"] = "x"; }},
        {"colour not text", [](Json& j) { j["bg_color"] = 5; }},
        {"colour too short", [](Json& j) { j["bg_color"] = "#12345"; }},
        {"font size text", [](Json& j) { j["font_size_base"] = "11"; }},
        {"not a map", [](Json& j) { j = Json::array(); }},
    };
    for (const Case& c : broken) {
        // A fresh copy per case, so one mutation never leaks into the next.
        Json j = d;
        c.change(j);
        EXPECT_THROW(Theme::from_dict(j), std::invalid_argument) << c.what;
    }
}

TEST(Theme, PresetsInMenuOrderWithTheirOwnNames) {
    QStringList names;
    for (const Theme& t : PRESET_THEMES) {
        names << t.name;
        // Each THEME_COLOUR_FIELDS entry carries a pointer to a member, so t.*f.member reads that
        // colour field from this preset.
        for (const auto& f : THEME_COLOUR_FIELDS) EXPECT_TRUE(is_theme_colour(t.*f.member));
    }
    EXPECT_EQ(names, (QStringList{"Dark Ocean", "Midnight", "Midnight Black", "Forest", "Sunset",
                                  "High Contrast"}));
    const Theme hc = preset("High Contrast");
    EXPECT_EQ(hc.button_color, "#FFFF00");
    EXPECT_EQ(hc.font_size_base, 12);
    EXPECT_EQ(hc.font_size_title, 20);
    EXPECT_EQ(hc.font_size_label, 14);
    EXPECT_EQ(preset("Sunset").entry_color, "#3A2245");
}

TEST(ThemeManager, StartUpThemeFromTheFile) {
    Json custom = preset("Forest").to_dict();
    custom["name"] = "Mine";
    custom["bg_color"] = "#123456";
    Json broken = custom;
    broken.erase("scroll_color");
    struct Case {
        const char* what;
        Json file;  // null: no file
        QString expected_bg;
    };
    // No file, an empty object and an active entry that fails from_dict all fall back to bg
    // "#0D1B2A". An unknown _active skips the non-map "x" and picks the first map entry, "Mine".
    const std::vector<Case> cases{
        {"no file", nullptr, "#0D1B2A"},
        {"active entry",
         Json{{"Forest", preset("Forest").to_dict()}, {"Mine", custom}, {"_active", "Mine"}},
         "#123456"},
        {"active names nothing: first map entry",
         Json{{"_active", "Gone"}, {"x", 3}, {"Mine", custom}}, "#123456"},
        {"broken active entry", Json{{"Mine", broken}, {"_active", "Mine"}}, "#0D1B2A"},
        {"empty object", Json::object(), "#0D1B2A"},
    };
    for (const Case& c : cases) {
        Files f;
        // Only cases with a file write one, in the same form the manager saves.
        if (!c.file.is_null()) f.write(QByteArray::fromStdString(dump_file_form(c.file)));
        EXPECT_EQ(f.manager().get_current_theme().bg_color, c.expected_bg) << c.what;
        // None of these shapes, not even a broken entry, may raise a dialog at start-up.
        EXPECT_TRUE(f.dialogs->shown.empty()) << c.what;
    }
}

// Saving Forest, then Mine, then Forest again must not move Forest. _active, added with the first
// save, stays second and names the latest save.
TEST(ThemeManager, SavingKeepsOrderAndRefusesTheReservedName) {
    Files f;
    ThemeManager m = f.manager();
    ASSERT_TRUE(m.save_theme(preset("Forest")));
    Theme mine = preset("Sunset");
    mine.name = QString::fromUtf8("Mine \u00e9");
    ASSERT_TRUE(m.save_theme(mine));
    ASSERT_TRUE(m.save_theme(preset("Forest")));
    const Json j = f.json();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    // The parsed key is the UTF-8 form of the name set above.
    EXPECT_EQ(keys, (std::vector<std::string>{"Forest", "_active", "Mine \xc3\xa9"}));
    EXPECT_EQ(j["_active"], "Forest");
    EXPECT_TRUE(f.read().contains("\\u00e9"));  // ASCII only
    // Entries are indented by two spaces, and "name" comes first inside each entry.
    EXPECT_TRUE(f.read().contains("\n  \"Forest\": {\n    \"name\""));

    // A theme called "_active" would collide with the pointer key. The save must fail, leave the
    // file byte for byte as it was and show exactly one Error dialog.
    Theme reserved = mine;
    reserved.name = "_active";
    const QByteArray before = f.read();
    EXPECT_FALSE(m.save_theme(reserved));
    EXPECT_EQ(f.read(), before);
    ASSERT_EQ(f.dialogs->shown.size(), 1u);
    EXPECT_EQ(f.dialogs->shown[0].title, "Error");
    EXPECT_TRUE(f.dialogs->shown[0].message.startsWith("Failed to save theme: "));
}

// Two kinds of damage: JSON cut off mid-value, and valid JSON whose top level is an array instead
// of a map.
TEST(ThemeManager, DamagedFileIsSetAsideNeverOverwritten) {
    for (const QByteArray& damaged : {QByteArray("{\"Mine\": {\"name\": "), QByteArray("[1, 2]")}) {
        Files f;
        f.write(damaged);
        ThemeManager m = f.manager();
        EXPECT_EQ(m.get_current_theme().name, "Dark Ocean");
        // The damaged file is kept beside the original under a suffix built from the fixed clock.
        const QString kept = f.path() + ".damaged-20260102_030405";
        ASSERT_TRUE(QFile::exists(kept)) << damaged.constData();
        ASSERT_EQ(f.dialogs->shown.size(), 1u);
        EXPECT_EQ(f.dialogs->shown[0].what, "notify:warning");  // never a blocking box
        EXPECT_EQ(f.dialogs->shown[0].title, "Theme File Damaged");
        EXPECT_TRUE(f.dialogs->shown[0].message.contains(kept));
        // The next save writes a new file at the original path. The kept copy must still hold the
        // damaged bytes unchanged.
        ASSERT_TRUE(m.save_theme(preset("Midnight")));
        QFile k(kept);
        ASSERT_TRUE(k.open(QIODevice::ReadOnly));
        EXPECT_EQ(k.readAll(), damaged);
        EXPECT_EQ(f.json()["_active"], "Midnight");
    }
}

// A folder at the file's path can be neither read nor replaced. Loading falls back to Dark Ocean,
// saving returns false and the folder survives.
TEST(ThemeManager, UnreadableFileIsNotReplaced) {
    Files f;
    QDir().mkpath(f.path());  // a folder where the file should be
    ThemeManager m = f.manager();
    EXPECT_EQ(m.get_current_theme().name, "Dark Ocean");
    EXPECT_FALSE(m.save_theme(preset("Forest")));
    EXPECT_TRUE(QFileInfo(f.path()).isDir());
}

namespace {

// A small window: frame > label, entry, plain and success-coloured buttons.
struct Painted {
    // Children are parented to the window, so destroying the window frees them.
    QWidget window;
    QFrame* frame = new QFrame(&window);
    QLabel* label = new QLabel("Label", frame);
    QLineEdit* entry = new QLineEdit("text", frame);
    QPushButton* button = new QPushButton("Go", frame);
    QPushButton* success = new QPushButton("Done", frame);
    Painted() {
        auto* l = new QVBoxLayout(frame);
        l->addWidget(label);
        l->addWidget(entry);
        l->addWidget(button);
        l->addWidget(success);
        // Gives the two buttons different colours, so the check below can tell the success colour
        // from the plain one.
        ui::set_button_colour(button, "#444444");
        ui::set_button_colour(success, "#06D6A0");
        window.show();
    }
    // Polishing first applies any pending style sheet, so the palette read here is the painted
    // one.
    static QColor colour(QWidget* w, QPalette::ColorRole role) {
        w->ensurePolished();
        return w->palette().color(role);
    }
};

}  // namespace

// Every preset must paint the frame in its fg_color. Label, entry and both buttons must each reach
// a contrast ratio of at least 4.5 against their background.
TEST(ThemePainter, EveryPresetKeepsTextReadable) {
    for (const Theme& t : PRESET_THEMES) {
        Painted p;
        apply_theme_to_ui(&p.window, t);
        const QColor frame = Painted::colour(p.frame, QPalette::Window);
        EXPECT_EQ(frame, QColor(t.fg_color)) << t.name.toStdString();
        EXPECT_GE(contrast_ratio(Painted::colour(p.label, QPalette::WindowText), frame), 4.5)
            << t.name.toStdString();
        EXPECT_GE(contrast_ratio(Painted::colour(p.entry, QPalette::Text),
                                 Painted::colour(p.entry, QPalette::Base)),
                  4.5)
            << t.name.toStdString();
        for (QPushButton* b : {p.button, p.success}) {
            EXPECT_GE(contrast_ratio(Painted::colour(b, QPalette::ButtonText),
                                     Painted::colour(b, QPalette::Button)),
                      4.5)
                << t.name.toStdString();
        }
        // Only under "Dark Ocean" is "#06D6A0" the success colour.
        EXPECT_EQ(Painted::colour(p.success, QPalette::Button),
                  QColor(t.name == "Dark Ocean" ? "#06D6A0" : t.button_color))
            << t.name.toStdString();
    }
}

namespace {

// Order of members matters: manager is built from files, and the callback captures window and
// applied, so both are declared before e.
struct Editor {
    Files files;
    ThemeManager manager = files.manager();
    QWidget window;
    std::vector<std::pair<Theme, bool>> applied;
    QPointer<ThemeEditor> e;
    explicit Editor(const Theme& start = *preset_theme("Dark Ocean")) {
        window.show();
        e = open_theme_editor(
            &window, start,
            [this](const Theme& t, bool preview) {
                // Records each apply with its preview flag, so tests can count live passes and
                // tell them from the saving call.
                applied.emplace_back(t, preview);
                // Paints the host window, so a test can read the applied colour from its palette.
                apply_theme_to_ui(&window, t);
            },
            manager);
    }
    // Deleting the editor first ends it while window, manager and applied still exist. If it is
    // already gone the QPointer is null and the delete does nothing.
    ~Editor() { delete e.data(); }
    // The editor's widgets: fields by their labels, the rest by the names it gives them.
    QLineEdit* colour_input(const QString& label) { return find_named<QLineEdit>(e, label); }
    // Slider labels carry their range, e.g. "Base (11-16)".
    QSlider* slider(const QString& label) { return find_named<QSlider>(e, label); }
    // Each size readout is a label named "size_" plus the field, showing e.g. "12pt".
    QLabel* size_shown(const QString& field) { return find<QLabel>(e, "size_" + field); }
    QFrame* preview() { return find<QFrame>(e, "theme_preview"); }
    // keyClicks types one key at a time, so the editor sees every partial text. That lets the
    // tests show that an incomplete colour is never taken.
    void type(const QString& label, const QString& text) {
        QLineEdit* in = colour_input(label);
        in->clear();
        QTest::keyClicks(in, text);
    }
    QString swatch_style(const QString& field) {
        return find<QPushButton>(e, "swatch_" + field)->styleSheet();
    }
    // Flushes pending deferred deletions, so findChild sees only squares of the preview as it now
    // stands.
    QFrame* first_square() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return preview()->findChild<QFrame*>("preview_square");
    }
};

}  // namespace

// Opening applies once, as a preview.
TEST(ThemeEditor, TypedColourCountsOnlyWhenComplete) {
    Editor ed;
    ASSERT_EQ(ed.applied.size(), 1u);  // applied live once on opening
    EXPECT_TRUE(ed.applied.back().second);
    // Five digits, a non-hex digit and a missing '#' must all leave the working colour and the
    // apply count alone.
    for (const QString bad : {"#12ab3", "#12ab3g", "12ab34"}) {
        ed.type("Main Background", bad);
        EXPECT_EQ(ed.e->working_theme.bg_color, "#0D1B2A") << bad.toStdString();
        EXPECT_EQ(ed.applied.size(), 1u) << bad.toStdString();
    }
    // The leading blank is trimmed. The mixed case is stored as typed.
    ed.type("Main Background", " #12ab34");
    EXPECT_EQ(ed.e->working_theme.bg_color, "#12ab34");  // case kept, blanks trimmed
    EXPECT_TRUE(ed.swatch_style("bg_color").contains("#12ab34"));
    EXPECT_TRUE(ed.first_square()->styleSheet().contains("#12ab34"));
    ASSERT_EQ(ed.applied.size(), 2u);
    EXPECT_EQ(ed.applied.back().first.bg_color, "#12ab34");
    EXPECT_EQ(Painted::colour(&ed.window, QPalette::Window), QColor("#12ab34"));
    // The live pass leaves the preview in the edited colours.
    ed.type("Panel/Frame BG", "#222222");
    // A live pass must not leave theme-marked style sheets on the preview.
    QFrame* card = ed.preview()->findChild<QFrame*>("preview_card");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->styleSheet().contains("/*theme*/"));
    EXPECT_FALSE(ed.preview()->styleSheet().contains("/*theme*/"));
    // Nothing is written while only previewing.
    EXPECT_FALSE(QFile::exists(ed.files.path()));
}

// The recording dialogs answer the chooser from the colours queue. Once it is empty the next pick
// acts as cancelled.
TEST(ThemeEditor, ChooserStoresUpperCaseAndCancelChangesNothing) {
    Editor ed;
    ed.files.dialogs->colours.push_back(QColor("#abcdef"));
    ed.e->_pick_color("accent_color");
    // The picked "#abcdef" is stored in upper case, both in the theme and in the field.
    EXPECT_EQ(ed.e->working_theme.accent_color, "#ABCDEF");
    EXPECT_EQ(ed.colour_input("Primary Accent")->text(), "#ABCDEF");
    EXPECT_EQ(ed.files.dialogs->shown.back().title, "Pick color for accent_color");
    const size_t before = ed.applied.size();
    ed.e->_pick_color("accent_color");  // cancelled
    EXPECT_EQ(ed.e->working_theme.accent_color, "#ABCDEF");
    EXPECT_EQ(ed.applied.size(), before);
}

// A preset button, whose text starts with two spaces, loads all of that preset's values into
// sliders, readouts and fields, and applies it live.
TEST(ThemeEditor, PresetsSlidersAndReset) {
    Editor ed;
    QTest::mouseClick(find_button(ed.e, "  High Contrast"), Qt::LeftButton);
    EXPECT_EQ(ed.slider("Base (11-16)")->value(), 12);
    EXPECT_EQ(ed.size_shown("font_size_base")->text(), "12pt");
    EXPECT_EQ(ed.slider("Title (16-26)")->value(), 20);
    EXPECT_EQ(ed.colour_input("Button Color")->text(), "#FFFF00");
    EXPECT_EQ(ed.applied.back().first.name, "High Contrast");

    ed.slider("Label (13-20)")->setValue(17);
    EXPECT_EQ(ed.e->working_theme.font_size_label, 17);
    EXPECT_EQ(ed.size_shown("font_size_label")->text(), "17pt");
    const size_t before = ed.applied.size();
    // Reset restores Dark Ocean and refreshes the readouts (label 17pt back to 13pt) without a
    // live apply.
    QTest::mouseClick(find_button(ed.e, QString::fromUtf8("\u21bb Reset")), Qt::LeftButton);
    EXPECT_EQ(ed.e->working_theme, *preset_theme("Dark Ocean"));
    EXPECT_EQ(ed.size_shown("font_size_label")->text(), "13pt");
    EXPECT_EQ(ed.applied.size(), before);  // not applied live
}

// Save, Reset and Close sit below the scrolled controls, in view whatever
// the height the screen leaves the editor.
TEST(ThemeEditor, ActionsStayInViewBelowTheScrolledControls) {
    // Tries a tall and a short screen, each fitted the way the placement code fits a 1400×900
    // request under a 30-pixel title bar.
    Editor ed;
    ed.e->show();
    QScrollArea* controls = find<QScrollArea>(ed.e, "theme_editor_controls");
    const QString shots = qEnvironmentVariable("QUORVIK_SHOT_DIR");
    for (const int screen_height : {1024, 800}) {
        SCOPED_TRACE(screen_height);
        // As the placement fits it to a 1280-pixel-wide screen with a title bar.
        const QRect fit = ui::fitted_geometry({}, QSize(1400, 900),
                                              QRect(0, 0, 1280, screen_height), QSize(0, 30));
        ed.e->resize(fit.size());
        // Lets the resize and layout settle before the checks.
        QTest::qWait(50);
        ASSERT_EQ(ed.e->size(), fit.size());
        for (const char* text : {"\u2713 Save & Apply", "\u21bb Reset", "\u2715 Close"}) {
            QPushButton* b = find_button(ed.e, QString::fromUtf8(text));
            ASSERT_NE(b, nullptr) << text;
            // Every action button must sit outside the scroll area, be fully unclipped, lie inside
            // the editor and start no higher than the bottom of the controls.
            EXPECT_FALSE(controls->isAncestorOf(b)) << text;
            EXPECT_TRUE(b->isVisible()) << text;
            EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << text;
            const QRect in_editor(b->mapTo(ed.e, QPoint()), b->size());
            EXPECT_TRUE(ed.e->rect().contains(in_editor)) << text;
            EXPECT_GE(in_editor.top(), controls->mapTo(ed.e, QPoint()).y() + controls->height());
        }
        // The controls scroll above them, to their last slider.
        EXPECT_GT(controls->verticalScrollBar()->maximum(), 0);
        // Screenshots are written only when the variable names a folder.
        if (!shots.isEmpty())
            ed.e->grab().save(shots + QString("/theme_editor_1280x%1.png").arg(screen_height));
    }
}

// A base size of 30 lies outside the slider's 11–16 range. It must survive an unrelated colour
// edit and change only when the slider is moved.
TEST(ThemeEditor, FontSizeOutsideTheRangeIsKept) {
    Theme odd = *preset_theme("Forest");
    odd.font_size_base = 30;
    Editor ed(odd);
    EXPECT_EQ(ed.size_shown("font_size_base")->text(), "30pt");
    ed.type("Main Background", "#101010");
    EXPECT_EQ(ed.e->working_theme.font_size_base, 30);
    ed.slider("Base (11-16)")->setValue(14);
    EXPECT_EQ(ed.e->working_theme.font_size_base, 14);
}

TEST(ThemeEditor, SavingUnderANameMakesItActive) {
    Editor ed;
    ed.type("Main Background", "#12ab34");
    // Returns a QPointer, so the test can see whether the dialog is deleted after a successful
    // save.
    auto save_window = [&] {
        QTest::mouseClick(find_button(ed.e, QString::fromUtf8("\u2713 Save & Apply")),
                          Qt::LeftButton);
        auto* w = ed.e->findChild<QDialog*>("save_theme_window");
        EXPECT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Save Theme");
        return QPointer<QDialog>(w);
    };
    QPointer<QDialog> w = save_window();
    auto* name = w->findChild<QLineEdit*>();
    auto* button = w->findChild<QPushButton*>();
    EXPECT_EQ(name->placeholderText(), "My Custom Theme");
    // A name of blanks only counts as empty.
    QTest::keyClicks(name, "   ");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(ed.files.dialogs->shown.back().title, "Empty Name");
    EXPECT_EQ(ed.files.dialogs->shown.back().message, "Please enter a theme name");
    // The reserved name fails inside the manager. Nothing is written and the save window stays
    // open for another try.
    name->setText("_active");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(ed.files.dialogs->shown.back().title, "Error");
    EXPECT_FALSE(QFile::exists(ed.files.path()));
    ASSERT_FALSE(w.isNull());

    // Surrounding blanks are trimmed before saving, so the theme is stored and announced as "My
    // Theme".
    name->setText("  My Theme ");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(ed.files.dialogs->shown.back().title, QString::fromUtf8("\u2713 Success"));
    EXPECT_EQ(ed.files.dialogs->shown.back().message, "Theme 'My Theme' saved!");
    // Flushes deferred deletions, so a window closed with deleteLater reads as null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull() || !w->isVisible());
    const Json j = ed.files.json();
    EXPECT_EQ(j["_active"], "My Theme");
    EXPECT_EQ(j["My Theme"]["bg_color"], "#12ab34");
    // Saving makes one last non-preview apply, under the saved name, while the editor stays open.
    EXPECT_FALSE(ed.applied.back().second);  // the final, saving call
    EXPECT_EQ(ed.applied.back().first.name, "My Theme");
    EXPECT_FALSE(ed.e.isNull());  // the editor stays open
}
