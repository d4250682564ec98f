#pragma once

// The system's identity, its per-user data folders and the settings tables. Everything here is
// evaluated once, on first use, and never changes afterwards.

#include <QString>

#include <optional>

namespace config {

inline const QString APP_NAME = QStringLiteral("Tarvo - Ombral");
inline const QString APP_VERSION = QStringLiteral("1.0.0");
inline const QString PRIMARY_COLOR = QStringLiteral("#0078D4");
inline const QString SUCCESS_COLOR = QStringLiteral("#107C10");
inline const QString ERROR_COLOR = QStringLiteral("#E81123");
inline const QString STARTUP_REGISTRY_KEY =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString STARTUP_REGISTRY_VALUE = QStringLiteral("Tarvo_Ombral");

struct WallpaperConfig {
    QString text_color;
    int text_size;
    QString text_position;
    QString font;
    QString background_image;
    QString output_path;
    int padding;
};

struct CheckupConfig {
    std::optional<bool> auto_run_on_startup;  // absent means true
    int notification_duration;
    bool retry_on_error;
    int max_retries;
};

struct LogConfig {
    QString level;
    QString format;
    QString date_format;
    QString file;
    std::optional<int> backup_days;  // absent means 7
};

// True in the installed program (CMake option TARVO_PACKAGED), false when run from the build tree.
bool is_packaged();

// Value of a variable through which tests and benchmarks steer the program (another program
// folder, asset address or route probe, a start-up time report). Only a build configured with
// TARVO_TEST_HOOKS reads them; in every other build, release and packaged ones included, the
// value is always empty.
QString test_hook(const char* name);

// Folder of the program's own files: the executable's folder. The test hook
// TARVO_OMBRAL_BASE_DIR, when set, replaces it.
const QString& BASE_DIR();
const QString& ASSETS_DIR();
const QString& MODULES_DIR();
const QString& LOGS_DIR();
const QString& APPS_DIR();

const WallpaperConfig& WALLPAPER_CONFIG();
const CheckupConfig& CHECKUP_CONFIG();
const LogConfig& LOG_CONFIG();

// The organisation's support contact, one line such as a phone extension and an address
// (CMake setting TARVO_SUPPORT_CONTACT); empty when the build names none. In a build with test
// hooks, TARVO_OMBRAL_SUPPORT_CONTACT, when not empty, replaces it (blank: no contact).
QString SUPPORT_CONTACT();

// The local-address probes connect a datagram socket towards a public address to learn which
// local address routes there (nothing is sent). The test hook TARVO_OMBRAL_ROUTE_PROBE, when set,
// names another address instead; the test sandbox points it at loopback. Returns `fallback`
// otherwise.
QString route_probe_host(const QString& fallback);

// Evaluates the configuration and creates LOGS_DIR and APPS_DIR with their parents. Throws
// std::runtime_error when a folder cannot be created; programs call it first thing and let the
// error end them. Calling it again does nothing.
void load();

}  // namespace config
