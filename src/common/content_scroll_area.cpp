#include "common/content_scroll_area.h"

#include "common/theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>

ContentScrollArea::ContentScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Only the controls inside take the keyboard focus; the area itself would be an invisible stop.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    show_horizontal_bar(horizontalScrollBar());
    // Where both bars show, the square between them takes the window's colour.
    setStyleSheet(QStringLiteral("QAbstractScrollArea::corner { background: %1; border: none; }")
                      .arg(Colors::BACKGROUND));
    setWidget(content);
}

QSize ContentScrollArea::sizeHint() const {
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

bool ContentScrollArea::hasHeightForWidth() const {
    return widget() && widget()->hasHeightForWidth();
}

int ContentScrollArea::heightForWidth(int width) const {
    return widget() ? widget()->heightForWidth(width) : QScrollArea::heightForWidth(width);
}

void ContentScrollArea::keyPressEvent(QKeyEvent* event) {
    event->ignore();
}

bool ContentScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        update_vertical_bar();
    }
    return QScrollArea::eventFilter(watched, event);
}

// A content without a layout of its own tells of a new size to the viewport.
bool ContentScrollArea::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        update_vertical_bar();
    }
    return QScrollArea::viewportEvent(event);
}

void ContentScrollArea::resizeEvent(QResizeEvent* event) {
    update_vertical_bar();
    QScrollArea::resizeEvent(event);
}

// Qt decides on the vertical bar by measuring the content at the width it has now: beside a bar
// shown while the window was still being laid out, a wrapped text takes a line more there and
// keeps the bar, though the content fits the whole width. So the bar is kept off wherever the
// content fits the whole width, and left to Qt only where it does not.
void ContentScrollArea::update_vertical_bar() {
    setVerticalScrollBarPolicy(content_fits() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

bool ContentScrollArea::content_fits() const {
    const QWidget* content = widget();
    if (!content) {
        return true;
    }
    const QSize room = maximumViewportSize();
    const QSize minimum = content->minimumSizeHint().expandedTo(content->minimumSize());
    const int height =
        content->hasHeightForWidth() ? content->heightForWidth(room.width()) : minimum.height();
    return minimum.width() <= room.width() && height <= room.height();
}

void scroll_into_view(QWidget* widget, int margin) {
    for (QWidget* inner = widget; inner; inner = inner->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(inner->parentWidget());
        if (area && area->widget() && area->widget()->isAncestorOf(widget)) {
            area->ensureWidgetVisible(widget, margin, margin);
        }
    }
}

void show_horizontal_bar(QScrollBar* bar) {
    bar->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal { background: %1; height: 8px; border-radius: 4px; "
                       "margin: 0; }"
                       "QScrollBar::handle:horizontal { background: %2; border-radius: 4px; "
                       "min-width: 30px; }"
                       "QScrollBar::handle:horizontal:hover { background: %3; }"
                       "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal "
                       "{ width: 0; }")
            .arg(Colors::BACKGROUND, Colors::BORDER_HOVER, Colors::TEXT_MUTED));
}
