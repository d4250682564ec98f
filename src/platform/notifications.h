#pragma once

// Desktop notifications ("toasts"). On Windows the toast facility of the shell; elsewhere
// org.freedesktop.Notifications on the session D-Bus.

#include <optional>
#include <string>

namespace platform::notifications {

enum class Duration {
    Short,  // about 7 seconds
    Long,   // about 25 seconds
};

struct Notification {
    std::string app_id;   // application identifier (AppUserModelID on Windows)
    std::string title;    // UTF-8
    std::string message;  // UTF-8; line breaks are kept
    Duration duration = Duration::Short;
    bool default_sound = true;  // the platform's default notification sound
    bool loop_sound = false;
};

// Display time in milliseconds used for a duration where the platform takes a number.
int expire_timeout_ms(Duration duration);

// Shows the notification. Returns nothing on success, or the reason it could not be shown
// (including the facility being absent). Never throws.
std::optional<std::string> show(const Notification& notification);

}  // namespace platform::notifications
