#pragma once

// The process's standard streams, its command line and the system's own message box: what a
// program needs before (or instead of) its Qt application.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::console {

// Opens each standard stream (input, output, error) that the process was started without on
// the null device, so that no file or socket opened later (the X connection, the log) takes its
// place and receives console output. Call first thing in main(), before anything opens a file.
void open_closed_standard_streams();

// The command line as given, program name first, each argument in UTF-8.
std::vector<std::string> arguments(int argc, char** argv);

// Standard output kept for one writer: once reserved, everything else the process writes to its
// standard output (the log's console output, std::cout, libraries) goes to the null device, so
// that the writer's text is all there is on it.
class ReservedOutput {
public:
    // Nullptr when the process has no standard output to keep (it was started without one).
    static std::unique_ptr<ReservedOutput> reserve();

    ~ReservedOutput();
    ReservedOutput(const ReservedOutput&) = delete;
    ReservedOutput& operator=(const ReservedOutput&) = delete;

    // Writes `data` whole to the original standard output; false when it did not all go out,
    // with the reason in `error`.
    bool write(std::string_view data, std::string* error = nullptr);

    struct Impl;

private:
    explicit ReservedOutput(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Shows `text` in the system's plain message box with an error sign and waits until the user
// closes it. For a program that cannot start and cannot show a window of its own; where the
// system has no such box (the Linux stand-in) it does nothing, since the caller has already
// written the reason to standard error.
void show_error_box(const std::string& title, const std::string& text);

}  // namespace platform::console
