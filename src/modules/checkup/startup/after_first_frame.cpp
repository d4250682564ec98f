/*
 * Defers a callback through a watcher owned by the window: its constructor chooses between queuing
 * at once, an expose filter and the fallback timer, and these paths meet in _run, where the first
 * to arrive wins.
 */
#include "modules/checkup/startup/after_first_frame.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace {

// Watches the window's exposure and runs the work once; deletes itself afterwards.
class FirstFrameWaiter : public QObject {
public:
    FirstFrameWaiter(QWidget& window, std::function<void()> work, int fallback_ms)
        : QObject(&window), work_(std::move(work)), surface_(window.windowHandle()) {
        if (surface_ && surface_->isExposed()) {
            _run_soon();
            return;
        }
        if (surface_) {
            surface_->installEventFilter(this);
        }
        QTimer::singleShot(fallback_ms, this, [this] { _run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Expose events also arrive when a window stops being visible, so the event type alone
        // doesn't prove that a frame can be drawn.
        if (watched == surface_ && event->type() == QEvent::Expose && surface_->isExposed()) {
            surface_->removeEventFilter(this);
            _run_soon();
        }
        return false;
    }

private:
    // The exposure being handled draws the frame; the work comes after it.
    void _run_soon() {
        QTimer::singleShot(0, this, [this] { _run(); });
    }

    void _run() {
        if (!work_) {
            return;
        }
        if (surface_) {
            surface_->removeEventFilter(this);
        }
        // Emptying work_ first turns a later timer's call into a no-op, and the local copy
        // outlives this object should the work destroy the window, its parent.
        const std::function<void()> work = std::exchange(work_, nullptr);
        deleteLater();
        work();
    }

    std::function<void()> work_;
    QPointer<QWindow> surface_;
};

}  // namespace

void run_after_first_frame(QWidget& window, std::function<void()> work, int fallback_ms) {
    new FirstFrameWaiter(window, std::move(work), fallback_ms);
}
