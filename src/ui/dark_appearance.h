#pragma once

#include <QPalette>

namespace quorvik::ui {

// The toolkit's dark appearance: Fusion with a dark palette whose highlight
// is blue, its check boxes, radio buttons, progress bars, sliders, scroll
// bars, text field borders and keyboard focus drawn to stand out 3:1. Themes recolour on top of it;
// every widget kind they leave alone, and every dialog, takes it.
QPalette dark_palette();

// Sets the style and palette for the whole application. Call it before any
// window exists, so that no widget is ever polished with the light palette.
void use_dark_appearance();

}  // namespace quorvik::ui
