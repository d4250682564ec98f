/*
 * Runs a command to its end under one deadline that is set before the start, so a slow start
 * leaves less time for the run itself. The calling thread blocks throughout, and the stop flag is
 * polled between short waits. A run that ends by itself yields its output and exit state; a killed
 * one returns with both outputs empty.
 */
#include "common/services/child_process.h"
#include "common/feature_module.h"

#include "config.h"
#include "platform/system.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>
#include <filesystem>

namespace {

QDeadlineTimer deadline_after(std::chrono::milliseconds timeout) {
    return timeout.count() < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                               : QDeadlineTimer(timeout.count());
}

// Qt's waits take -1 as no limit; a deadline already passed gives 0, which only polls.
int remaining_ms(const QDeadlineTimer& deadline) {
    return deadline.isForever() ? -1 : static_cast<int>(deadline.remainingTime());
}

bool stop_asked(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

void start_process(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
}

// Waits in short slices when the caller may ask to stop, in one wait otherwise. False when the
// deadline passed or the caller asked to stop before it ended.
bool wait_for_end(QProcess& process, const QDeadlineTimer& deadline,
                  const std::atomic<bool>* stop) {
    if (!stop) {
        return process.waitForFinished(remaining_ms(deadline));
    }
    constexpr int kSliceMs = 50;
    while (!stop_asked(stop)) {
        const int left = remaining_ms(deadline);
        // With 120 ms left the slices are about 50, 50 and 20 ms.
        const int slice = left < 0 ? kSliceMs : std::min(left, kSliceMs);
        // waitForFinished also returns false for a process that has already ended, so the state
        // decides.
        if (process.waitForFinished(slice) || process.state() == QProcess::NotRunning) {
            return true;
        }
        // `left` was measured before the wait, so a last slice this short has used up the
        // deadline.
        if (left >= 0 && left <= kSliceMs) {
            return false;
        }
    }
    return false;
}

// The run of a process that has ended by itself: its output, and how it ended.
ChildRun ended_run(QProcess& process) {
    ChildRun run;
    run.standard_output = process.readAllStandardOutput();
    run.standard_error = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit) {
        run.outcome = ChildRun::Outcome::Crashed;
        run.error = user_error_text(process.errorString());
        return run;
    }
    run.outcome = ChildRun::Outcome::Finished;
    run.exit_code = process.exitCode();
    return run;
}

}  // namespace

ChildRun run_child(const QString& program, const QStringList& arguments,
                   std::chrono::milliseconds timeout, const std::atomic<bool>* stop) {
    const QDeadlineTimer deadline = deadline_after(timeout);
    QProcess process;
    start_process(process, program, arguments);

    ChildRun run;
    // A start that merely ran out of time is not a failed start: it goes on to the wait below,
    // which kills it.
    if (!process.waitForStarted(remaining_ms(deadline)) &&
        process.error() == QProcess::FailedToStart) {
        run.outcome = ChildRun::Outcome::FailedToStart;
        run.error = user_error_text(process.errorString());
        return run;
    }
    // The state is read again after the wait, so a process that ended at the last moment is
    // reported with its own result.
    if (process.state() != QProcess::NotRunning && !wait_for_end(process, deadline, stop) &&
        process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        run.outcome = stop_asked(stop) ? ChildRun::Outcome::Stopped : ChildRun::Outcome::TimedOut;
        return run;
    }
    return ended_run(process);
}

QString system_program(const QString& name) {
    const QString folder = config::test_hook("TARVO_OMBRAL_SYSTEM_DIR");
    // Paths cross as UTF-8 both ways, which keeps non-ASCII folder names intact on Windows.
    const std::filesystem::path program = platform::system::system_program(
        name.toStdString(), std::filesystem::u8path(folder.toStdString()));
    return QString::fromStdString(program.u8string());
}
