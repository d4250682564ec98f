#pragma once

// Runs a blocking piece of work (a child process, a settings write) on a pool thread and hands
// its result back on the thread of a receiving object, so that a window stays responsive while
// the work runs.

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent>

#include <functional>
#include <utility>

namespace background_task {

// Runs `work` on the global thread pool, then calls `done` with its result on the thread of
// `receiver`. The watcher is the receiver's child: when `receiver` is destroyed first, `done` is
// never called and the result is dropped; so `work` must own everything it touches and must not
// point at `receiver`. A failure that escapes `work` gives a value-initialised Result. The
// application's exit waits for work still running (the global pool is drained when
// QCoreApplication ends).
template <typename Result>
void run(QObject* receiver, std::function<Result()> work, std::function<void(Result)> done) {
    auto* watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, done = std::move(done)] {
                         done(watcher->result());
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run([work = std::move(work)]() -> Result {
        try {
            return work();
        } catch (...) {
            return Result();
        }
    }));
}

}  // namespace background_task
