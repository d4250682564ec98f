#include "common/button_keys.h"

#include "common/application_filter.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace button_keys {
namespace {

bool is_enter(const QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier &&
           (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        // Only the focused button itself: a key that its own handler passed on to a parent
        // reaches the filter again, addressed to that parent.
        auto* button = qobject_cast<QPushButton*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!button || button != button->window()->focusWidget() || !is_enter(key) ||
            key->isAutoRepeat() || !button->isEnabled() || !button->isVisible()) {
            return false;
        }
        button->click();
        return true;
    }
};

QPointer<EnterPresses>& handler() {
    static QPointer<EnterPresses> instance;
    return instance;
}

}  // namespace

void install() {
    install_application_filter(handler());
}

}  // namespace button_keys
