// Parts of the window that are not text, measured on grabs of what is
// drawn: each must stand out 3:1 from what is next to it.
#pragma once

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "appearance/theme.h"

namespace quorvik::test {

// Builds the label used in failure messages: the class name, the accessible name (or the object
// name when that is empty) cut to 40 characters, and the window's title, or the window's object
// name when the title is empty.
inline QString control_name(const QWidget* w) {
    const QString text = w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName();
    return QString("%1 '%2' in %3")
        .arg(w->metaObject()->className(), text.left(40),
             w->window()->windowTitle().isEmpty() ? w->window()->objectName()
                                                  : w->window()->windowTitle());
}

// Each coordinate is clamped into the image. The probes that reach 3 pixels past a control at the
// grab's border then read the nearest edge pixel instead of a point outside the image.
inline QColor pixel_at(const QImage& shot, QPoint p) {
    return QColor(shot.pixel(std::clamp(p.x(), 0, shot.width() - 1),
                             std::clamp(p.y(), 0, shot.height() - 1)));
}

// The highest contrast against `outside` of the pixels from `from` to `to`.
inline double strongest_on_line(const QImage& shot, QPoint from, QPoint to, const QColor& outside) {
    // Starts at 1, the ratio of a colour to itself. A line whose pixels all match `outside`
    // therefore reports 1.
    double best = 1.0;
    // Takes one sample per pixel along the longer axis. From (0,0) to (5,2) there are 5 steps and
    // 6 samples, both ends included.
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    for (int i = 0; i <= steps; ++i) {
        // Each sample point is interpolated and rounded. For i = 3 on (0,0) to (5,2), (15,6) / 5
        // rounds to (3,1). When `from` equals `to`, steps is 0 and the divisor is held at 1, so
        // the one sample is `from`.
        const QPoint p = from + (to - from) * i / std::max(1, steps);
        best = std::max(best, contrast_ratio(pixel_at(shot, p), outside));
    }
    return best;
}

// Bit flags for the `sides` argument of edge_contrast, combined with |. SIDE_ALL sets all four
// bits (1 + 2 + 4 + 8).
enum Side { SIDE_LEFT = 1, SIDE_RIGHT = 2, SIDE_TOP = 4, SIDE_BOTTOM = 8, SIDE_ALL = 15 };

// How well the edge of `part` (in the shot's coordinates) stands out from
// what is next to it: on each side, from 3 pixels outside to 2 inside, the
// strongest pixel against the one 3 pixels out; the weakest side counts.
inline double edge_contrast(const QImage& shot, const QRect& part, int sides = SIDE_ALL) {
    // Each side is probed along one line through the centre: left and right along row c.y(), top
    // and bottom along column c.x().
    const QPoint c = part.center();
    // Starts at 21 so that the first measured side replaces it. If `sides` selects no bit, 21 is
    // returned and the check passes.
    double weakest = 21.0;
    auto side = [&](int bit, QPoint out, QPoint in) {
        if (!(sides & bit)) return;
        // The outer probe point is its own reference colour. The first sample of each line
        // compares with itself and gives 1, so only pixels that differ from the surroundings raise
        // the value.
        weakest = std::min(weakest, strongest_on_line(shot, out, in, pixel_at(shot, out)));
    };
    // For a part whose left edge is x = 10, the line runs from x = 7 to x = 12: six samples, three
    // outside and three on or inside the edge.
    side(SIDE_LEFT, {part.left() - 3, c.y()}, {part.left() + 2, c.y()});
    side(SIDE_RIGHT, {part.right() + 3, c.y()}, {part.right() - 2, c.y()});
    // A part shorter than five rows (bottom < top + 4) is probed only down to its centre row. This
    // keeps the top line from running into the bottom edge, and the bottom line below does the
    // same.
    side(SIDE_TOP, {c.x(), part.top() - 3},
         {c.x(), part.bottom() >= part.top() + 4 ? part.top() + 2 : c.y()});
    side(SIDE_BOTTOM, {c.x(), part.bottom() + 3},
         {c.x(), part.bottom() >= part.top() + 4 ? part.bottom() - 2 : c.y()});
    return weakest;
}

// A mark inside `part` (a check mark, a radio's dot) against the part's own
// fill, the colour most of its inside has.
inline double mark_contrast(const QImage& shot, const QRect& part) {
    // Leaves out a 3-pixel band inside the border, so the indicator's frame counts toward neither
    // the fill nor the mark. A part 6 pixels or less across leaves an empty rectangle, no counts,
    // and a result of 1.
    const QRect inside = part.adjusted(3, 3, -3, -3);
    // A histogram of the exact RGB values inside.
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[pixel_at(shot, {x, y}).rgb()];
    // The most frequent colour is taken as the fill. On a tie, the first colour met in the hash's
    // iteration order wins, because only a strictly larger count replaces it.
    QRgb fill = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) std::tie(fill, most) = std::pair{it.key(), it.value()};
    double best = 1.0;
    // The result is the highest contrast of any colour present against the fill. One pixel of the
    // mark's full colour is therefore enough, and anti-aliased in-between shades do not lower the
    // result.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        best = std::max(best, contrast_ratio(QColor(it.key()), QColor(fill)));
    return best;
}

