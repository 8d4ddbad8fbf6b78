/*
 * Builds the program's small widget toolkit: borderless application-modal notification and
 * question windows, a context menu for text fields, named fields whose length limits bind only the
 * user's edits, and button colours picked for contrast. The silent windows share
 * make_silent_window, fit_height and reveal_and_grab: each is built at a fixed width, grown to fit
 * its text, centred over the owner's window, then shown and focused on timers after construction.
 * ask_silent runs a nested event loop until its question window is destroyed, while notifications
 * and prompts return at once. refuse_long_urls reuses a field's LengthValidator or installs one
 * with the URL limit.
 */
#include "ui/ui_kit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <cmath>

namespace quorvik::ui {

namespace {

// The reveal timer fires 10 ms before the focus grab, so the window is already shown when
// activateWindow runs.
constexpr int REVEAL_MS = 50;
constexpr int GRAB_MS = 60;
constexpr const char* BACKGROUND = "#1a1a2e";
constexpr const char* DEFAULT_BUTTON =
    "QPushButton { background: #1f6aa5; color: white; border: none; border-radius: 6px; }"
    "QPushButton:hover { background: #144870; }";
constexpr const char* GREY_BUTTON =
    "QPushButton { background: #555; color: white; border: none; border-radius: 6px; }"
    "QPushButton:hover { background: #666; }";

// Rounds toward minus infinity, unlike integer division, which truncates toward zero: -5 gives
// -((1+5)/2) = -3 and 5 gives 2.
int floor_half(int v) {
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

// Silent windows are plain widgets: without this a screen reader would meet
// an unnamed filler. A notification is an alert; a question, or a prompt
// that waits for its button, is a dialog.
class SilentWindowAccessible : public QAccessibleWidget {
  public:
    explicit SilentWindowAccessible(QWidget* w) : QAccessibleWidget(w) {}
    // Only a notification that still closes by keys is an alert; a pause prompt, which clears
    // closes_by_keys, and every question report as Dialog.
    QAccessible::Role role() const override {
        auto* note = qobject_cast<SilentNotification*>(widget());
        return note && note->closes_by_keys ? QAccessible::AlertMessage : QAccessible::Dialog;
    }
};

// Serves as an accessibility factory: it answers only for the two silent window classes and
// returns null for every other class, leaving those to Qt's own factories.
QAccessibleInterface* silent_window_accessible(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String(SilentNotification::staticMetaObject.className()) &&
        class_name != QLatin1String(SilentQuestion::staticMetaObject.className()))
        return nullptr;
    auto* w = qobject_cast<QWidget*>(object);
    return w ? new SilentWindowAccessible(w) : nullptr;
}

// A borderless window above its owner that keeps the rest of the program
// from taking input while it is open; `title` is what assistive technology
// announces.
void make_silent_window(QWidget* w, QSize size, const char* name, const QString& title) {
    // The static initialiser installs the factory once per process, on the first silent window
    // built.
    static const bool factory = [] {
        QAccessible::installFactory(silent_window_accessible);
        return true;
    }();
    Q_UNUSED(factory);
    w->setObjectName(name);
    w->setWindowTitle(title);
    w->setAccessibleName(title);
    w->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Closing deletes the window, which emits destroyed; ask_silent and pause_prompt depend on
    // that signal.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setAttribute(Qt::WA_StyledBackground);
    // ApplicationModal blocks input to every other window of the program, not just to the owner.
    w->setWindowModality(Qt::ApplicationModal);
    w->setStyleSheet(
        QString("#%1 { background: %2; } QLabel { color: #e8e8f0; }").arg(name, BACKGROUND));
    w->setFixedSize(size);
    // The owner's pending layout decides where its centre is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Uses the starting size; fit_height centres again once the height has grown.
    w->move(centred_over(w->parentWidget(), size));
}

QLabel* title_line(QWidget* parent, const QString& icon, const QString& title) {
    auto* label = new QLabel(icon + "  " + title, parent);
    label->setObjectName("title");
    // Plain text, so a title or message containing markup is shown literally.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSize(13);
    f.setBold(true);
    label->setFont(f);
    label->setContentsMargins(14, 0, 14, 0);
    return label;
}

QLabel* message_line(QWidget* parent, const QString& message) {
    auto* label = new QLabel(message, parent);
    label->setObjectName("message");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f = label->font();
    f.setPointSize(11);
    label->setFont(f);
    // A fixed 358-pixel width (330 of text plus two 14-pixel margins) fixes where lines wrap, so
    // fit_height can measure the height the text needs.
    label->setFixedWidth(330 + 2 * 14);
    label->setContentsMargins(14, 0, 14, 0);
    // Paths and errors are worth copying.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Grows a silent window to the height its text needs at its fixed width,
// never below `minimum` nor above the screen, and centres it again.
void fit_height(QWidget* w, int minimum) {
    // Applies pending layout changes so the measured height includes every child added so far.
    w->layout()->activate();
    int height = std::max(minimum, w->layout()->totalHeightForWidth(w->width()));
    QScreen* screen = w->parentWidget() ? w->parentWidget()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    // The cap never falls below minimum: with minimum 130 and text needing 200, a screen 150 tall
    // gives 150 and one 100 tall gives 130.
    if (screen) height = std::min(height, std::max(minimum, screen->availableGeometry().height()));
    w->setFixedSize(w->width(), height);
    w->move(centred_over(w->parentWidget(), w->size()));
}

// Both timers are owned by w, so they are dropped if it is deleted first, and the QPointer guard
// covers deletion inside a callback. Both callers pass a child button as focus, so it lives as
// long as the guard.
void reveal_and_grab(QWidget* w, QWidget* focus) {
    QPointer<QWidget> guard(w);
    QTimer::singleShot(REVEAL_MS, w, [guard] {
        if (!guard) return;
        guard->show();
        guard->raise();
    });
    QTimer::singleShot(GRAB_MS, w, [guard, focus] {
        // A window closed before the grab is hidden or gone, so focus is not pulled back to it.
        if (!guard || !guard->isVisible()) return;
        guard->activateWindow();
        focus->setFocus();
    });
}

}  // namespace

// Any kind other than the three known ones falls back to the info colour with a blank icon.
KindStyle kind_style(const QString& kind) {
    if (kind == "info") return {"#2a5caa", QString::fromUtf8("\u2139")};
    if (kind == "warning") return {"#aa6a00", QString::fromUtf8("\u26a0")};
    if (kind == "error") return {"#aa2222", QString::fromUtf8("\u2716")};
    return {"#2a5caa", " "};
}

// Centres over the owner's top-level window, or the primary screen without an owner; with neither,
// the empty rectangle at the origin gives a negative position of half the size, such as (-180,
// -65) for 360 by 130.
QPoint centred_over(const QWidget* owner, QSize size) {
    QRect area;
    if (owner) {
        area = owner->window()->geometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->geometry();
    }
    return {area.x() + floor_half(area.width() - size.width()),
            area.y() + floor_half(area.height() - size.height())};
}

SilentNotification::SilentNotification(QWidget* owner, const QString& title, const QString& message,
                                       const QString& kind, int self_close_ms)
    : QWidget(owner) {
    // The 130-pixel height is only a floor; fit_height grows it to the message.
    make_silent_window(this, {360, 130}, "silent_popup", title);
    const KindStyle style = kind_style(kind);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName("bar");
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(4);
    // The 4-pixel bar across the top carries the colour of the kind.
    bar->setStyleSheet(QString("background: %1;").arg(style.colour));
    layout->addWidget(bar);
    layout->addSpacing(10);
    title_label = title_line(this, style.icon, title);
    layout->addWidget(title_label);
    layout->addSpacing(6);
    message_label = message_line(this, message);
    // Stretch 1 gives the message any height beyond what the other rows need.
    layout->addWidget(message_label, 1);
    ok_button = new QPushButton("OK", this);
    ok_button->setFixedSize(80, 28);
    ok_button->setStyleSheet(DEFAULT_BUTTON);
    layout->addWidget(ok_button, 0, Qt::AlignHCenter);
    // OK only closes; the window then deletes itself.
    connect(ok_button, &QPushButton::clicked, this, &QWidget::close);
    fit_height(this, 130);

    reveal_and_grab(this, ok_button);
    // Bound to this window, so a notification closed earlier cancels it.
    if (self_close_ms > 0) QTimer::singleShot(self_close_ms, this, &QWidget::close);
}

SilentNotification* pause_prompt(QWidget* owner, const QString& title, const QString& message,
                                 std::function<void()> on_closed) {
    // A self-close time of 0 starts no timer, so the prompt stays until it is dismissed.
    auto* prompt = new SilentNotification(owner, title, message, "info", 0);
    // keyPressEvent then no longer closes it on Escape, Return or Enter, and its accessible role
    // becomes Dialog.
    prompt->closes_by_keys = false;
    // destroyed fires however the window goes, including when its owner is deleted, so on_closed
    // runs in each case; an empty function is skipped.
    QObject::connect(prompt, &QObject::destroyed, [on_closed = std::move(on_closed)] {
        if (on_closed) on_closed();
    });
    return prompt;
}

void SilentNotification::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Other keys, or any key once closes_by_keys is off, go on to the base class.
    if (closes_by_keys &&
        (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

SilentNotification* silent_popup(QWidget* owner, const QString& title, const QString& message,
                                 const QString& kind) {
    // Returns at once; the window is parented to owner and deletes itself on close.
    return new SilentNotification(owner, title, message, kind);
}

SilentQuestion::SilentQuestion(QWidget* owner, const QString& title, const QString& message)
    : QWidget(owner) {
    make_silent_window(this, {360, 140}, "silent_question", title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 10);
    layout->setSpacing(0);
    title_label = title_line(this, QString::fromUtf8("\u2753"), title);
    layout->addWidget(title_label);
    layout->addSpacing(6);
    message_label = message_line(this, message);
    layout->addWidget(message_label, 1);

    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addStretch(1);
    yes_button = new QPushButton("Yes", this);
    yes_button->setStyleSheet(DEFAULT_BUTTON);
    no_button = new QPushButton("No", this);
    no_button->setStyleSheet(GREY_BUTTON);
    // Each button has 8 pixels on both sides, so 16 separate them, and the outer stretches centre
    // the pair.
    for (QPushButton* b : {yes_button, no_button}) {
        b->setFixedSize(80, 28);
        row->addSpacing(8);
        row->addWidget(b);
        row->addSpacing(8);
    }
    row->addStretch(1);
    layout->addLayout(row);

    // Yes records the answer on the window before closing; No only closes, leaving answer at its
    // default.
    connect(yes_button, &QPushButton::clicked, this, [this] {
        answer = true;
        close();
    });
    connect(no_button, &QPushButton::clicked, this, &QWidget::close);
    fit_height(this, 140);
    // Keyboard focus starts on No, the safer answer.
    reveal_and_grab(this, no_button);
}

bool ask_silent(QWidget* owner, const QString& title, const QString& message) {
    auto* question = new SilentQuestion(owner, title, message);
    bool answer = false;
    // The nested loop blocks the caller while events keep flowing; it ends when the window is
    // destroyed, whether by Yes, No or deletion of its owner.
    QEventLoop loop;
    // The answer is taken as the window goes; a vanished window means "No".
    QObject::connect(question, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The window's own Yes handler, connected first, closes it, which only schedules deletion, so
    // this lambda sets answer before destroyed quits the loop. Using loop as context disconnects
    // the lambda when the function returns, so the reference to answer never outlives it.
    QObject::connect(question->yes_button, &QPushButton::clicked, &loop,
                     [&answer] { answer = true; });
    loop.exec();
    return answer;
}

// Flushes pending layouts, makes the dialog modal to its own window only, and shows and activates
// it after 50 ms; returns at once.
void show_dialog(QWidget* dialog) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QWidget> guard(dialog);
    QTimer::singleShot(REVEAL_MS, dialog, [guard] {
        if (!guard) return;
        guard->show();
        guard->raise();
        guard->activateWindow();
    });
}

void bind_right_click(QWidget* widget) {
    if (!widget) return;
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drops every earlier handler of the signal, so calling this twice still opens a single menu.
    QObject::disconnect(widget, &QWidget::customContextMenuRequested, nullptr, nullptr);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget, [widget](QPoint pos) {
        // Scroll areas report the position in their viewport.
        QWidget* origin = widget;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) origin = area->viewport();
        auto* menu = new QMenu(widget);
        menu->setObjectName("text_context_menu");
        // Parented to the widget and deleted when it closes, so each request builds a fresh menu.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setTearOffEnabled(false);
        // nullptr marks the separator; both arrays must stay in step with the loop count of 5.
        const char* const methods[] = {"cut", "copy", "paste", nullptr, "selectAll"};
        const char* const labels[] = {"Cut", "Copy", "Paste", nullptr, "Select All"};
        for (int i = 0; i < 5; ++i) {
            if (!methods[i]) {
                menu->addSeparator();
                continue;
            }
            const char* method = methods[i];
            menu->addAction(labels[i], widget,
                            [widget, method] { QMetaObject::invokeMethod(widget, method); });
        }
        menu->popup(origin->mapToGlobal(pos));
    });
}

// Walks the whole child tree depth-first, recursing into the matched editors too; widgets added
// after the call are not bound.
void apply_right_click_to_all(QWidget* parent) {
    if (!parent) return;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QTextEdit*>(w)) {
            bind_right_click(w);
        }
        apply_right_click_to_all(w);
    }
}

