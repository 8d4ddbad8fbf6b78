#pragma once

#include <QString>

#include "appearance/theme.h"

class QWidget;

namespace quorvik {

// Widgets (and everything below them) that the theme pass leaves alone, such
// as the theme editor's preview.
inline constexpr const char* THEME_SKIP_PROPERTY = "theme_skip";

// A frame subclass that the pass colours as a frame, such as the header.
inline constexpr const char* THEME_FRAME_PROPERTY = "theme_frame";

// Sets the window's background, then recolours its whole widget tree; a
// failure ends the pass silently.
void apply_theme_to_ui(QWidget* window, const Theme& theme);

// Recolours one widget by its exact kind (frames, scroll areas and tab
// pages, single-line entries, labels, buttons), then its children, depth
// first. Buttons are flat; those in the success colour keep theirs. Every
// text colour, a button's under the pointer too, is kept readable (4.5:1)
// on the background it is drawn on.
void update_widget_colors(QWidget* widget, const Theme& theme);

}  // namespace quorvik
