#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "appearance/theme.h"

class QMenu;

namespace quorvik {

class ThemeEditor;

// The application's theme in use: the header's theme menu, quick apply, the
// editor and the recolouring of the main window.
class ThemeController : public QObject {
    Q_OBJECT
  public:
    // `notify(title, message)` shows the application's silent notification.
    ThemeController(QWidget* window, ThemeManager manager,
                    std::function<void(const QString&, const QString&)> notify,
                    QObject* parent = nullptr);

    Theme current_theme;
    ThemeManager manager;

    // The menu as it stands now (the theme file is read afresh).
    QMenu* build_theme_menu();
    // Pops the menu up below `anchor`.
    void _show_theme_menu(QWidget* anchor);
    ThemeEditor* _open_theme_editor();
    // Makes `theme` current, recolours and saves it; no notification.
    void quick_apply(const Theme& theme);
    void _apply_theme_to_ui(const Theme& theme);

  private:
    QPointer<QWidget> m_window;
    std::function<void(const QString&, const QString&)> m_notify;
};

}  // namespace quorvik