// ------------------------------------------------------------ field builders

namespace {

// Example: "&Name: " becomes "Name": trimmed, trailing colons dropped, mnemonic ampersands
// removed.
QString accessible_text(QString text) {
    text = text.trimmed();
    while (text.endsWith(':')) text.chop(1);
    return text.remove('&').trimmed();
}

}  // namespace

void name_field(QWidget* field, QLabel* label) {
    // The buddy lets the label's mnemonic move focus to the field.
    label->setBuddy(field);
    name_field(field, label->text());
}

void name_field(QWidget* field, const QString& name) {
    field->setAccessibleName(accessible_text(name));
}

QLabel* field_label(QWidget* parent, const QString& text, QWidget* field) {
    auto* label = new QLabel(text, parent);
    if (field) name_field(field, label);
    return label;
}

namespace {

// Room left for `added` units where `current` hold and a limit of `limit`
// applies: at most what keeps the text within max(limit, current), never
// ending inside a surrogate pair.
qsizetype room_for(QStringView added, qsizetype current, qsizetype limit) {
    // Example: limit 10, current 8, adding 5 gives 2, or 1 if the second added unit is a high
    // surrogate; with current 12 over a limit of 10 the room is 0.
    qsizetype room = qMax<qsizetype>(0, qMax(limit, current) - current);
    if (room >= added.size()) return added.size();
    if (room > 0 && added.at(room - 1).isHighSurrogate()) --room;
    return room;
}

// QLineEdit::setMaxLength would cut a stored longer value on setText, so the
// limit is a validator: it checks only the user's edits (the field is
// "modified" then) and lets a text that is already longer shrink.
class LengthValidator : public QValidator {
  public:
    LengthValidator(QLineEdit* field, int limit)
        : QValidator(field), m_field(field), m_limit(limit) {
        // m_last_size follows every text change, so validate knows the length before the edit
        // under test.
        m_last_size = field->text().size();
        QObject::connect(field, &QLineEdit::textChanged, this,
                         [this](const QString& text) { m_last_size = text.size(); });
    }

