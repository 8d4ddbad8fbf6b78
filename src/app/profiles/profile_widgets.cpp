/*
 * Builds the small widgets the Profile Creation panes share: a bold heading label, a monospaced
 * text box sized by its line count, and a segmented selector. The selector keeps one checkable
 * button per choice and names each button after its choice. It reads its value back from the first
 * checked button. Clicks and arrow keys both go through set_value, which checks every button whose
 * name matches and unchecks the rest.
 */
#include "app/profiles/profile_widgets.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "appearance/theme_painter.h"

namespace quorvik {

QLabel* bold_label(QWidget* parent, const QString& text, int size) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(size);
    f.setBold(true);
    label->setFont(f);
    return label;
}

// The minimum height fits `lines` rows of the monospaced font, plus both frame edges, plus 8
// pixels of slack; with 5 lines of 15-pixel spacing and a 1-pixel frame it is 75 + 2 + 8 = 85.
void style_box(QPlainTextEdit* box, const char* background, const char* text, int lines) {
    QFont f("Courier");
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(10);
    box->setFont(f);
    box->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; border: 1px solid "
                               "#333; }")
                           .arg(background, text));
    box->setMinimumHeight(lines * QFontMetrics(f).lineSpacing() + 2 * box->frameWidth() + 8);
}

SegmentedSelector::SegmentedSelector(QWidget* parent, const QStringList& choices,
                                     const QString& current)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const QString& choice : choices) {
        auto* b = new QPushButton(choice, this);
        // The object name holds the choice, so value() and set_value() find a button by its name
        // rather than by its position in the row.
        b->setObjectName(choice);
        b->setAccessibleName(choice);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setChecked(choice == current);
        // Its own colours: under the theme's one button colour the checked
        // choice could not be told apart.
        b->setProperty(THEME_SKIP_PROPERTY, true);
        b->setStyleSheet(
            "QPushButton { background: #3A3A3A; color: #E6E6E6; border: 1px solid #5A5A5A; "
            "padding: 4px 6px; }"
            "QPushButton:hover { background: #474747; }"
            "QPushButton:checked { background: #2A82DA; color: #000000; border-color: #2A82DA; }");
        // A click checks its choice, the checked one included; no group, so
        // that Tab visits every choice and not only the checked one.
        connect(b, &QPushButton::clicked, this, [this, choice] { set_value(choice); });
        b->installEventFilter(this);
        m_buttons << b;
        row->addWidget(b, 1);
    }
    // Chains the buttons in row order so that Tab walks them from left to right.
    for (qsizetype i = 1; i < m_buttons.size(); ++i) setTabOrder(m_buttons[i - 1], m_buttons[i]);
}

// The first checked button wins; with none checked, as when `current` matched no choice, the value
// is an empty string.
QString SegmentedSelector::value() const {
    for (QPushButton* b : m_buttons) {
        if (b->isChecked()) return b->objectName();
    }
    return {};
}

// A choice that matches no button leaves every button unchecked.
void SegmentedSelector::set_value(const QString& choice) {
    for (QPushButton* b : m_buttons) b->setChecked(b->objectName() == choice);
}

bool SegmentedSelector::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled; every other event goes on to the button untouched.
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int step = key == Qt::Key_Left || key == Qt::Key_Up      ? -1
                     : key == Qt::Key_Right || key == Qt::Key_Down ? 1
                                                                   : 0;
    const qsizetype at = m_buttons.indexOf(static_cast<QPushButton*>(watched));
    // Non-arrow keys, and keys on a widget that is not one of these buttons, are left to Qt.
    // Adding the size before the modulo below keeps the index non-negative, so the row wraps: with
    // three buttons, Left on the first gives (0 - 1 + 3) % 3 = 2, the last.
    if (step == 0 || at < 0) return false;
    // The arrows move the choice along the row, as in a group of options.
    QPushButton* next = m_buttons[(at + step + m_buttons.size()) % m_buttons.size()];
    next->setFocus(Qt::TabFocusReason);
    // The click runs set_value through the clicked connection, so the focus and the checked choice
    // move together.
    next->click();
    // Consuming the key keeps the button from handling the arrow itself.
    return true;
}

}  // namespace quorvik
