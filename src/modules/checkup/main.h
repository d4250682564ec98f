#pragma once

// The windowless checkup: one full checkup, a one-line verdict in the log and the outcome as a
// desktop notification; and its console entry.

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

class CheckupModule {
public:
    // Shows a notification; returns the reason when it could not be shown.
    using Notifier =
        std::function<std::optional<std::string>(const platform::notifications::Notification&)>;

    explicit CheckupModule(bool silent_mode = false);
    // With the given service, notifier and settings instead (tests).
    CheckupModule(bool silent_mode, std::unique_ptr<CheckupService> service, Notifier notifier,
                  const config::CheckupConfig& settings);

    // One checkup; the report, or nothing when the checkup itself failed.
    std::optional<CheckupReport> run();

private:
    void _show_notification(const QString& title, const QString& message,
                            platform::notifications::Duration duration);

    bool silent_mode_;
    const Logger& logger_;
    std::unique_ptr<CheckupService> service_;
    Notifier notifier_;
    config::CheckupConfig settings_;
};

inline const QString NOTIFICATION_APP_ID = QStringLiteral("Tarvo-Ombral");

// Exit status of the console entry for the outcome of run(): 0 only for a report without
// problems.
int checkup_exit_status(const std::optional<CheckupReport>& report);

// The console entry: parses `arguments` (program name first), then runs the module made by
// `make_module` (called with the silent flag). Help goes to standard output with status 0; a
// usage error prints the usage to standard error and returns 2 without running anything. A
// `make_module` that returns no module (the program could not start) gives 1.
int checkup_console_main(
    const QStringList& arguments,
    const std::function<std::unique_ptr<CheckupModule>(bool silent)>& make_module);
