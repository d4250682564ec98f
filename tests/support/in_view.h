#pragma once

// Whether a widget inside a scroll area can be seen whole: its rectangle lies within the
// viewport of every scroll area that holds it.

#include <QRect>
#include <QScrollArea>
#include <QWidget>

namespace in_view {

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
