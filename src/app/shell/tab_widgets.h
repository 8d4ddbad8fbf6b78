#pragma once

// Pieces the content tabs share: their headings, the help button, the dark
// output areas and option menus bound to a text value.

#include <QString>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace quorvik {

class BoundText;

// A bold heading of size 18.
QLabel* tab_heading(QWidget* parent, const QString& text);

// The "❓ Help" button of a tab (80 x 28, grey, Arial 9). The tab help
// dialogs connect here, in one place, once they exist.
QPushButton* tab_help_button(QWidget* parent, const QString& tab_name);

// The inputs column of a tab: `width` wide, scrolling vertically when the
// window is too short for it, drawn on the page's own background.
QScrollArea* input_column(QWidget* page, int width, const char* name);
void set_input_column_content(QScrollArea* scroll, QWidget* content);

// The height of the content tabs' action buttons.
inline constexpr int WIDE_BUTTON_HEIGHT = 32;

// An editable, word-wrapped output area named `name`: dark background,
// `text_colour` text in a monospaced font. Themes leave it alone.
QPlainTextEdit* output_area(QWidget* parent, const QString& name, const QString& text_colour);

// Keeps `menu` showing `value`: the user's choice sets the value, and a
// value that is none of the choices is shown as an extra entry until
// another one is chosen.
void bind_option_menu(QComboBox* menu, BoundText* value);
// Shows `value` in a menu bound by bind_option_menu (after its choices changed).
void show_menu_value(QComboBox* menu, const QString& value);

// Replaces the clipboard's content with `text`.
void put_on_clipboard(const QString& text);

}  // namespace quorvik
