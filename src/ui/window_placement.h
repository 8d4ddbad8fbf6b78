#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace quorvik::ui {

// Where a dialog of `size` goes: centred over `owner` (its window's frame),
// shrunk to fit `available` less the window frame `frame`, and moved
// inside `available` so that all of it, frame included, is on screen.
// Without an owner it is centred on `available`.
QRect fitted_geometry(const QRect& owner, QSize size, const QRect& available, QSize frame);

// Places every dialog and dialog-like window by fitted_geometry as it is
// first shown, those opened later included. Call once, before any window.
void place_dialogs_over_owners();

// Places `dialog` now, as place_dialogs_over_owners does on its first show.
void place_over_owner(QWidget* dialog);

}  // namespace quorvik::ui
