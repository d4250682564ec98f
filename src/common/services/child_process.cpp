#include "common/services/child_process.h"
#include "common/feature_module.h"

#include "config.h"
#include "platform/system.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>
#include <filesystem>

ChildRun run_child(const QString& program, const QStringList& arguments,
                   std::chrono::milliseconds timeout, const std::atomic<bool>* stop) {
    const QDeadlineTimer deadline = timeout.count() < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                        : QDeadlineTimer(timeout.count());
    const auto remaining_ms = [&] {
        return deadline.isForever() ? -1 : static_cast<int>(deadline.remainingTime());
    };

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);

    ChildRun run;
    if (!process.waitForStarted(remaining_ms()) && process.error() == QProcess::FailedToStart) {
        run.outcome = ChildRun::Outcome::FailedToStart;
        run.error = user_error_text(process.errorString());
        return run;
    }
    const auto stopped = [stop] { return stop && stop->load(); };
    // Waits in short slices when the caller may ask to stop, in one wait otherwise.
    const auto finished = [&] {
        if (!stop) {
            return process.waitForFinished(remaining_ms());
        }
        constexpr int kSliceMs = 50;
        while (!stopped()) {
            const int left = remaining_ms();
            const int slice = left < 0 ? kSliceMs : std::min(left, kSliceMs);
            if (process.waitForFinished(slice) || process.state() == QProcess::NotRunning) {
                return true;
            }
            if (left >= 0 && left <= kSliceMs) {
                return false;
            }
        }
        return false;
    };
    if (process.state() != QProcess::NotRunning && !finished() &&
        process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        run.outcome = stopped() ? ChildRun::Outcome::Stopped : ChildRun::Outcome::TimedOut;
        return run;
    }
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

QString system_program(const QString& name) {
    const QString folder = config::test_hook("TARVO_OMBRAL_SYSTEM_DIR");
    const std::filesystem::path program = platform::system::system_program(
        name.toStdString(), std::filesystem::u8path(folder.toStdString()));
    return QString::fromStdString(program.u8string());
}
