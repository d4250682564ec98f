// The console program of the engine, run as a child process in this test's sandbox.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "support/test_env.h"

namespace {

// Runs the real program against a new base directory and checks its two outputs separately:
// standard output carries both log lines and the summary, the log file only the log lines.
TEST(CheckupEngineProgram, PrintsTheSummaryAndLogsToFileAndConsole) {
    const QString base = QString::fromStdString(test_env::make_dir("engine-base").string());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVO_OMBRAL_BASE_DIR"), base);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TARVO_BIN_DIR "/checkup-engine"), QStringList());
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());

    const QString rule(50, QLatin1Char('='));
    const QString head = QStringLiteral("\n") + rule + QStringLiteral("\nRESUMO DO CHECKUP\n") +
                         rule + QStringLiteral("\n");
    // Takes the last heading, so the text after it is the end of the output, behind the log lines.
    const int at = out.lastIndexOf(head);
    ASSERT_GE(at, 0) << out.toStdString();
    // Anchored at both ends, so nothing may follow the summary. The numbers depend on the machine
    // and are left open; group 4 holds the lines of the optional repair list.
    const QRegularExpression tail(
        QStringLiteral("^Problemas encontrados: (\\d+)\\nCorreções aplicadas: (\\d+)\\n"
                       "(\\nStatus das correções:\\n((  [✓✗] \\S+\\n)+))?$"));
    const auto match = tail.match(out.mid(at + head.size()));
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    const int applied = match.captured(2).toInt();
    // Two corrections need two lines in the list. With none, the block is absent, group 4 is empty
    // and the count is 0.
    EXPECT_EQ(match.captured(4).count(QLatin1Char('\n')), applied);

    // Multiline mode lets ^ and $ match at each line break, so the record is found wherever it
    // stands; the same pattern serves the console and the file.
    const QRegularExpression opening(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} - Tarvo_Ombral.CheckupService - "
                       "INFO - === Iniciando Checkup ===$"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(opening.match(out).hasMatch()) << out.toStdString();

    QFile log(base + QStringLiteral("/logs/tarvo_ombral.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(opening.match(logged).hasMatch()) << logged.toStdString();
    EXPECT_TRUE(
        logged.contains(QStringLiteral(" - Tarvo_Ombral.CheckupService - INFO - === Checkup "
                                       "Concluído ===\n")));
    // The summary itself is printed, not logged.
    EXPECT_FALSE(logged.contains(QStringLiteral("RESUMO DO CHECKUP")));
}

}  // namespace
