#pragma once

// Runs a blocking piece of work (a child process, a settings write) on a pool thread and hands
// its result back on the thread of a receiving object, so that a window stays responsive while
// the work runs.

#include <QObject>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace background_task {

// Carries the end of one piece of work across threads; lives on the receiver's thread.
class Courier : public QObject {
    Q_OBJECT

signals:
    void finished();
};

// Runs `work` on the global thread pool, then calls `done` with its result on the thread of
// `receiver`, through a queued call. When `receiver` is destroyed first, `done` is never called
// and the result is dropped; so `work` must own everything it touches and must not point at
// `receiver`. A failure that escapes `work` gives a value-initialised Result. The application's
// exit waits for work still running (the global pool is drained when QCoreApplication ends).
template <typename Result>
void run(QObject* receiver, std::function<Result()> work, std::function<void(Result)> done) {
    auto result = std::make_shared<Result>();
    auto* courier = new Courier();
    courier->moveToThread(receiver->thread());
    QObject::connect(courier, &Courier::finished, receiver,
                     [result, done = std::move(done)] { done(*result); });
    QThreadPool::globalInstance()->start([result, courier, work = std::move(work)] {
        try {
            *result = work();
        } catch (...) {
            *result = Result();
        }
        emit courier->finished();
        courier->deleteLater();
    });
}

}  // namespace background_task
