#pragma once

// Helpers for widget tests that open modal dialogs: act on the next modal widget from the event
// loop, so that no test blocks in exec().

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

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
        bool shown = widget && widget != previous && widget->isVisible();
        // Keyboard tests need the dialog active; give activation a moment, then go on anyway.
        if (shown && !widget->isActiveWindow() && clock->elapsed() < 1000) {
            widget->activateWindow();
            shown = false;
        }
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

// While alive, hands every modal widget that shows (once each) to `handler`, which must close
// it. Lets a test drive a flow that opens several dialogs one after the other.
class Driver {
public:
    explicit Driver(std::function<void(QWidget*)> handler) : handler_(std::move(handler)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    int handled() const { return count_; }

private:
    void poll() {
        QWidget* widget = QApplication::activeModalWidget();
        if (!widget || !widget->isVisible()) {
            return;
        }
        for (const QPointer<QWidget>& seen : seen_) {
            if (seen == widget) {
                return;
            }
        }
        if (!widget->isActiveWindow() && ++activation_waits_ < 100) {
            widget->activateWindow();
            return;
        }
        activation_waits_ = 0;
        seen_ << QPointer<QWidget>(widget);
        ++count_;
        handler_(widget);
    }

    std::function<void(QWidget*)> handler_;
    QTimer timer_;
    QList<QPointer<QWidget>> seen_;
    int count_ = 0;
    int activation_waits_ = 0;
};

}  // namespace modal
