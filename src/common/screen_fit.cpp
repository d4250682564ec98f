/*
 * Sets Qt's scaling and moves or shrinks windows that reach beyond the free area of their screen.
 * The application-wide filter sees a window's Show event and calls fit_to_screen(), which collects
 * the screen, frame and minimum size and leaves the arithmetic to fit_into_area(). That function
 * touches no widget, so it can be used with plain rectangles.
 */
#include "common/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

void enable_high_dpi_scaling() {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

namespace {

// The span [start, start + length) moved into [low, high): its start never before `low`.
int fit_span(int start, int length, int low, int high) {
    // With the range 0 to 1920, a span of 400 starting at 1800 moves to 1520. One of 2000 would
    // get -80, and max() brings it back to 0, so the overflow falls at the far end.
    return std::max(low, std::min(start, high - length));
}

}  // namespace

QRect fit_into_area(const QRect& wanted, const QSize& minimum, const QMargins& frame,
                    const QRect& available) {
    // The frame is taken off first, so sizes and positions below are those of the client area, as
    // in QWidget::geometry().
    const QRect room = available.marginsRemoved(frame);
    const int width = std::max(std::min(wanted.width(), room.width()), minimum.width());
    const int height = std::max(std::min(wanted.height(), room.height()), minimum.height());
    // Uses left() + width() because QRect::right() is one less than the exclusive end that
    // fit_span() expects.
    const int x = fit_span(wanted.x(), width, room.left(), room.left() + room.width());
    const int y = fit_span(wanted.y(), height, room.top(), room.top() + room.height());
    return QRect(x, y, width, height);
}

void fit_to_screen(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen) {
        return;
    }
    // A widget without a native window yet has no known frame and counts as frameless.
    const QMargins frame =
        window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QRect available = screen->availableGeometry();
    // On a screen too small for the window's minimum, the minimum yields: the window's content
    // scrolls there rather than reaching beyond the screen.
    const QSize minimum = window->minimumSize().boundedTo(available.marginsRemoved(frame).size());
    if (minimum != window->minimumSize()) {
        window->setMinimumSize(minimum);
    }
    const QRect wanted = window->geometry();
    const QRect fitted = fit_into_area(wanted, minimum, frame, available);
    if (fitted != wanted) {
        window->setGeometry(fitted);
    }
}

bool WindowFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip) {
            fit_to_screen(widget);
        }
    }
    // The base class returns false, so the window still receives its Show event.
    return QObject::eventFilter(watched, event);
}

void keep_windows_on_screen(QApplication& app) {
    // The application owns the filter and deletes it with its other children.
    app.installEventFilter(new WindowFit(&app));
}
