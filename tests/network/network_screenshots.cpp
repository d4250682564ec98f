// Pictures of the network troubleshooting wizard: each page, the indicator after one Next, the
// test page while a test runs and after an online and an offline test (also with a support
// contact), and the two closing dialogs; a check box of the first page and the test button with
// the keyboard focus.
// Usage: network_screenshots <output folder>   (scripts/screenshot-network)
// The connectivity test runs against a fake `ping` in a private folder; nothing leaves the host.

#include "common/screen_fit.h"
#include "common/theme.h"
#include "modules/network_troubleshoot/views/step_widgets.h"
#include "modules/network_troubleshoot/views/wizard_window.h"
#include "support/ui_driving.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace network_troubleshoot;
using namespace ui_driving;

namespace {

void write_fake_ping(const QString& dir) {
    QFile script(dir + "/ping");
    script.open(QIODevice::WriteOnly);
    script.write(
        "#!/bin/sh\n[ -f \"$(dirname \"$0\")/slow\" ] && sleep 1\n"
        "[ -f \"$(dirname \"$0\")/online\" ] && exit 0\nexit 1\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

void set_online(const QString& dir, bool online) {
    if (online) {
        QFile flag(dir + "/online");
        flag.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(dir + "/online");
    }
}

// Runs the connectivity test as a click does and waits for its outcome.
bool run_test(Step3Widget* page) {
    click_with_mouse(page->test_button());
    return wait_for_action(page->test_button());
}

bool save(QWidget* widget, const QString& file) {
    QApplication::processEvents();
    const bool ok = widget->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    // A private base folder whose modules/ points at the shipped illustrations.
    QTemporaryDir base;
    QDir(base.path()).mkpath("modules/network_troubleshoot");
    QFile::link(QStringLiteral(TARVO_SOURCE_DIR) + "/src/modules/network_troubleshoot/assets",
                base.path() + "/modules/network_troubleshoot/assets");
    qputenv("TARVO_OMBRAL_BASE_DIR", base.path().toLocal8Bit());
    write_fake_ping(base.path());
    qputenv("PATH", (base.path() + ":" + qgetenv("PATH")).toLocal8Bit());

    // As the programs start: scaled with the display, every window inside the screen.
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    keep_windows_on_screen(app);
    app.setStyle(QStyleFactory::create("Fusion"));
    app.setStyleSheet(Styles::global_app());

    bool ok = true;
    WizardWindow wizard;
    wizard.show();
    QApplication::setActiveWindow(&wizard);  // no window manager under Xvfb
    ok &= save(&wizard, out + "/network-step1.png");
    focus_with_keyboard(wizard.findChild<QCheckBox*>());
    ok &= save(&wizard, out + "/network-focus-checkbox.png");
    click_with_mouse(wizard.next_button());
    ok &= save(&wizard, out + "/network-step2.png");
    ok &= save(wizard.findChild<QWidget*>("wizardHeader"), out + "/network-indicator-step2.png");
    wizard.next_button()->click();
    ok &= save(&wizard, out + "/network-step3.png");

    auto* page = static_cast<Step3Widget*>(wizard.step_widgets().at(2));
    focus_with_keyboard(page->test_button());
    ok &= save(&wizard, out + "/network-focus.png");
    // While a test runs, the footer's buttons are greyed ("Cancelar" too).
    {
        QFile slow(base.path() + "/slow");
        slow.open(QIODevice::WriteOnly);
    }
    click_with_mouse(page->test_button());
    run_events_until([page] { return !page->test_button()->isEnabled(); });
    ok &= save(&wizard, out + "/network-step3-testing.png");
    wait_for_action(page->test_button());
    QFile::remove(base.path() + "/slow");
    set_online(base.path(), false);
    ok &= run_test(page);
    ok &= save(&wizard, out + "/network-step3-offline.png");
    // As built with -DTARVO_SUPPORT_CONTACT="Ramal 4321 · suporte@ombral.example".
    qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", "Ramal 4321 · suporte@ombral.example");
    ok &= run_test(page);
    ok &= save(&wizard, out + "/network-step3-offline-support-contact.png");
    qunsetenv("TARVO_OMBRAL_SUPPORT_CONTACT");
    set_online(base.path(), true);
    ok &= run_test(page);
    ok &= save(&wizard, out + "/network-step3-online.png");

    // The closing dialog, photographed from inside its own modal loop.
    for (bool online : {true, false}) {
        WizardWindow finishing;
        finishing.show();
        finishing.next_button()->click();
        finishing.next_button()->click();
        set_online(base.path(), online);
        ok &= run_test(static_cast<Step3Widget*>(finishing.step_widgets().at(2)));
        const QString file =
            out + (online ? "/network-finish-online.png" : "/network-finish-offline.png");
        QTimer::singleShot(300, [&ok, file] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ok &= save(dialog, file);
                dialog->accept();
            }
        });
        finishing.next_button()->click();
    }
    return ok ? 0 : 1;
}
