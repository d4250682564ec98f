#pragma once

// Settings of the proxy setup feature. PROXY_HOST comes from the build configuration
// (CMake cache variable TARVO_PROXY_HOST).

#include <QMap>
#include <QString>

#include <chrono>

namespace proxy_setup {

extern const QString PROXY_HOST;
inline constexpr int PROXY_PORT = 3128;
// The exact text written to and compared with the user's Internet settings.
extern const QString PROXY_SERVER;

inline constexpr int STEP_COUNT = 3;
extern const QMap<int, QString> STEP_TITLES;
extern const QMap<int, QString> STEP_INSTRUCTIONS;

// Where the user's proxy lives, below HKEY_CURRENT_USER.
inline constexpr const char* INTERNET_SETTINGS_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Longest wait for `netsh winhttp set proxy`.
inline constexpr std::chrono::milliseconds NETSH_TIMEOUT{15000};

}  // namespace proxy_setup
