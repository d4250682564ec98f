#pragma once

// Whether a widget inside a scroll area can be seen whole: its rectangle lies within the
// viewport of every scroll area that holds it; and windows made smaller than their content.

#include <QApplication>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QTest>
#include <QWidget>

namespace in_view {

// Shows `window` at `size`, below its minimum size if need be (as a small screen would have it),
// as the active window; false when it never becomes active.
inline bool shown_active_at(QWidget& window, const QSize& size) {
    window.setMinimumSize(0, 0);
    window.resize(size);
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

inline bool shows_whole(const QWidget* widget) {
    for (const QWidget* inner = widget; inner; inner = inner->parentWidget()) {
        const auto* area = qobject_cast<const QScrollArea*>(inner->parentWidget());
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget)) {
            continue;
        }
        const QWidget* viewport = area->viewport();
        const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        if (!viewport->rect().contains(shown)) {
            return false;
        }
    }
    return true;
}

// Sets the height of `window` so that `widget` starts just below the bottom of its scroll
// area's viewport: it is then out of sight until something scrolls.
inline void cut_above(QWidget* window, const QWidget* widget, const QScrollArea* area) {
    const int top = widget->mapTo(area->viewport(), QPoint(0, 0)).y();
    window->resize(window->width(), window->height() - (area->viewport()->height() - top) - 1);
}

}  // namespace in_view