// Rebuilds the style option the slider paints with, so that subControlRect places the groove and
// handle where the widget draws them. Both sliders and scroll bars use it.
inline QStyleOptionSlider slider_option(const QAbstractSlider* s) {
    QStyleOptionSlider opt;
    opt.initFrom(s);
    // No parts are listed, because subControlRect is asked for one named part at a time.
    opt.subControls = QStyle::SC_None;
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    // Horizontal sliders are upside down when the inversion flag and right-to-left layout differ.
    // An inverted slider in a left-to-right layout is flipped; in right-to-left it is not.
    // Vertical sliders are upside down unless inverted.
    opt.upsideDown = s->orientation() == Qt::Horizontal
                         ? s->invertedAppearance() != (opt.direction == Qt::RightToLeft)
                         : !s->invertedAppearance();
    if (s->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    if (auto* slider = qobject_cast<const QSlider*>(s)) {
        opt.tickPosition = slider->tickPosition();
        opt.tickInterval = slider->tickInterval();
    }
    // Scroll bars override the rule above: they are upside down exactly when inverted, whatever
    // the orientation or layout direction.
    if (qobject_cast<const QScrollBar*>(s)) opt.upsideDown = s->invertedAppearance();
    return opt;
}

// Whether `w` is drawn whole in its window's grab, with 3 pixels around it
// where scrolling could hide them.
inline bool wholly_shown(const QWidget* w) {
    // A widget that is not visible never counts as shown.
    if (!w->isVisible()) return false;
    // Walks up the ancestors to the window. At each step it checks that the widget's rectangle,
    // grown by the margin and mapped into that ancestor, lies inside the ancestor's rect.
    for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
        // Only the window and a scroll area's viewport demand the 3-pixel band that edge_contrast
        // probes. Any other ancestor needs only the widget itself inside it, since the parts
        // beyond are still drawn in the grab.
        const bool clips = a->isWindow() || qobject_cast<const QAbstractScrollArea*>(
                                                a->parentWidget());  // a viewport
        const int m = clips ? 3 : 0;
        if (!a->rect().contains(
                QRect(w->mapTo(a, QPoint(-m, -m)), w->size() + QSize(2 * m, 2 * m)))) {
            return false;
        }
        // The grab is of the window, so ancestors above it are not checked.
        if (a->isWindow()) break;
    }
    return true;
}

// How the style draws a primitive of `w` in `state` on `behind`: the
// strongest pixel against it.
inline double drawn_contrast(QWidget* w, QStyle::PrimitiveElement element, QStyle::State state,
                             const QColor& behind) {
    // Draws the primitive on its own, without the widget, on a 40 by 24 image filled with
    // `behind`. The result does not depend on whether the control has focus in the grab.
    QStyleOptionButton opt;
    opt.initFrom(w);
    opt.state |= state;
    const QSize size(40, 24);
    // A 4-pixel margin on each side gives a 32 by 16 area at (4,4) for the primitive.
    opt.rect = QRect(QPoint(4, 4), size - QSize(8, 8));
    QStyleOptionFocusRect focus;
    focus.initFrom(w);
    focus.state |= state;
    focus.rect = opt.rect;
    // Focus frames are drawn with a QStyleOptionFocusRect carrying the background colour. Every
    // other element is drawn with the button option built above.
    focus.backgroundColor = behind;
    QImage image(size, QImage::Format_RGB32);
    image.fill(behind);
    QPainter painter(&image);
    if (element == QStyle::PE_FrameFocusRect)
        w->style()->drawPrimitive(element, &focus, &painter, w);
    else
        w->style()->drawPrimitive(element, &opt, &painter, w);
    painter.end();
    // Scans row 12, the image's middle, across its full width. The line crosses both vertical
    // edges of the drawn frame, and every pixel is compared with the fill.
    return strongest_on_line(image, {0, 12}, {39, 12}, behind);
}

