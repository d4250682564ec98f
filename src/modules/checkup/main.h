#pragma once

// The windowless checkup: one full checkup (or, with check_only, the checks alone), a one-line
// verdict in the log and the outcome as a desktop notification; and its console entry.

#include "common/feature_module.h"
#include "config.h"
#include "modules/checkup/services/checkup_service.h"
#include "platform/notifications.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Logger;

// What the console entry's command line asks for.
struct CheckupOptions {
    bool silent = false;      // --silent: no notifications but the one of failed repairs
    bool check_only = false;  // --check-only: every check, no repair
    bool json = false;        // --json: the report as JSON on standard output, logs elsewhere
};

class CheckupModule {
public:
    // Shows a notification; returns the reason when it could not be shown.
    using Notifier =
        std::function<std::optional<std::string>(const platform::notifications::Notification&)>;

    explicit CheckupModule(bool silent_mode = false);
    explicit CheckupModule(const CheckupOptions& options);
    // With the given service, notifier and settings instead (tests).
    CheckupModule(const CheckupOptions& options, std::unique_ptr<CheckupService> service,
                  Notifier notifier, const config::CheckupConfig& settings);

    // One checkup; the report, or nothing when the checkup itself failed.
    std::optional<CheckupReport> run();
    // The same, with the error report (its `error` set) when the checkup itself failed.
    CheckupReport run_report();

private:
    void _announce_repairs(const CheckupReport& report);
    void _announce_findings(const CheckupReport& report);
    void _show_notification(const QString& title, const QString& message,
                            platform::notifications::Duration duration);

    bool silent_mode_;
    bool check_only_;
    const Logger& logger_;
    std::unique_ptr<CheckupService> service_;
    Notifier notifier_;
    config::CheckupConfig settings_;
};

inline const QString NOTIFICATION_APP_ID = QStringLiteral("Tarvo-Ombral");

// Exit status of the console entry for the outcome of run(): 0 only for a report without
// problems.
int checkup_exit_status(const std::optional<CheckupReport>& report);

// Makes the module for the parsed options; throws (std::exception) with the reason when the
// program cannot start (a data folder or the log cannot be set up).
using CheckupModuleMaker = std::function<std::unique_ptr<CheckupModule>(const CheckupOptions&)>;

// The console entry: parses `arguments` (program name first), then runs the module made by
// `make_module`. Help goes to standard output with status 0; a usage error prints the usage to
// standard error and returns 2 without running anything. A module that cannot be made gives 1,
// its reason on standard error; so does a checkup that failed, and only such a run writes to
// standard error. With --silent the last line on standard output is the one-line summary. With
// --json the report (or the failure) is printed as one JSON line on standard output and
// everything else the run writes there is dropped (the log file has it); a report that cannot be
// written gives 1, with the reason on standard error.
int checkup_console_main(const QStringList& arguments, const CheckupModuleMaker& make_module);
