// The `checkup` program itself: its options and usage errors, run as a child process.

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
    QString base;
};

ProgramRun run_checkup(const QStringList& arguments, const char* name) {
    ProgramRun run;
    run.base = QString::fromStdString(test_env::make_dir(name).string());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVO_OMBRAL_BASE_DIR"), run.base);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.base);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TARVO_BIN_DIR "/checkup"), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(CheckupProgram, HelpListsTheDescriptionAndTheSilentOption) {
    const ProgramRun run = run_checkup({QStringLiteral("--help")}, "help");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Módulo de Checkup Tarvo-Ombral")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(
        QStringLiteral("--silent +Executa em modo silencioso \\(para startup\\)"))));
    EXPECT_TRUE(run.out.contains(QStringLiteral("--help")));
    EXPECT_FALSE(QFileInfo::exists(run.base + QStringLiteral("/logs")));
}

TEST(CheckupProgram, UsageErrorsEndWithStatusTwoBeforeAnyCheckup) {
    const QStringList cases[] = {{QStringLiteral("--bogus")},
                                 {QStringLiteral("--silent"), QStringLiteral("extra")}};
    int n = 0;
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ProgramRun run = run_checkup(arguments, ("usage" + std::to_string(++n)).c_str());
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Uso:"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("--silent")));
        // Nothing ran: no data folders, no log.
        EXPECT_FALSE(QFileInfo::exists(run.base + QStringLiteral("/logs")));
    }
}

}  // namespace
