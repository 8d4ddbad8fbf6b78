#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvik::ui {

// Colour of the top bar and the icon of a notification kind.
struct KindStyle {
    QString colour;
    QString icon;
};
KindStyle kind_style(const QString& kind);

// Top-left corner that centres a window of `size` over `owner` (halves
// rounded down); over the primary screen when there is no owner.
QPoint centred_over(const QWidget* owner, QSize size);

// The silent notification: borderless, 360 wide and at least 130 high,
// growing to fit its text (within the screen), centred over its owner. It
// reveals itself 50 ms after creation, blocks the rest of the program while
// open, and closes itself after `self_close_ms`. Escape, or Return while it
// has focus, closes it unless `closes_by_keys` is off.
class SilentNotification : public QWidget {
    Q_OBJECT
  public:
    static constexpr int SELF_CLOSE_MS = 8000;

    SilentNotification(QWidget* owner, const QString& title, const QString& message,
                       const QString& kind, int self_close_ms = SELF_CLOSE_MS);

    QLabel* title_label = nullptr;
    QLabel* message_label = nullptr;
    QPushButton* ok_button = nullptr;
    // Off for a form a worker waits on: a key meant for another window must
    // never end the worker's pause, only its own button does.
    bool closes_by_keys = true;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The form a waiting worker uses: like an info notification, but it never
// closes by itself nor by a key, only by its OK button, which its height
// always keeps in view. on_closed runs however it is closed.
SilentNotification* pause_prompt(QWidget* owner, const QString& title, const QString& message,
                                 std::function<void()> on_closed);

// Shows a notification and returns at once.
SilentNotification* silent_popup(QWidget* owner, const QString& title, const QString& message,
                                 const QString& kind = "info");

// The silent yes/no question, 360 x 140; `answer` turns true only by "Yes".
class SilentQuestion : public QWidget {
    Q_OBJECT
  public:
    SilentQuestion(QWidget* owner, const QString& title, const QString& message);

    bool answer = false;
    QLabel* title_label = nullptr;
    QLabel* message_label = nullptr;
    QPushButton* yes_button = nullptr;
    QPushButton* no_button = nullptr;
};

// Asks and waits, with the event loop running, until the question is gone.
bool ask_silent(QWidget* owner, const QString& title, const QString& message);

// Reveals a dialog that was built hidden 50 ms later, modal to its owner.
void show_dialog(QWidget* dialog);

// Gives a text field the Cut/Copy/Paste/Select All menu; a second call
// replaces the first binding.
void bind_right_click(QWidget* widget);
// Binds every text field below `parent`, depth first.
void apply_right_click_to_all(QWidget* parent);

// --- field builders: every field a user can act on carries its label's
// text as its accessible name, so screen readers and tests can find it ---

// Names `field` after `label` (its buddy) or after `name`.
void name_field(QWidget* field, QLabel* label);
void name_field(QWidget* field, const QString& name);
// A label for `field`, named after the label's text; colon and blanks are
// kept off the accessible name.
QLabel* field_label(QWidget* parent, const QString& text, QWidget* field);
// Longest text, in UTF-16 units, that typing, pasting or dropping can make in
// an entry and in a multi-line box. Long input must never freeze the window.
// A longer value that the program sets (one stored earlier) is shown whole
// and never cut; the user may shorten it but not lengthen it.
inline constexpr int ENTRY_MAX_CHARS = 2048;
inline constexpr int TEXT_BOX_MAX_CHARS = 20000;
// Lists pasted for bulk adding are parsed, not stored as one value: a long
// list must arrive whole.
inline constexpr int BULK_PASTE_MAX_CHARS = 4 * 1024 * 1024;
// A single-line entry named `name`, limited to ENTRY_MAX_CHARS; a paste that
// would pass the limit is cut to fit.
QLineEdit* entry(QWidget* parent, const QString& name, const QString& text = {});
// A multi-line box named `name`, limited to `max_chars`; Tab moves focus on
// instead of typing a tab.
QPlainTextEdit* text_box(QWidget* parent, const QString& name, const QString& text = {},
                         int max_chars = TEXT_BOX_MAX_CHARS);

// Longest URL a user may type.
inline constexpr int URL_MAX_CHARS = ENTRY_MAX_CHARS;
inline constexpr const char* URL_TOO_LONG_TITLE = "URL Too Long";
inline constexpr const char* URL_TOO_LONG = "URLs longer than 2,048 characters are not supported.";
// Makes an entry built by `entry` hold a URL: typing or a paste that would
// take it past URL_MAX_CHARS is refused whole, never cut into another
// address, and `refused` runs to say so.
void refuse_long_urls(QLineEdit* field, std::function<void()> refused);
// An option menu named `name`.
QComboBox* option_menu(QWidget* parent, const QString& name, const QStringList& options);

// `text` as a button or menu shows it: every "&" is a character, never a
// shortcut marker.
QString caption(const QString& text);

// A button that runs `action` on a click while `context` lives. It is never
// an auto-default, so Enter in a dialog presses only the dialog's own
// default; its label is its accessible name.
QPushButton* action_button(QWidget* parent, const QString& label, QObject* context,
                           std::function<void()> action);

// --- button colours: a button's own colour lives in the "button_colour"
// property, so the theme pass can tell coloured buttons apart ---

// Gives `button` the flat background `colour`, `hover` under the pointer
// (one shade darker when empty), and on each a text colour that reads at
// 4.5:1 or better.
void set_button_colour(QPushButton* button, const QString& colour, const QString& hover = {});
// The style sheet rules of set_button_colour, for buttons styled by hand.
QString button_style(const QString& colour, const QString& hover);
// The colour set by set_button_colour, or empty text.
QString button_colour(const QPushButton* button);
// Black or white, whichever reads better on `background` (WCAG contrast).
QString readable_text_on(const QString& background);

}  // namespace quorvik::ui
