#include "virtual_screen.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStandardPaths>

namespace test_env {

VirtualScreen::~VirtualScreen() {
    if (xvfb_.state() != QProcess::NotRunning) {
        xvfb_.kill();
        xvfb_.waitForFinished(5000);
    }
}

QString VirtualScreen::start(const QString& screen) {
    return start(QStringList{screen});
}

QString VirtualScreen::start(const QStringList& screens) {
    // -displayfd writes the display number once the server accepts clients. -noreset: by
    // default the server resets when its last client leaves, and drops every connection still
    // in its handshake; a program starting while an X tool polls the screen would then fail
    // with "could not connect to display".
    QStringList arguments{"-displayfd", "1"};
    for (int i = 0; i < screens.size(); ++i) {
        arguments << QStringLiteral("-screen") << QString::number(i) << screens[i];
    }
    if (screens.size() > 1) {
        arguments << QStringLiteral("-extension") << QStringLiteral("RANDR");
    }
    // -dpi 96: 100 % display scaling (Xvfb's own default, 100 dpi, would scale by 1.04).
    arguments << QStringLiteral("-dpi") << QStringLiteral("96") << QStringLiteral("-nolisten")
              << QStringLiteral("tcp") << QStringLiteral("-noreset");
    xvfb_.setProgram(QStringLiteral("Xvfb"));
    xvfb_.setArguments(arguments);
    xvfb_.start();
    if (!xvfb_.waitForStarted(5000)) {
        return QStringLiteral("Xvfb did not start");
    }
    QElapsedTimer waited;
    waited.start();
    while (!xvfb_.canReadLine() && waited.elapsed() < 10000) {
        xvfb_.waitForReadyRead(200);
    }
    const QString number = QString::fromLatin1(xvfb_.readLine()).trimmed();
    if (number.isEmpty()) {
        return QStringLiteral("Xvfb named no display");
    }
    display_ = QStringLiteral(":") + number;
    return QString();
}

QProcessEnvironment VirtualScreen::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + QString::fromStdString((root() / "no-bus").string()));
    return env;
}

QByteArray VirtualScreen::tool(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    return process.readAllStandardOutput();
}

QStringList VirtualScreen::missing_tools(const QStringList& tools) {
    QStringList missing;
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            missing << tool;
        }
    }
    return missing;
}

}  // namespace test_env
