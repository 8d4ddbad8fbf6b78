/*
 * Holds the theme in use for one main window and connects the ways of changing it. The constructor
 * reads the active theme from the file. The menu lists presets, then saved themes, then the
 * editor; picking an entry goes through quick_apply, which recolours the window and saves. The
 * editor reports back through a callback: a preview only recolours, while a final apply also saves
 * and notifies.
 */
#include "appearance/theme_controller.h"

#include <QMenu>

#include "appearance/theme_editor.h"
#include "appearance/theme_painter.h"
#include "ui/ui_kit.h"

namespace quorvik {

ThemeController::ThemeController(QWidget* window, ThemeManager manager_,
                                 std::function<void(const QString&, const QString&)> notify,
                                 QObject* parent)
    : QObject(parent), manager(std::move(manager_)), m_window(window), m_notify(std::move(notify)) {
    // Read once here; after that the value changes when a theme is applied from the menu or the
    // editor.
    current_theme = manager.get_current_theme();
}

QMenu* ThemeController::build_theme_menu() {
    auto* menu = new QMenu(m_window);
    menu->setObjectName("theme_menu");
    // The menu deletes itself when closed, so each popup builds a fresh one from the current file.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(QFont("Arial", 10));
    menu->setStyleSheet(
        "QMenu { background: #1B263B; color: #FFFFFF; border: none; font: 10pt Arial; }"
        "QMenu::item:selected { background: #FF6B35; color: #FFFFFF; }"
        "QMenu::item:disabled { color: #B0B0B0; }");
    // Named, so assistive technology announces it; the theme in use is checked.
    menu->setTitle("Theme");
    menu->setAccessibleName("Theme");
    const auto theme_entry = [this, menu](const QString& text, const Theme& theme) {
        QAction* act = menu->addAction(ui::caption(text));
        act->setCheckable(true);
        // Compared by name only.
        act->setChecked(theme.name == current_theme.name);
        // The lambda holds its own copy of the theme, so the entry can still apply it after the
        // local list is gone.
        connect(act, &QAction::triggered, this, [this, theme] { quick_apply(theme); });
    };
    menu->addAction(QString::fromUtf8("\u2500\u2500 Presets \u2500\u2500"))->setEnabled(false);
    for (const Theme& preset : PRESET_THEMES) theme_entry("  " + preset.name, preset);
    std::vector<Theme> saved;
    const Json themes = manager.load_themes();
    for (auto it = themes.begin(); it != themes.end(); ++it) {
        // Skips the "_active" key, non-object values and names equal to a preset, so a saved theme
        // under a preset's name appears only once, as the preset.
        if (it.key() == ACTIVE_KEY || !it.value().is_object() || preset_theme(qs(it.key())))
            continue;
        try {
            Theme t = Theme::from_dict(it.value());
            // The menu shows and applies the file key as the name, even when the entry's own
            // "name" differs.
            t.name = qs(it.key());
            saved.push_back(t);
        } catch (const std::exception&) {
            // A broken entry is left out of the menu.
        }
    }
    if (!saved.empty()) {
        menu->addSeparator();
        menu->addAction(QString::fromUtf8("\u2500\u2500 Saved Themes \u2500\u2500"))
            ->setEnabled(false);
        for (const Theme& t : saved) theme_entry(QString::fromUtf8("  \u2605 ") + t.name, t);
    }
    menu->addSeparator();
    connect(menu->addAction(QString::fromUtf8("  \u2699 Open Theme Editor\u2026")),
            &QAction::triggered, this, [this] { _open_theme_editor(); });
    return menu;
}

void ThemeController::_show_theme_menu(QWidget* anchor) {
    QMenu* menu = build_theme_menu();
    // Opens at the anchor's bottom-left corner, or at the cursor when there is no anchor; popup
    // does not block.
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

ThemeEditor* ThemeController::_open_theme_editor() {
    return open_theme_editor(
        m_window, current_theme,
        [this](const Theme& theme, bool preview) {
            current_theme = theme;
            _apply_theme_to_ui(theme);
            // A preview only recolours. A final apply also saves, and the notice appears only if
            // the save succeeded and a notifier exists.
            if (!preview && manager.save_theme(theme) && m_notify) {
                m_notify(QString::fromUtf8("\u2713 Theme Saved"),
                         QString("Theme '%1' applied and saved!").arg(theme.name));
            }
        },
        manager);
}

void ThemeController::quick_apply(const Theme& theme) {
    current_theme = theme;
    _apply_theme_to_ui(theme);
    // The result is ignored because save_theme shows its own error box on failure.
    manager.save_theme(theme);
}

void ThemeController::_apply_theme_to_ui(const Theme& theme) {
    apply_theme_to_ui(m_window, theme);
}

}  // namespace quorvik
