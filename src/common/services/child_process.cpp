#include "common/services/child_process.h"
#include "common/feature_module.h"

#include "config.h"
#include "platform/system.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <filesystem>

ChildRun run_child(const QString& program, const QStringList& arguments,
                   std::chrono::milliseconds timeout) {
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
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(remaining_ms()) &&
        process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        run.outcome = ChildRun::Outcome::TimedOut;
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