    State validate(QString& input, int& pos) const override {
        // Text set by the program, before the user modifies the field, always passes.
        if (input.size() <= m_limit || !m_field->isModified()) return Acceptable;
        // A text already over the limit may keep its previous length, so it can shrink but not
        // grow: with limit 10 and previous length 14, 14 passes and 15 does not.
        const qsizetype allowed = qMax<qsizetype>(m_limit, m_last_size);
        if (input.size() <= allowed) return Acceptable;
        // With a refusal callback set, an over-long edit is refused whole rather than cut.
        if (m_refused) {
            m_refused();
            return Invalid;
        }
        // Cut what was just inserted, which ends at the cursor, to fit.
        qsizetype excess = input.size() - allowed;
        qsizetype start = pos - excess;
        // An excess larger than the cursor position cannot be an insertion ending at the cursor,
        // so the edit is refused.
        if (start < 0) return Invalid;
        // Removing one more unit avoids leaving half of a surrogate pair behind.
        if (start > 0 && input.at(start - 1).isHighSurrogate()) {
            --start;
            ++excess;
        }
        input.remove(start, excess);
        pos = int(start);
        return Acceptable;
    }

    // Public so refuse_long_urls can set it after the validator is installed.
    std::function<void()> m_refused;

  private:
    QLineEdit* m_field;
    int m_limit;
    qsizetype m_last_size = 0;
};

// A plain-text box whose typing, pasting and dropping stop at a limit;
// setPlainText is left alone, so stored longer text loads whole.
class LimitedTextBox : public QPlainTextEdit {
  public:
    LimitedTextBox(const QString& text, QWidget* parent, int limit)
        : QPlainTextEdit(text, parent), m_limit(limit) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString typed = event->text();
        const bool line_break = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Only printable text and Return or Enter count as insertions; shortcuts, deletions and
        // navigation always pass through.
        const bool inserts = line_break || (!typed.isEmpty() && typed.at(0).isPrint());
        if (inserts && room(line_break ? QStringView(u"\n") : QStringView(typed)) <
                           (line_break ? 1 : typed.size())) {
            // A key whose whole text does not fit is swallowed rather than cut, and accepted so it
            // goes no further.
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void insertFromMimeData(const QMimeData* source) override {
        // Non-text data goes to the base class unchecked.
        if (!source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
        const QString text = source->text();
        const qsizetype fits = room(text);
        // Text with no room is dropped; otherwise the part that fits is inserted, replacing the
        // selection.
        if (fits == 0 && !text.isEmpty()) return;
        textCursor().insertText(text.left(fits));
        ensureCursorVisible();
    }

  private:
    // Units of `added` that fit once the selection it replaces is gone.
    qsizetype room(QStringView added) const {
        const QTextCursor cursor = textCursor();
        // characterCount includes a final paragraph separator, hence the -1; the selection is
        // subtracted because the insertion replaces it.
        const qsizetype current =
            document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
        // The limit rises to the present length, so loaded longer text can be edited but not
        // grown: limit 10, text 14 with 3 selected gives current 11 and limit 14, so at most 3
        // units replace the selection.
        return room_for(added, current, qMax<qsizetype>(m_limit, document()->characterCount() - 1));
    }

    int m_limit;
};

}  // namespace

QLineEdit* entry(QWidget* parent, const QString& name, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    // Every entry gets the length validator, so refuse_long_urls later finds and reuses it.
    e->setValidator(new LengthValidator(e, ENTRY_MAX_CHARS));
    name_field(e, name);
    return e;
}

QPlainTextEdit* text_box(QWidget* parent, const QString& name, const QString& text, int max_chars) {
    auto* box = new LimitedTextBox(text, parent, max_chars);
    // Tab moves focus on instead of inserting a tab character.
    box->setTabChangesFocus(true);
    name_field(box, name);
    return box;
}

void refuse_long_urls(QLineEdit* field, std::function<void()> refused) {
    // The limit check runs inside the field's edit; the message waits for it.
    auto* validator =
        const_cast<LengthValidator*>(dynamic_cast<const LengthValidator*>(field->validator()));
    if (!validator) {
        validator = new LengthValidator(field, URL_MAX_CHARS);
        field->setValidator(validator);
    }
    // Refusals before the message is up give one message.
    QPointer<QLineEdit> guard(field);
    // pending is shared by the callback and the queued call: refusals before the zero-delay timer
    // fires are merged into one message, and clearing it before refused runs lets a later refusal
    // queue again.
    auto pending = std::make_shared<bool>(false);
    validator->m_refused = [guard, pending, refused = std::move(refused)] {
        if (!guard || !refused || *pending) return;
        *pending = true;
        // The timer is owned by the field, so the message is dropped if the field is deleted
        // first.
        QTimer::singleShot(0, guard.data(), [pending, refused] {
            *pending = false;
            refused();
        });
    };
}

QComboBox* option_menu(QWidget* parent, const QString& name, const QStringList& options) {
    auto* menu = new QComboBox(parent);
    menu->addItems(options);
    name_field(menu, name);
    return menu;
}

// ------------------------------------------------------------ button colours

namespace {

// Greyed, but still told apart from the background.
QString disabled_text_on(const QString& background) {
    // Backgrounds that take white text get a light grey, those that take black a dark grey.
    return readable_text_on(background) == "#ffffff" ? "#b0b0b0" : "#4a4a4a";
}

}  // namespace

QString readable_text_on(const QString& background) {
    const QColor c(background);
    // An unparseable colour gets white text.
    if (!c.isValid()) return "#ffffff";
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // Relative luminance from linearised channels; for example #808080 gives about 0.216, a
    // contrast of 3.95 against white and 5.32 against black, so black wins.
    const double l =
        0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    // Contrast against white is 1.05/(l+0.05), against black (l+0.05)/0.05.
    return 1.05 / (l + 0.05) >= (l + 0.05) / 0.05 ? "#ffffff" : "#000000";
}

QString caption(const QString& text) {
    // Doubling each ampersand makes a button show it literally instead of marking a shortcut:
    // "R&D" becomes "R&&D".
    return QString(text).replace("&", "&&");
}

QPushButton* action_button(QWidget* parent, const QString& label, QObject* context,
                           std::function<void()> action) {
    auto* b = new QPushButton(caption(label), parent);
    // With autoDefault off, a focused button does not become the default button of a dialog.
    b->setAutoDefault(false);
    if (action) QObject::connect(b, &QPushButton::clicked, context, std::move(action));
    return b;
}

QString button_style(const QString& colour, const QString& hover) {
    // Without an explicit hover colour, the hover shade is the base colour darkened to 80% of its
    // value; each background gets its own readable text colour.
    const QString under = hover.isEmpty() ? QColor(colour).darker(125).name() : hover;
    return QString(
               "QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
               "padding: 4px 10px; }"
               "QPushButton:hover { background: %3; color: %4; }"
               "QPushButton:disabled { background: %1; color: %5; }")
        .arg(colour, readable_text_on(colour), under, readable_text_on(under),
             disabled_text_on(colour));
}

void set_button_colour(QPushButton* button, const QString& colour, const QString& hover) {
    // The property lets button_colour read the base colour back; a button never set reads an empty
    // string.
    button->setProperty("button_colour", colour);
    button->setStyleSheet(button_style(colour, hover));
}

QString button_colour(const QPushButton* button) {
    return button->property("button_colour").toString();
}

}  // namespace quorvik::ui
