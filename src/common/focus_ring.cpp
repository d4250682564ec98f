#include "common/focus_ring.h"

#include "common/application_filter.h"
#include "common/content_scroll_area.h"
#include "common/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace focus_ring {
namespace {

constexpr char RADIUS_PROPERTY[] = "focusRingRadius";
constexpr int DEFAULT_RADIUS = 6;  // the buttons' corners
constexpr int GAP = 2;             // page background between the widget and the ring
constexpr int WIDTH = 2;
constexpr int OUTSET = GAP + WIDTH;
constexpr int VIEW_MARGIN = OUTSET + 8;  // room kept around a control scrolled into view

std::optional<int> radius_of(const QWidget* widget) {
    const QVariant chosen = widget->property(RADIUS_PROPERTY);
    if (chosen.isValid()) {
        const int radius = chosen.toInt();
        return radius < 0 ? std::nullopt : std::optional<int>(radius);
    }
    const bool marked_by_default =
        qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget);
    return marked_by_default ? std::optional<int>(DEFAULT_RADIUS) : std::nullopt;
}

// The ring itself: a see-through sibling laid over the marked widget and its surroundings. A
// focus frame, so that screen readers (which Qt tells nothing of focus frames) do not meet it.
class Ring : public QFocusFrame {
public:
    explicit Ring(QWidget* parent) : QFocusFrame(parent) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // The application sheet gives every widget the page background; this one has none.
        setStyleSheet(QStringLiteral("background: transparent;"));
    }

    void frame(const QWidget* target, int radius) {
        radius_ = radius + OUTSET;
        setGeometry(target->geometry().adjusted(-OUTSET, -OUTSET, OUTSET, OUTSET));
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(Colors::PRIMARY), WIDTH));
        painter.setBrush(Qt::NoBrush);
        const qreal half = WIDTH / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius_,
                                radius_);
    }

private:
    int radius_ = DEFAULT_RADIUS + OUTSET;
};

// Follows the keyboard focus and the last kind of input (keys or pointer) of the whole
// application, and keeps one ring on the focused widget while the keyboard is in use.
class Marker : public QObject {
public:
    using QObject::QObject;

    QWidget* marked() const { return ring_ && ring_->isVisible() ? target_.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::ShortcutOverride:
                _set_keyboard(true);
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::TouchBegin:
                _set_keyboard(false);
                break;
            case QEvent::FocusIn:
                // The reason says little: Qt also moves the focus "by Tab" when the focused
                // widget is disabled. The last input decides, as for every other move.
                if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
                    keyboard_ = false;
                }
                _refresh();
                break;
            case QEvent::FocusOut:
                _refresh();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::EnabledChange:
            case QEvent::ParentChange:
                if (watched == target_) {
                    _refresh();
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    void _set_keyboard(bool keyboard) {
        if (keyboard_ != keyboard) {
            keyboard_ = keyboard;
            _refresh();
        }
    }

    void _refresh() {
        QWidget* focused = QApplication::focusWidget();
        // Qt scrolls a focused control into view only for Tab and Shift+Tab; one focused by the
        // program (the first control of a page taller than its window, the card an arrow key
        // selects) would stay out of sight with its ring.
        if (focused && keyboard_ && focused->isVisible()) {
            scroll_into_view(focused, VIEW_MARGIN);
        }
        const std::optional<int> radius =
            focused && keyboard_ && focused->isVisible() && focused->parentWidget()
                ? radius_of(focused)
                : std::nullopt;
        if (!radius) {
            target_ = nullptr;
            if (ring_) {
                ring_->hide();
            }
            return;
        }
        target_ = focused;
        if (!ring_ || ring_->parentWidget() != focused->parentWidget()) {
            delete ring_.data();
            ring_ = new Ring(focused->parentWidget());
        }
        ring_->frame(focused, *radius);
    }

    bool keyboard_ = false;
    QPointer<QWidget> target_;
    QPointer<Ring> ring_;
};

QPointer<Marker>& marker() {
    static QPointer<Marker> instance;
    return instance;
}

}  // namespace

void install() {
    install_application_filter(marker());
}

void set_focus_ring(QWidget* widget, int radius) {
    widget->setProperty(RADIUS_PROPERTY, radius);
}

QWidget* marked_widget() {
    return marker() ? marker()->marked() : nullptr;
}

}  // namespace focus_ring
