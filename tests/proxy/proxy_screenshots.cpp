// Draws the proxy wizard on each of its three pages (step 2 after applying, step 3 after
// verifying) and saves proxy-step1.png, proxy-step2.png and proxy-step3.png into the folder given
// as the first argument. With "failed" as second argument the settings are read-only, so the
// pages show the failed apply and the failed verification (proxy-failed-*.png). The closing
// information dialog is saved as proxy-finish.png / proxy-failed-finish.png. While the apply
// runs (the fake netsh takes two seconds), the screen itself is read back into
// proxy-step2-applying.png; proxy-focus.png shows the apply button with the keyboard focus. Runs
// in a
// private temporary sandbox with a fake `netsh` on PATH, so it never touches the user's settings or
// the system proxy.

#include "common/screen_fit.h"
#include "common/theme.h"
#include "modules/proxy_setup/views/wizard_window.h"
#include "support/ui_driving.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace ui_driving;

namespace {

bool prepare_sandbox(const QTemporaryDir& sandbox) {
    const QString root = sandbox.path();
    QDir().mkpath(root + QStringLiteral("/base"));
    QDir().mkpath(root + QStringLiteral("/local"));
    QDir().mkpath(root + QStringLiteral("/bin"));
    qputenv("TARVO_OMBRAL_BASE_DIR", (root + QStringLiteral("/base")).toUtf8());
    qputenv("LOCALAPPDATA", (root + QStringLiteral("/local")).toUtf8());
    qputenv("USERPROFILE", (root + QStringLiteral("/local")).toUtf8());
    qputenv("TARVO_OMBRAL_HKCU", (root + QStringLiteral("/HKCU.reg")).toUtf8());

    QFile netsh(root + QStringLiteral("/bin/netsh"));
    if (!netsh.open(QIODevice::WriteOnly)) {
        return false;
    }
    netsh.write("#!/bin/sh\nsleep 2\nexit 0\n");
    netsh.close();
    netsh.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", (root + QStringLiteral("/bin:") + qEnvironmentVariable("PATH")).toUtf8());
    return true;
}

bool save(QWidget& window, const QString& file) {
    QApplication::processEvents();
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// What the X server shows of the window: painted by the program, not drawn again for the picture.
bool save_from_screen(QWidget& window, const QString& file) {
    if (!QGuiApplication::primaryScreen()->grabWindow(window.winId()).save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
        return 2;
    }
    QTemporaryDir sandbox;
    if (!sandbox.isValid() || !prepare_sandbox(sandbox)) {
        std::fprintf(stderr, "cannot prepare the sandbox\n");
        return 1;
    }

    // As the programs start: scaled with the display, every window inside the screen.
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    keep_windows_on_screen(app);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(Fonts::FAMILY, 10));
    app.setStyleSheet(Styles::global_app());

    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const bool failed = argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("failed");
    QString prefix = QStringLiteral("/proxy-");
    if (failed) {
        prefix = QStringLiteral("/proxy-failed-");
        const QString hive = qEnvironmentVariable("TARVO_OMBRAL_HKCU");
        QFile file(hive);
        if (!file.open(QIODevice::WriteOnly)) {
            return 1;
        }
        file.write("Windows Registry Editor Version 5.00\r\n\r\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }

    proxy_setup::ProxyWizardWindow wizard;
    wizard.show();
    QApplication::setActiveWindow(&wizard);  // no window manager under Xvfb
    auto* next = wizard.findChild<QPushButton*>(QStringLiteral("nextButton"));
    auto* stack = wizard.findChild<QStackedWidget*>();
    bool ok = failed || save(wizard, out + prefix + QStringLiteral("step1.png"));

    next->click();
    auto* apply = stack->currentWidget()->findChild<QPushButton*>(QStringLiteral("applyButton"));
    if (!failed) {
        focus_with_keyboard(apply);
        ok = save(wizard, out + QStringLiteral("/proxy-focus.png")) && ok;
    }
    click_with_mouse(apply);
    if (!failed) {
        run_events_for(700);
        if (apply->isEnabled()) {
            std::fprintf(stderr, "the apply ended before the picture was taken\n");
            ok = false;
        }
        ok = save_from_screen(wizard, out + QStringLiteral("/proxy-step2-applying.png")) && ok;
    }
    ok = wait_for_action(apply) && ok;
    ok = save(wizard, out + prefix + QStringLiteral("step2.png")) && ok;

    next->click();
    auto* verify = stack->currentWidget()->findChild<QPushButton*>(QStringLiteral("verifyButton"));
    verify->click();
    ok = wait_for_action(verify) && ok;
    ok = save(wizard, out + prefix + QStringLiteral("step3.png")) && ok;

    // The closing information dialog, taken once it is open, then closed.
    QTimer::singleShot(200, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            ok = save(*dialog, out + prefix + QStringLiteral("finish.png")) && ok;
            dialog->close();
        } else {
            ok = false;
        }
    });
    next->click();
    return ok ? 0 : 1;
}