// Every control below `top` that is not text, measured on `shot` (a grab of
// `top`): indicators checked and unchecked, the progress bar's groove and
// chunk, slider grooves and handles, scroll bar handles, text field borders
// and the keyboard focus frame. Each below 3:1 is named.
inline QStringList faint_controls(QWidget* top, const QImage& shot, const QString& theme) {
    QStringList bad;
    // Records each measurement below 3:1. With QUORVIK_DEBUG_CONTRAST set, it also saves the grab
    // under a numbered file name and logs the control's position and the sizes. The counter is
    // static, so the numbers run on across calls.
    auto check = [&](QWidget* w, const QString& part, double ratio) {
        if (ratio < 3.0 && qEnvironmentVariableIsSet("QUORVIK_DEBUG_CONTRAST")) {
            static int n = 0;
            const QString f = QString("/tmp/nu/dbg_%1.png").arg(n++);
            shot.save(f);
            qWarning() << f << part << control_name(w) << w->mapTo(top, QPoint()) << w->size()
                       << top->size() << shot.size();
        }
        if (ratio < 3.0)
            bad << QString("%1: %2 of %3 = %4 : 1")
                       .arg(theme, part, control_name(w))
                       .arg(ratio, 0, 'f', 2);
    };
    // Maps a rectangle from `w`'s coordinates to `top`'s. Those are the shot's pixel coordinates,
    // since the shot is a grab of `top`.
    const auto at = [top](QWidget* w, const QRect& r) {
        return QRect(w->mapTo(top, r.topLeft()), r.size());
    };
    QList<QWidget*> all = top->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // A dialog of `top` is a window of its own, with a grab of its own.
        if (w->window() != top || !wholly_shown(w) || !w->isEnabled()) continue;
        QStyle* style = w->style();
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(box);
            // Uses the indicator's rectangle as the style lays it out, not the whole check box
            // with its label.
            const QRect r = at(w, style->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, w));
            const QString state = box->isChecked() ? "checked" : "unchecked";
            check(w, "check box (" + state + ") border", edge_contrast(shot, r));
            if (box->isChecked()) check(w, "check mark", mark_contrast(shot, r));
            // The pixel 3 to the left of the indicator is taken as the background the focus frame
            // would be drawn on.
            const QColor behind = pixel_at(shot, r.topLeft() - QPoint(3, 0));
            // The focus frame is measured as the style draws it alone, with focus and
            // keyboard-focus states set. This way every check box is tested, whichever widget
            // really has the focus.
            check(
                w, "keyboard focus frame",
                drawn_contrast(w, QStyle::PE_FrameFocusRect,
                               QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange, behind));
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(radio);
            const QRect r = at(w, style->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, w));
            const QString state = radio->isChecked() ? "checked" : "unchecked";
            check(w, "radio button (" + state + ") border", edge_contrast(shot, r));
            if (radio->isChecked()) check(w, "radio dot", mark_contrast(shot, r));
        } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
            // The whole bar is the groove.
            const QRect r = at(w, w->rect());
            check(w, "progress groove", edge_contrast(shot, r));
            // The fraction done. max(1, …) keeps a range where minimum equals maximum from
            // dividing by zero. A 0..100 bar at 50 gives 0.5.
            const double done = double(bar->value() - bar->minimum()) /
                                std::max(1, bar->maximum() - bar->minimum());
            // The chunk is compared only when the bar is horizontal and between 20% and 80% done,
            // so both the filled and the empty stretch are wide enough to sample.
            if (done > 0.2 && done < 0.8 && bar->orientation() == Qt::Horizontal) {
                const int y = r.center().y();
                // Samples the middle of the filled stretch and the middle of the rest. For a
                // 200-pixel bar at 0.5, that is left + 50 and left + 150.
                const QColor chunk = pixel_at(shot, {r.left() + int(r.width() * done / 2), y});
                const QColor rest = pixel_at(shot, {r.left() + int(r.width() * (1 + done) / 2), y});
                check(w, "progress chunk", contrast_ratio(chunk, rest));
            }
        } else if (auto* slider = qobject_cast<QSlider*>(w)) {
            const QStyleOptionSlider opt = slider_option(slider);
            const QRect groove =
                at(w, style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, w));
            const QRect handle =
                at(w, style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, w));
            // Across the groove, away from the handle.
            const int x = handle.center().x() < groove.center().x()
                              ? groove.left() + groove.width() * 4 / 5
                              : groove.left() + groove.width() / 5;
            const QPoint above(x, groove.top() - 3);
            // Measures down from 3 pixels above the groove to its centre row, against the colour
            // found above it.
            check(w, "slider groove",
                  strongest_on_line(shot, above, {x, groove.center().y()}, pixel_at(shot, above)));
            // Only the handle's left and right edges are measured.
            check(w, "slider handle", edge_contrast(shot, handle, SIDE_LEFT | SIDE_RIGHT));
        } else if (auto* scroll = qobject_cast<QScrollBar*>(w)) {
            // A scroll bar with no range is skipped.
            if (scroll->maximum() <= scroll->minimum()) continue;
            const QStyleOptionSlider opt = slider_option(scroll);
            const QRect groove = at(w, style->subControlRect(QStyle::CC_ScrollBar, &opt,
                                                             QStyle::SC_ScrollBarGroove, w));
            const QRect handle = at(w, style->subControlRect(QStyle::CC_ScrollBar, &opt,
                                                             QStyle::SC_ScrollBarSlider, w));
            const bool vertical = scroll->orientation() == Qt::Vertical;
            // Measures only a handle end that has more than 3 pixels of groove beyond it, so the
            // outer probe lands on the groove. A handle that fills the groove at both ends sets no
            // side and is not measured.
            int sides = 0;
            if (vertical ? handle.top() - 3 > groove.top() : handle.left() - 3 > groove.left())
                sides |= vertical ? SIDE_TOP : SIDE_LEFT;
            if (vertical ? handle.bottom() + 3 < groove.bottom()
                         : handle.right() + 3 < groove.right())
                sides |= vertical ? SIDE_BOTTOM : SIDE_RIGHT;
            if (sides) check(w, "scroll bar handle", edge_contrast(shot, handle, sides));
        } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            // Frameless fields are skipped, and so are line edits whose parent is a spin box or a
            // combo box.
            if (!field->hasFrame() || qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                qobject_cast<QComboBox*>(w->parentWidget()))
                continue;
            check(w, "text field border", edge_contrast(shot, at(w, w->rect())));
        }
    }
    return bad;
}

