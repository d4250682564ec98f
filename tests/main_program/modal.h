#pragma once

// Helpers for widget tests that open modal dialogs: act on the next modal widget from the event
// loop, so that no test blocks in exec().

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace modal {

// Calls `action` with the first modal widget that is not `previous`, polling for at most five
// seconds; a dialog that never shows is rejected by nobody and the test fails on its own checks.
inline void when_shown(std::function<void(QWidget*)> action, QWidget* previous = nullptr) {
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* widget = QApplication::activeModalWidget();
        const bool shown = widget && widget != previous && widget->isVisible();
        if (shown || clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
        if (shown) {
            action(widget);
        }
    });
    timer->start();
}

// Closes the next modal dialog with accept() and records its window title.
inline void accept_next(QString* title = nullptr, QWidget* previous = nullptr) {
    when_shown(
        [title](QWidget* widget) {
            if (title) {
                *title = widget->windowTitle();
            }
            if (auto* dialog = qobject_cast<QDialog*>(widget)) {
                dialog->accept();
            }
        },
        previous);
}

// Texts of the labels below `root`, in creation order.
inline QStringList label_texts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

}  // namespace modal
