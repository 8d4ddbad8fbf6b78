/*
 * Gives the application a dark look: a dark palette and a style built on Fusion that redraws the
 * parts Fusion outlines too faintly, using the contrast colours defined here. ContrastStyle
 * overrides drawPrimitive, drawControl and drawComplexControl. It draws check boxes, radio
 * buttons, text field frames, focus rectangles, determinate progress bars, sliders and scroll bar
 * handles itself, and passes everything else to Fusion. use_dark_appearance installs the style
 * first and the palette after it, on the application and on tool tips.
 */
#include "ui/dark_appearance.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolTip>
#include <algorithm>

namespace quorvik::ui {

namespace {

// Parts that are not text stand out 3:1 from what is next to them on every
// dark background in use (#000000 up to #4A4A4A); Fusion draws their edges
// a shade off the window colour, at about 1.1:1.
const QColor EDGE("#A0A0A0");           // indicators, grooves and text fields
const QColor FOCUS("#5DADE2");          // the keyboard focus: 3.5:1 on #4A4A4A
const QColor HANDLE("#8C8C8C");         // a scroll bar's handle on its track
const QColor HANDLE_ACTIVE("#B4B4B4");  // under the pointer or held
const QColor SLIDER_HANDLE("#E6E6E6");  // 3.4:1 on the highlight beside it

// Both flags are needed: focus gained by a mouse click alone does not count, only focus once the
// keyboard has been used.
bool keyboard_focus(const QStyleOption* o) {
    return (o->state & QStyle::State_HasFocus) && (o->state & QStyle::State_KeyboardFocusChange);
}

// A crisp one-pixel outline just inside `r`.
void outline(QPainter* p, const QRect& r, const QColor& pen, const QBrush& fill) {
    // Antialiasing off keeps the 1 px line on the pixel grid. A rectangle drawn with a 1 px pen
    // covers one pixel more than its size each way, so shrinking by one keeps the outline inside
    // r: a 16 by 16 r gives an outline on pixels 0 to 15.
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QPen(pen, 1));
    p->setBrush(fill);
    p->drawRect(r.adjusted(0, 0, -1, -1));
}

class ContrastStyle : public QProxyStyle {
  public:
    // QProxyStyle takes ownership of the Fusion style it wraps.
    ContrastStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* o, QPainter* p,
                       const QWidget* w) const override {
        switch (element) {
            // Check boxes and radio buttons are drawn wholly here; Fusion draws none of their
            // indicator.
            case PE_IndicatorCheckBox:
                return draw_check_box(o, p);
            case PE_IndicatorRadioButton:
                return draw_radio_button(o, p);
            case PE_FrameFocusRect:
                // Shown once the keyboard is used, as Fusion does.
                if (!(o->state & State_KeyboardFocusChange)) return;
                // Each override saves and restores the painter because outline changes its pen,
                // brush and antialiasing.
                p->save();
                outline(p, o->rect, FOCUS, Qt::NoBrush);
                p->restore();
                return;
            case PE_FrameLineEdit:
                p->save();
                // A line edit's edge turns blue on any focus, a mouse click included, and its
                // inside is filled with the Base colour.
                outline(p, o->rect, (o->state & State_HasFocus) ? FOCUS : EDGE,
                        o->palette.brush(QPalette::Base));
                p->restore();
                return;
            case PE_Frame:
                // The frame of a multi-line text field; lists and tables keep theirs.
                if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) {
                    p->save();
                    outline(p, o->rect, (o->state & State_HasFocus) ? FOCUS : EDGE, Qt::NoBrush);
                    p->restore();
                    return;
                }
                break;
            default:
                break;
        }
        QProxyStyle::drawPrimitive(element, o, p, w);
    }

    void drawControl(ControlElement element, const QStyleOption* o, QPainter* p,
                     const QWidget* w) const override {
        if (element == CE_ProgressBarGroove) {
            p->save();
            // The groove gets an EDGE outline over the Base colour; the filled part is drawn
            // separately as CE_ProgressBarContents.
            outline(p, o->rect, EDGE, o->palette.brush(QPalette::Base));
            p->restore();
            return;
        }
        if (element == CE_ProgressBarContents) {
            const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(o);
            // A bar without a range moves to and fro: Fusion's animation.
            if (bar && bar->maximum > bar->minimum) return draw_progress(bar, p);
        }
        QProxyStyle::drawControl(element, o, p, w);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* o, QPainter* p,
                            const QWidget* w) const override {
        if (const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(o)) {
            if (control == CC_Slider) return draw_slider(s, p, w);
            // Fusion draws the whole scroll bar first, and the groove and handle are then painted
            // over it, which leaves only its arrow buttons showing. Swapping the order would bury
            // the new handle under Fusion's.
            if (control == CC_ScrollBar) {
                QProxyStyle::drawComplexControl(control, o, p, w);  // its arrow buttons
                return draw_scroll_bar(s, p, w);
            }
        }
        QProxyStyle::drawComplexControl(control, o, p, w);
    }

  private:
    // Keyboard focus wins over everything; otherwise the edge is EDGE when enabled and the
    // disabled text colour when not.
    static QColor edge_of(const QStyleOption* o) {
        if (keyboard_focus(o)) return FOCUS;
        return (o->state & State_Enabled) ? EDGE
                                          : o->palette.color(QPalette::Disabled, QPalette::Text);
    }

    static void draw_check_box(const QStyleOption* o, QPainter* p) {
        p->save();
        const QRect r = o->rect;
        // A pressed box is filled with the Button colour as feedback, a resting one with Base.
        const QPalette::ColorRole fill =
            (o->state & State_Sunken) ? QPalette::Button : QPalette::Base;
        outline(p, r, edge_of(o), o->palette.brush(fill));
        const QColor mark = o->palette.color(QPalette::Text);
        if (o->state & State_NoChange) {
            // The partial state is a square inset by a quarter on each side, so a 16 px box gets
            // an 8 px square.
            p->fillRect(r.adjusted(r.width() / 4, r.height() / 4, -r.width() / 4, -r.height() / 4),
                        mark);
        } else if (o->state & State_On) {
            p->setRenderHint(QPainter::Antialiasing, true);
            const QRectF f(r);
            QPainterPath path;
            // The tick's three points are fractions of the box, so it scales with the indicator's
            // size.
            path.moveTo(f.left() + f.width() * 0.22, f.top() + f.height() * 0.52);
            path.lineTo(f.left() + f.width() * 0.42, f.top() + f.height() * 0.72);
            path.lineTo(f.left() + f.width() * 0.78, f.top() + f.height() * 0.30);
            // The stroke is 14% of the height with a 1.5 px floor: 2.24 px on a 16 px box.
            p->setPen(QPen(mark, std::max(1.5, f.height() * 0.14), Qt::SolidLine, Qt::RoundCap,
                           Qt::RoundJoin));
            p->setBrush(Qt::NoBrush);
            p->drawPath(path);
        }
        p->restore();
    }

    static void draw_radio_button(const QStyleOption* o, QPainter* p) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        // The half-pixel inset runs the 1 px pen through pixel centres, so the antialiased circle
        // stays inside o->rect.
        const QRectF r = QRectF(o->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(QPen(edge_of(o), 1));
        p->setBrush(
            o->palette.brush((o->state & State_Sunken) ? QPalette::Button : QPalette::Base));
        p->drawEllipse(r);
        if (o->state & State_On) {
            // The dot's radius is 27% of the circle's width: about 4 px in a 15 px circle.
            const qreal dot = r.width() * 0.27;
            p->setPen(Qt::NoPen);
            p->setBrush(o->palette.color(QPalette::Text));
            p->drawEllipse(r.center(), dot, dot);
        }
        p->restore();
    }

    static void draw_progress(const QStyleOptionProgressBar* bar, QPainter* p) {
        const QRect inner = bar->rect.adjusted(2, 2, -2, -2);
        // The subtraction is done in 64 bits, so a range such as INT_MIN to INT_MAX cannot
        // overflow. The caller comes here only with maximum above minimum, so the divisor is never
        // 0. clamp keeps progress outside the range between 0 and 1. Example: a range of 0 to 200
        // at 50 gives 0.25.
        const double done = std::clamp(double(qint64(bar->progress) - bar->minimum) /
                                           double(qint64(bar->maximum) - bar->minimum),
                                       0.0, 1.0);
        QRect chunk = inner;
        if (bar->state & State_Horizontal) {
            // Rounded to the nearest pixel: 0.25 of a 96 px inner width is 24 px.
            const int width = int(inner.width() * done + 0.5);
            // The fill starts at the right when exactly one of inverted appearance and
            // right-to-left holds, since the two cancel out.
            const bool from_right = bar->invertedAppearance != (bar->direction == Qt::RightToLeft);
            chunk.setWidth(width);
            if (from_right) chunk.moveRight(inner.right());
        } else {
            const int height = int(inner.height() * done + 0.5);
            chunk.setHeight(height);
            // Vertical bars fill upward from the bottom unless inverted.
            if (!bar->invertedAppearance) chunk.moveBottom(inner.bottom());
        }
        if (!chunk.isEmpty()) p->fillRect(chunk, bar->palette.color(QPalette::Highlight));
    }

    void draw_slider(const QStyleOptionSlider* s, QPainter* p, const QWidget* w) const {
        const QRect groove = subControlRect(CC_Slider, s, SC_SliderGroove, w);
        const QRect handle = subControlRect(CC_Slider, s, SC_SliderHandle, w);
        const bool horizontal = s->orientation == Qt::Horizontal;
        p->save();
        if (s->subControls & SC_SliderGroove) {
            // A 6 px groove across the middle of Fusion's groove rectangle.
            QRect g = horizontal ? QRect(groove.left(), groove.center().y() - 2, groove.width(), 6)
                                 : QRect(groove.center().x() - 2, groove.top(), 6, groove.height());
            // While enabled, the groove edge stays EDGE even with keyboard focus, which the handle
            // shows instead; when disabled it takes the greyed text colour.
            outline(p, g, (s->state & State_Enabled) ? EDGE : edge_of(s),
                    s->palette.brush(QPalette::Base));
            // The part up to the handle shows the value.
            QRect filled = g.adjusted(1, 1, -1, -1);
            if (horizontal) {
                // The filled part runs from one end of the groove to the handle's centre;
                // upsideDown picks which end.
                if (s->upsideDown)
                    filled.setLeft(handle.center().x());
                else
                    filled.setRight(handle.center().x());
            } else {
                if (s->upsideDown)
                    filled.setBottom(handle.center().y());
                else
                    filled.setTop(handle.center().y());
            }
            // A disabled slider shows no filled part.
            if (!filled.isEmpty() && (s->state & State_Enabled))
                p->fillRect(filled, s->palette.color(QPalette::Highlight));
        }
        p->restore();
        if (s->subControls & SC_SliderTickmarks) {
            // A copy with only the tick marks lets Fusion draw the ticks without also drawing its
            // own groove and handle.
            QStyleOptionSlider ticks(*s);
            ticks.subControls = SC_SliderTickmarks;
            QProxyStyle::drawComplexControl(CC_Slider, &ticks, p, w);
        }
        if (s->subControls & SC_SliderHandle) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing, true);
            const bool focus = s->state & State_HasFocus;
            // The handle gets a 2 px FOCUS ring on any focus and no outline otherwise.
            p->setPen(focus ? QPen(FOCUS, 2) : QPen(Qt::NoPen));
            p->setBrush((s->state & State_Enabled)
                            ? SLIDER_HANDLE
                            : s->palette.color(QPalette::Disabled, QPalette::Text));
            p->drawRoundedRect(QRectF(handle).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
            p->restore();
        }
    }

    void draw_scroll_bar(const QStyleOptionSlider* s, QPainter* p, const QWidget* w) const {
        const QRect groove = subControlRect(CC_ScrollBar, s, SC_ScrollBarGroove, w);
        const QRect handle = subControlRect(CC_ScrollBar, s, SC_ScrollBarSlider, w);
        p->save();
        p->fillRect(groove, s->palette.color(QPalette::Base));
        // The handle is drawn only when the bar can actually scroll and the handle rectangle is
        // valid.
        if ((s->subControls & SC_ScrollBarSlider) && handle.isValid() && s->maximum > s->minimum) {
            // Hovering or holding lightens the handle only when the pointer is on the handle
            // itself, not elsewhere on the bar.
            const bool active = s->activeSubControls & SC_ScrollBarSlider;
            const bool held = active && (s->state & State_Sunken);
            const bool hovered = active && (s->state & State_MouseOver);
            // The handle is inset 2 px across the bar and 1 px along it, which leaves it narrower
            // than the groove.
            const QRect h = s->orientation == Qt::Horizontal ? handle.adjusted(1, 2, -1, -2)
                                                             : handle.adjusted(2, 1, -2, -1);
            p->setRenderHint(QPainter::Antialiasing, true);
            p->setPen(Qt::NoPen);
            p->setBrush((held || hovered) ? HANDLE_ACTIVE : HANDLE);
            p->drawRoundedRect(QRectF(h), 3, 3);
        }
        p->restore();
    }
};

}  // namespace