// One control of each kind that is not text, in a dialog of its own.
inline QDialog* control_specimens(QWidget* parent) {
    // Owned by `parent` when one is given. With nullptr, the caller owns and deletes it.
    auto* d = new QDialog(parent);
    d->setObjectName("control_specimens");
    d->setWindowTitle("Controls");
    auto* layout = new QVBoxLayout(d);
    // One unchecked and one checked of each indicator, so both the border checks and the mark
    // checks run.
    auto* off = new QCheckBox("Unchecked", d);
    auto* on = new QCheckBox("Checked", d);
    on->setChecked(true);
    auto* radio_off = new QRadioButton("Radio off", d);
    auto* radio_on = new QRadioButton("Radio on", d);
    radio_on->setChecked(true);
    auto* bar = new QProgressBar(d);
    bar->setTextVisible(false);
    // 50 of the default 0..100 range lies inside the 20% to 80% band where faint_controls compares
    // the chunk with the rest.
    bar->setValue(50);
    auto* slider = new QSlider(Qt::Horizontal, d);
    slider->setRange(0, 10);
    // 3 of 0..10 puts the handle left of centre, so the groove is sampled at 4/5 of its width.
    slider->setValue(3);
    auto* scroll = new QScrollBar(Qt::Horizontal, d);
    scroll->setRange(0, 100);
    scroll->setPageStep(20);
    // A page of 20 at 40 of 0..100, in a bar at least 200 wide, leaves groove at both ends of the
    // handle, so both ends are measured.
    scroll->setValue(40);
    scroll->setMinimumWidth(200);
    auto* field = new QLineEdit(d);
    // The field has no text, so the accessible name labels it in failure messages.
    field->setAccessibleName("Field");
    for (QWidget* w :
         std::initializer_list<QWidget*>{off, on, radio_off, radio_on, bar, slider, scroll, field})
        layout->addWidget(w);
    return d;
}

}  // namespace quorvik::test
