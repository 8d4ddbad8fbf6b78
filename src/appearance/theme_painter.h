#pragma once

#include <QString>

#include "appearance/theme.h"

class QWidget;

namespace quorvik {

// Widgets (and everything below them) that the theme pass leaves alone, such
// as the theme editor's preview.
inline constexpr const char* THEME_SKIP_PROPERTY = "theme_skip";

// Sets the window's background, then recolours its whole widget tree; a
// failure ends the pass silently.
void apply_theme_to_ui(QWidget* window, const Theme& theme);

// Recolours one widget by its exact kind (frames, scroll areas and tab
// pages, single-line entries, labels, buttons), then its children, depth
// first. Buttons in the success colour keep theirs; every text colour is
// kept readable (4.5:1) on its background.
void update_widget_colors(QWidget* widget, const Theme& theme);

}  // namespace quorvik
