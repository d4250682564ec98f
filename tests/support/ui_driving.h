#pragma once

// Driving a window as a user would, for the picture programs: letting the event loop run,
// waiting for an action that runs off the window thread, clicking with the mouse.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace ui_driving {

// Lets the event loop run for `ms` milliseconds.
inline void run_events_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, for at most `timeout_ms`; tells whether it holds.
inline bool run_events_until(const std::function<bool()>& done, int timeout_ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeout_ms) {
        run_events_for(20);
    }
    return done();
}

// A page's live action keeps its button disabled until the outcome is shown.
inline bool wait_for_action(QPushButton* button) {
    return run_events_until([button] { return button->isEnabled(); });
}

// A click as the mouse makes it (which also ends the keyboard's focus mark).
inline void click_with_mouse(QPushButton* button) {
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global(button->mapToGlobal(centre.toPoint()));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, centre, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    }
}

// Gives `widget` the focus the way the keyboard would: a key is pressed first, so the keyboard
// focus mark shows.
inline void focus_with_keyboard(QWidget* widget) {
    widget->setFocus();
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(widget, &shift);
}

// Makes the application take the mouse as the last input again (the focus mark goes away), as a
// click somewhere would, without clicking anything.
inline void use_the_mouse_again() {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(QApplication::instance(), &press);
}

}  // namespace ui_driving
