#pragma once

// Pieces the panes of the Profile Creation tab share.

#include <QString>

class QLabel;
class QPlainTextEdit;
class QWidget;

namespace quorvik {

// A bold heading of point size `size`.
QLabel* bold_label(QWidget* parent, const QString& text, int size);

// A read-mostly monospaced box of `lines` lines in its own colours.
void style_box(QPlainTextEdit* box, const char* background, const char* text, int lines);

}  // namespace quorvik
