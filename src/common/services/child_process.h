#pragma once

// Runs an operating-system command as a child process: by argument vector (no shell), with its
// standard input closed and its output captured, bounded in time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

struct ChildRun {
    enum class Outcome {
        Finished,       // ended by itself; see exit_code
        FailedToStart,  // program missing or not executable; see error
        TimedOut,       // still running at the bound: killed and reaped
        Crashed,        // ended by a signal; see error
        Stopped,        // the caller asked it to stop: killed and reaped
    };
    Outcome outcome = Outcome::FailedToStart;
    int exit_code = -1;
    QString error;
    QByteArray standard_output;
    QByteArray standard_error;
};

// `timeout` bounds the whole run, start included; a negative one waits as long as it takes. With
// `stop`, the run also ends (Stopped) within a few tens of milliseconds of it turning true.
ChildRun run_child(const QString& program, const QStringList& arguments,
                   std::chrono::milliseconds timeout, const std::atomic<bool>* stop = nullptr);

// The program to start for the operating-system command `name` ("ping", "netsh", "ipconfig"):
// the one in the system folder on Windows, the one found on PATH elsewhere. The test hook
// TARVO_OMBRAL_SYSTEM_DIR, when set, names the folder to take it from instead.
QString system_program(const QString& name);
