#pragma once

// How a windowed program tells the user that it cannot start.

#include <QString>

#include <memory>

class QMessageBox;

// The text of the box: "Não foi possível iniciar o {program name}.", the reason, and the
// organisation's support contact when the build names one.
QString start_failure_text(const QString& reason);

// The box that report_start_failure() shows, for an application that already exists.
std::unique_ptr<QMessageBox> make_start_failure_box(const QString& reason);

// Writes `reason` to standard error and shows it in a plain message box, and returns the
// exit status 1: Qt's box when Qt can start, else the system's own box (none on Linux). A user
// who started the program from the desktop sees no console.
// `program` is the program's argv[0].
int report_start_failure(const QString& reason, char* program);