QPalette dark_palette() {
    const QColor window("#2B2B2B");
    const QColor base("#1E1E1E");
    const QColor text("#E6E6E6");
    const QColor highlight("#2A82DA");
    // Greyed text stays legible without looking active.
    const QColor disabled("#8C8C8C");

    // setColor without a group sets every group, so Active and Inactive share these values; the
    // Disabled overrides below must come after them, or these calls would overwrite them.
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor("#262626"));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor("#353535"));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor("#FF6B6B"));
    p.setColor(QPalette::ToolTipBase, QColor("#3A3A3A"));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor("#9A9A9A"));
    p.setColor(QPalette::Highlight, highlight);
    // Black reads on this blue (5.3:1); white would not reach 4.5:1.
    p.setColor(QPalette::HighlightedText, QColor("#000000"));
    // Links sit on window and base colours: a lighter blue reads on both.
    p.setColor(QPalette::Link, QColor("#5DADE2"));
    p.setColor(QPalette::LinkVisited, QColor("#B48EDB"));
    p.setColor(QPalette::Light, QColor("#4A4A4A"));
    p.setColor(QPalette::Midlight, QColor("#3C3C3C"));
    p.setColor(QPalette::Mid, QColor("#262626"));
    p.setColor(QPalette::Dark, QColor("#1A1A1A"));
    p.setColor(QPalette::Shadow, QColor("#000000"));
    // Besides these three text roles, only the highlight pair gets a disabled colour; every other
    // role looks the same when disabled.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor("#505050"));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
    return p;
}

void use_dark_appearance() {
    // QApplication takes ownership of the style. Setting a style can reset the application
    // palette, so the palette is set after it.
    QApplication::setStyle(new ContrastStyle);
    const QPalette palette = dark_palette();
    QApplication::setPalette(palette);
    // Tool tips keep a palette of their own, so it is set separately.
    QToolTip::setPalette(palette);
}

}  // namespace quorvik::ui
