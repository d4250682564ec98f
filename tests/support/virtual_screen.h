#pragma once

// A private X server of 1920 × 1080 for end-to-end tests of the real programs, and the
// environment in which to start them on it.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace test_env {

class VirtualScreen {
public:
    VirtualScreen() = default;
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    ~VirtualScreen();

    // Starts Xvfb on a display number it picks itself (so parallel tests never collide) and
    // waits until it accepts clients. Empty on success, else what went wrong. `screen` is Xvfb's
    // WIDTHxHEIGHTxDEPTH.
    QString start(const QString& screen = QStringLiteral("1920x1080x24"));

    // The same with one X screen for each of `screens`, as a desk with several monitors. Qt then
    // takes each as a screen of its own (RandR is left out, since Xvfb's would show only the
    // first), and QT_SCREEN_SCALE_FACTORS can give each its own scale.
    QString start(const QStringList& screens);

    // ":N" once started.
    const QString& display() const { return display_; }

    // The test's environment plus DISPLAY, the xcb platform, no leak reports and a session-bus
    // address that leads nowhere (so no bus is launched behind the test).
    QProcessEnvironment environment() const;

    // Runs an X tool (xdotool, xwininfo, import, ...) to its end on this screen, bounded to 10 s,
    // and returns its standard output.
    QByteArray tool(const QString& program, const QStringList& arguments) const;

    // The X tools the end-to-end tests use that are not on PATH (empty when all are there).
    static QStringList missing_tools(const QStringList& tools);

private:
    QProcess xvfb_;
    QString display_;
};

}  // namespace test_env
