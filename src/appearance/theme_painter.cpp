#include "appearance/theme_painter.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>

#include "ui/ui_kit.h"

namespace quorvik {

namespace {

// Everything from this marker on is the theme's; the rest is the widget's own.
const QString MARKER = "/*theme*/";

int next_theme_id() {
    static int id = 0;
    return ++id;
}

// A selector that matches only this widget, never its children, and beats
// an object-name rule of the widget's own style sheet.
QString own_selector(QWidget* w) {
    QVariant id = w->property("theme_id");
    if (!id.isValid()) {
        id = next_theme_id();
        w->setProperty("theme_id", id);
    }
    static const QRegularExpression plain_name("^[A-Za-z_][A-Za-z0-9_-]*$");
    QString sel = QString(".") + QString(w->metaObject()->className()).replace("::", "--");
    if (plain_name.match(w->objectName()).hasMatch()) sel += "#" + w->objectName();
    return sel + QString("[theme_id=\"%1\"]").arg(id.toInt());
}

QString own_style(const QWidget* w) {
    const QString sheet = w->styleSheet();
    const int at = sheet.indexOf(MARKER);
    return at < 0 ? sheet : sheet.left(at);
}

void set_theme_rule(QWidget* w, const QString& rule) {
    QString own = own_style(w);
    // Bare declarations cannot stand beside a rule: make them the widget's own rule.
    if (!own.trimmed().isEmpty() && !own.contains('{')) own = own_selector(w) + " { " + own + " }";
    const QString sheet = own + MARKER + rule;
    if (sheet != w->styleSheet()) w->setStyleSheet(sheet);
}

// Text colour that reads on `background`: the theme's when it does,
// otherwise black or white.
QString readable(const QString& text, const QString& background) {
    if (contrast_ratio(QColor(text), QColor(background)) >= 4.5) return text;
    return ui::readable_text_on(background);
}

// The background the widget's own style sheet gives it, if any.
QString own_background(const QWidget* w) {
    static const QRegularExpression re("background(?:-color)?\\s*:\\s*(#[0-9A-Fa-f]{6})");
    const auto m = re.match(own_style(w));
    return m.hasMatch() ? m.captured(1) : QString();
}

template <class T>
bool is_exactly(const QWidget* w) {
    return w->metaObject() == &T::staticMetaObject;
}

// Frames, scroll areas, the page of a tab and the content of a scroll area.
bool is_frame(const QWidget* w) {
    if (is_exactly<QFrame>(w) || is_exactly<QScrollArea>(w)) return true;
    if (w->property(THEME_FRAME_PROPERTY).toBool()) return true;
    if (!is_exactly<QWidget>(w)) return false;
    QWidget* parent = w->parentWidget();
    if (parent && qobject_cast<QStackedWidget*>(parent) &&
        qobject_cast<QTabWidget*>(parent->parentWidget()))
        return true;
    // The content of a scroll area sits in its viewport.
    QWidget* area = parent ? parent->parentWidget() : nullptr;
    auto* scroll = qobject_cast<QScrollArea*>(area);
    return scroll && scroll->widget() == w;
}

// The colour a transparent widget is drawn on: its own background, else
// that of the nearest frame (which the pass recolours) or other widget that
// paints one.
QString painted_background(const QWidget* w, const Theme& t) {
    for (const QWidget* a = w; a; a = a->parentWidget()) {
        if (a != w && is_frame(a)) return t.fg_color;
        const QString own = own_background(a);
        if (!own.isEmpty()) return own;
        if (a->isWindow()) return a->palette().color(QPalette::Window).name();
    }
    return t.fg_color;
}

void recolour_one(QWidget* w, const Theme& t) {
    if (is_frame(w)) {
        set_theme_rule(w, QString("%1 { background: %2; }").arg(own_selector(w), t.fg_color));
    } else if (is_exactly<QLineEdit>(w)) {
        set_theme_rule(w, QString("%1 { background: %2; border: 1px solid %3; color: %4; }")
                              .arg(own_selector(w), t.entry_color, t.accent_color,
                                   readable(t.text_color, t.entry_color)));
    } else if (is_exactly<QLabel>(w)) {
        set_theme_rule(w,
                       QString("%1 { color: %2; }")
                           .arg(own_selector(w), readable(t.text_color, painted_background(w, t))));
    } else if (auto* button = qobject_cast<QPushButton*>(w); button && is_exactly<QPushButton>(w)) {
        if (ui::button_colour(button) == t.success_color) return;
        button->setProperty("button_colour", t.button_color);
        const QString sel = own_selector(w);
        // Flat: without a border the style draws no bevel over the colour.
        const QString padding = own_style(w).contains("padding") ? "" : " padding: 4px 10px;";
        set_theme_rule(w, QString("%1 { background: %2; color: %3; border: none; "
                                  "border-radius: 6px;%6 }"
                                  "%1:hover { background: %4; color: %5; }")
                              .arg(sel, t.button_color, ui::readable_text_on(t.button_color),
                                   t.button_hover, ui::readable_text_on(t.button_hover), padding));
    }
}

}  // namespace

void update_widget_colors(QWidget* widget, const Theme& theme) {
    if (!widget || widget->property(THEME_SKIP_PROPERTY).toBool()) return;
    try {
        recolour_one(widget, theme);
    } catch (...) {
        // One widget that cannot take the colours must not stop the rest.
    }
    // The insides of text boxes, tables and option menus are not ours.
    if (qobject_cast<QAbstractScrollArea*>(widget) && !qobject_cast<QScrollArea*>(widget)) return;
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        update_widget_colors(child, theme);
    }
}

void apply_theme_to_ui(QWidget* window, const Theme& theme) {
    if (!window) return;
    try {
        QPalette p = window->palette();
        p.setColor(QPalette::Window, QColor(theme.bg_color));
        window->setPalette(p);
        window->setAutoFillBackground(true);
        set_theme_rule(window,
                       QString("%1 { background: %2; }").arg(own_selector(window), theme.bg_color));
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            update_widget_colors(child, theme);
        }
    } catch (...) {
    }
}

}  // namespace quorvik
