/*
 * Centres each dialog over its owner's window on its first show, and shrinks it to fit that
 * screen's available area. place_dialogs_over_owners installs one application-wide event filter.
 * For each dialog or sheet not yet marked, the filter marks it and calls place_over_owner.
 * place_over_owner gathers the owner's frame, the screen and the frame size, and fitted_geometry
 * does the arithmetic.
 */
#include "ui/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quorvik::ui {

namespace {

constexpr const char* PLACED = "placed_over_owner";

// Offset that centres `inner` in `extent`, rounded toward minus infinity even when `inner` is
// larger. For example, 800 and 301 give 100 + 249; -3 gives -2.
int centred(int start, int extent, int inner) {
    const int d = extent - inner;
    return start + (d >= 0 ? d / 2 : -((1 - d) / 2));
}

// First shows of dialogs, wherever they come from.
class DialogPlacer : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        // The marker keeps later shows, such as a reopened dialog, where the user left them.
        if (!w->isWindow() || w->property(PLACED).toBool()) return false;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Dialog && type != Qt::Sheet) return false;
        w->setProperty(PLACED, true);
        place_over_owner(w);
        return false;
    }
};

}  // namespace

QRect fitted_geometry(const QRect& owner, QSize size, const QRect& available, QSize frame) {
    const QSize room(std::max(1, available.width() - frame.width()),
                     std::max(1, available.height() - frame.height()));
    size = size.boundedTo(room);
    const QRect area = owner.isValid() ? owner : available;
    int x = centred(area.x(), area.width(), size.width() + frame.width());
    int y = centred(area.y(), area.height(), size.height() + frame.height());
    // Clamping after centring keeps the whole window, frame included, on screen. Because size was
    // bounded to the room, the upper bound is never below the lower one.
    x = std::clamp(x, available.left(), available.right() + 1 - size.width() - frame.width());
    y = std::clamp(y, available.top(), available.bottom() + 1 - size.height() - frame.height());
    return {QPoint(x, y), size};
}

void place_over_owner(QWidget* dialog) {
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : dialog->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // Dialogs get the decoration their owner has; a frameless one none.
    QSize frame;
    // Frame size is the difference between the owner's outer and inner geometry.
    if (owner && !(dialog->windowFlags() & Qt::FramelessWindowHint)) {
        frame = owner->frameGeometry().size() - owner->geometry().size();
    }
    // A hidden owner gives an invalid rectangle, so the dialog is centred on the screen instead.
    const QRect owner_frame = owner && owner->isVisible() ? owner->frameGeometry() : QRect();
    const QRect fit =
        fitted_geometry(owner_frame, dialog->size(), screen->availableGeometry(), frame);
    if (fit.size() != dialog->size()) {
        // A fixed size larger than the screen gives way; the content scrolls
        // or shrinks inside it.
        dialog->setMinimumSize(dialog->minimumSize().boundedTo(fit.size()));
        dialog->setMaximumSize(dialog->maximumSize().expandedTo(fit.size()));
        dialog->resize(fit.size());
    }
    dialog->move(fit.topLeft());
}

void place_dialogs_over_owners() {
    static DialogPlacer* placer = nullptr;
    // Later calls do nothing, and nothing is installed before the application exists.
    if (placer || !qApp) return;
    placer = new DialogPlacer(qApp);
    qApp->installEventFilter(placer);
}

}  // namespace quorvik::ui
