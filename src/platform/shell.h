#pragma once

// Starting an installer chosen by the user. The call returns as soon as the process has started
// or has been refused; it never waits for the process to end.

#include "platform/held_file.h"

#include <filesystem>
#include <string>

namespace platform::shell {

struct LaunchResult {
    bool started = false;
    std::string error;  // cause when not started
};

// Windows: ShellExecuteW with the verb "runas" (the user approves administrator rights), no
// parameters, normal window; a result of 32 or less gives "ShellExecute retornou {n}".
// Elsewhere: the file is executed as a detached process in its own session.
LaunchResult run_as_admin(const std::filesystem::path& file);

// The same for a held file: what starts is the held bytes, whatever lies at its name by now.
LaunchResult run_as_admin(const HeldFile& file);

}  // namespace platform::shell
