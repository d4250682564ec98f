#pragma once

// Start-up steps shared by the programs.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// First thing in main() of a windowed program (app, startup): a standard stream the program was
// started without is opened on the null device, so the X connection cannot take its number and
// receive console output. Its dialogs get no context-help button in their title bar.
void start_windowed_program();

// First thing in main() of a console program (checkup, checkup-engine, wallpaper): the standard
// streams as above, and Qt on its offscreen platform. A console program draws off screen (the
// wallpaper repair needs text drawing, which the "minimal" platform would silently skip) and
// needs no display, so one that cannot be reached does not stop it.
void start_console_program();

// For a program whose standard error must stay empty unless it fails (the checkup, which
// device-management services run): Qt's own messages go to the log once it is set up (by
// set_up_config_and_logging()) and are dropped before; a fatal one still ends the program as
// usual.
void send_qt_messages_to_the_log();

// The command line of a console program, read before Qt sees it, and the argument vector for its
// Qt application, which holds the program name only: Qt then takes no option of its own from the
// command line (-platform, -reverse, -style, ...), and each of them is the program's usage error.
class ConsoleArguments {
public:
    ConsoleArguments(int argc, char** argv);
    ConsoleArguments(const ConsoleArguments&) = delete;
    ConsoleArguments& operator=(const ConsoleArguments&) = delete;

    // Program name first.
    const QStringList& all() const { return all_; }

    // For the Qt application's constructor; they must outlive the application.
    int& qt_argc() { return qt_argc_; }
    char** qt_argv() { return qt_argv_.data(); }

private:
    QStringList all_;
    int qt_argc_ = 1;
    std::vector<char*> qt_argv_;
};

// Usage answer of a console program that takes no arguments: names what it was given, prints the
// usage with the description on standard error and returns the usage-error status, 2.
int no_arguments_usage_error(const QStringList& arguments, const QString& description);

// Loads the configuration (creating the data folders) and starts the logging service. Returns
// the reason when a folder cannot be set up; the program then ends before anything runs. A log
// file that cannot be opened stops nothing (the records then reach the console only).
std::optional<QString> set_up_config_and_logging();

// The same, printing the reason on standard error; false when it failed.
bool load_config_and_logging();
