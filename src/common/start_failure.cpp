/*
 * Reports a failed start on standard error first, then in a box: Qt's own when a display is
 * present and Qt starts, otherwise the platform's. The shared box_text is filled before
 * QApplication is constructed, because the message handler receives no text of ours and has to
 * find it there if Qt ends the process.
 */
#include "common/start_failure.h"

#include "common/support_contact.h"
#include "config.h"
#include "platform/console.h"
#include "platform/desktop.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <iostream>

namespace {

QString box_text;

void show_system_box() {
    platform::console::show_error_box(config::APP_NAME.toStdString(), box_text.toStdString());
}

// Qt ends the process when its platform cannot start; the system's box takes over then.
void on_qt_message(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtFatalMsg) {
        show_system_box();
        // Leaves without running static destructors, with the same status 1 that
        // report_start_failure() returns.
        std::_Exit(1);
    }
}

}  // namespace

QString start_failure_text(const QString& reason) {
    return with_support_contact(
        QStringLiteral("Não foi possível iniciar o %1.\n\n%2").arg(config::APP_NAME, reason),
        QStringLiteral("\n\n"));
}

std::unique_ptr<QMessageBox> make_start_failure_box(const QString& reason) {
    return std::make_unique<QMessageBox>(QMessageBox::Critical, config::APP_NAME,
                                         start_failure_text(reason), QMessageBox::Ok);
}

int report_start_failure(const QString& reason, char* program) {
    std::cerr << reason.toStdString() << std::endl;
    box_text = start_failure_text(reason);
    if (!platform::desktop::has_display()) {
        show_system_box();
        return 1;
    }
    // QApplication keeps using argc and argv after construction, so both must outlive it.
    static char* argv[] = {program, nullptr};
    static int argc = 1;
    const QtMessageHandler previous = qInstallMessageHandler(on_qt_message);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    make_start_failure_box(reason)->exec();
    return 1;
}
