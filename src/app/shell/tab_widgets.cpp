/*
 * Builds the widgets the content tabs share and binds option menus to a BoundText. show_menu_value
 * keeps at most one extra entry, tagged with EXTRA_ROLE, for a value that matches none of the
 * choices. bind_option_menu calls it at once, on each user choice and on each change of the value,
 * keeping menu and value in step both ways.
 */
#include "app/shell/tab_widgets.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>

#include "appearance/tab_help.h"
#include "ui/bound_value.h"
#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// Marks the entry that shows a value which is none of the choices.
constexpr int EXTRA_ROLE = Qt::UserRole + 1;

}  // namespace

QLabel* tab_heading(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(18);
    f.setBold(true);
    label->setFont(f);
    return label;
}

QPushButton* tab_help_button(QWidget* parent, const QString& tab_name) {
    auto* b = new QPushButton(QString::fromUtf8("\u2753 Help"), parent);
    b->setAutoDefault(false);
    b->setFixedSize(80, 28);
    b->setFont(QFont("Arial", 9));
    ui::set_button_colour(b, "#555555", "#666666");
    ui::name_field(b, tab_name + " Help");
    QObject::connect(b, &QPushButton::clicked, b,
                     [b, tab_name] { show_tab_help(b->window(), tab_name); });
    return b;
}

QScrollArea* input_column(QWidget* page, int width, const char* name) {
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(width);
    return scroll;
}

void set_input_column_content(QScrollArea* scroll, QWidget* content) {
    scroll->setWidget(content);
    // setWidget paints the content; the column shows the page behind it.
    content->setAutoFillBackground(false);
    // The viewport is cleared too, or it would paint its own background over the page.
    scroll->viewport()->setAutoFillBackground(false);
}

QPlainTextEdit* output_area(QWidget* parent, const QString& name, const QString& text_colour) {
    QPlainTextEdit* box = ui::text_box(parent, name);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont mono("Consolas", 11);
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    box->setFont(mono);
    box->setStyleSheet(
        QString("QPlainTextEdit { background: #1e1e1e; color: %1; border: 1px solid #333; }")
            .arg(text_colour));
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, QColor(text_colour));
    pal.setColor(QPalette::Base, QColor("#1e1e1e"));
    box->setPalette(pal);
    return box;
}

void show_menu_value(QComboBox* menu, const QString& value) {
    // Blocked so the removals, additions and index change here emit none of the menu's signals.
    const QSignalBlocker block(menu);
    // Walks backwards so that each removal leaves the indices still to be checked in place; an
    // extra entry equal to `value` is kept for reuse.
    for (int i = menu->count() - 1; i >= 0; --i) {
        if (menu->itemData(i, EXTRA_ROLE).toBool() && menu->itemText(i) != value) {
            menu->removeItem(i);
        }
    }
    int at = menu->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Example: with choices A and B, value "C" adds a tagged "C" and selects it, and a later "A"
    // removes "C". An empty value that matches nothing leaves `at` at -1, which clears the
    // selection.
    if (at < 0 && !value.isEmpty()) {
        menu->addItem(value);
        at = menu->count() - 1;
        menu->setItemData(at, true, EXTRA_ROLE);
    }
    menu->setCurrentIndex(at);
}

void bind_option_menu(QComboBox* menu, BoundText* value) {
    show_menu_value(menu, value->get());
    QObject::connect(menu, &QComboBox::textActivated, value, [menu, value](const QString& text) {
        value->set(text);
        // Refreshed at once, so a leftover extra entry goes as soon as a real choice is picked.
        show_menu_value(menu, text);
    });
    QObject::connect(value, &BoundText::changed, menu,
                     [menu](const QString& v) { show_menu_value(menu, v); });
}

void put_on_clipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace quorvik
