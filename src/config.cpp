/*
 * Works out the program's folders and builds the settings tables that depend on them. The first
 * call of any folder accessor runs compute_paths for all five, and each table is built at its own
 * first use; later calls return references to the same static objects. Environment variables and
 * test hooks that move a folder must therefore be set before that first call. SUPPORT_CONTACT and
 * route_probe_host instead look at their hooks on each call. Only load creates folders.
 */
#include "config.h"

#include "platform/error_text.h"
#include "platform/paths.h"
#include "support_contact.h"

#include <QDir>
#include <QString>

#include <QtGlobal>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace config {
namespace {

// Paths cross between QString and std::filesystem as UTF-8 on both sides: a narrow path string
// is read in the ANSI code page on Windows, where "João" would come out garbled.
std::filesystem::path to_path(const QString& text) {
    return std::filesystem::u8path(text.toStdString());
}

QString to_text(const std::filesystem::path& path) {
    return QString::fromStdString(path.u8string());
}

// Read through the wide environment on Windows (Qt's own conversion), UTF-8 elsewhere.
QString env_value(const char* name) {
    return qEnvironmentVariable(name);
}

// Each part must be relative, since an absolute one would replace everything before it, and plain
// ASCII, since it is not converted from UTF-8. Normalising works on the text alone: "." and ".."
// are folded without looking at the disk or following links.
QString join(const QString& base, std::initializer_list<const char*> parts) {
    std::filesystem::path path = to_path(base);
    for (const char* part : parts) {
        path /= part;
    }
    return to_text(path.lexically_normal());
}

// A relative path is resolved against the current directory, so later changes of that directory do
// not affect the result. If this fails, the path is returned as given.
QString absolute(const QString& path) {
    std::error_code ec;
    auto result = std::filesystem::absolute(to_path(path), ec);
    return ec ? path : to_text(result.lexically_normal());
}

struct Paths {
    QString base_dir;
    QString assets_dir;
    QString modules_dir;
    QString logs_dir;
    QString apps_dir;
};

// With LOCALAPPDATA unset or empty, a USERPROFILE of C:\Users\User gives
// C:\Users\User\AppData\Local.
QString user_data_base() {
    QString base = env_value("LOCALAPPDATA");
    if (base.isEmpty()) {
        base = join(env_value("USERPROFILE"), {"AppData", "Local"});
    }
    return base;
}

Paths compute_paths() {
    Paths paths;
    QString base = test_hook("TARVO_OMBRAL_BASE_DIR");
    if (base.isEmpty()) {
        base = to_text(platform::executable_dir());
    }
    paths.base_dir = absolute(base);
    paths.assets_dir = join(paths.base_dir, {"assets"});
    paths.modules_dir = join(paths.base_dir, {"modules"});
    // The installed program keeps its logs and apps under the user's own data folder, so writing
    // them needs no rights to the program folder. Assets and modules stay beside the executable in
    // both cases.
    if (is_packaged()) {
        QString user_base = user_data_base();
        paths.logs_dir = join(user_base, {"Tarvo-Ombral", "logs"});
        paths.apps_dir = join(user_base, {"Tarvo-Ombral", "apps"});
    } else {
        paths.logs_dir = join(paths.base_dir, {"logs"});
        paths.apps_dir = join(paths.base_dir, {"assets", "apps"});
    }
    return paths;
}

const Paths& paths() {
    // Initialising a local static is thread-safe in C++, so threads that get here together still
    // compute the paths once.
    static const Paths value = compute_paths();
    return value;
}

// Why a folder could not be made: a file of that name counts as a file in the path.
std::string folder_error_text(const std::error_code& ec) {
    if (ec == std::errc::file_exists) {
        return platform::error_text(std::make_error_code(std::errc::not_a_directory));
    }
    return platform::error_text(ec);
}

void create_folder(const QString& folder) {
    std::error_code ec;
    // A folder that already exists is no error. The return value would be false for it as well, so
    // only `ec` tells a failure.
    std::filesystem::create_directories(to_path(folder), ec);
    if (ec) {
        throw std::runtime_error("Não foi possível criar a pasta " + folder.toStdString() + ": " +
                                 folder_error_text(ec));
    }
}

}  // namespace

QString test_hook(const char* name) {
#if TARVO_TEST_HOOKS
    return env_value(name);
#else
    (void)name;
    return QString();
#endif
}

bool is_packaged() {
    return TARVO_PACKAGED;
}

const QString& BASE_DIR() {
    return paths().base_dir;
}
const QString& ASSETS_DIR() {
    return paths().assets_dir;
}
const QString& MODULES_DIR() {
    return paths().modules_dir;
}
const QString& LOGS_DIR() {
    return paths().logs_dir;
}
const QString& APPS_DIR() {
    return paths().apps_dir;
}

const WallpaperConfig& WALLPAPER_CONFIG() {
    // The values follow the field order of WallpaperConfig: the first 20 is the text size, the
    // last one the padding.
    static const WallpaperConfig value{
        QStringLiteral("#FFFFFF"),
        20,
        QStringLiteral("top-right"),
        QStringLiteral("Arial"),
        join(ASSETS_DIR(), {"images", "wallpaper.jpeg"}),
        join(ASSETS_DIR(), {"images", "wallpaper_generated.png"}),
        20,
    };
    return value;
}

const CheckupConfig& CHECKUP_CONFIG() {
    static const CheckupConfig value{true, 5000, true, 3};
    return value;
}

const LogConfig& LOG_CONFIG() {
    // The format and date patterns use the notation of Python's logging module; they are not
    // printf formats. The 7 is backup_days.
    static const LogConfig value{
        QStringLiteral("INFO"),
        QStringLiteral("%(asctime)s - %(name)s - %(levelname)s - %(message)s"),
        QStringLiteral("%Y-%m-%d %H:%M:%S"),
        join(LOGS_DIR(), {"tarvo_ombral.log"}),
        7,
    };
    return value;
}

QString SUPPORT_CONTACT() {
    const QString hooked = test_hook("TARVO_OMBRAL_SUPPORT_CONTACT");
    // Tested before simplified(), so a hook of blanks only passes the test and then becomes empty,
    // which means no contact.
    if (!hooked.isEmpty()) {
        return hooked.simplified();
    }
    return QString::fromUtf8(TARVO_SUPPORT_CONTACT_UTF8);
}

QString route_probe_host(const QString& fallback) {
    // Trimmed before the test, so here a hook of blanks only counts as unset and gives `fallback`.
    const QString value = test_hook("TARVO_OMBRAL_ROUTE_PROBE").trimmed();
    return value.isEmpty() ? fallback : value;
}

void load() {
    static std::once_flag once;
    // If a folder cannot be created, the exception leaves the flag unset and a later call tries
    // again; only a success makes further calls do nothing.
    std::call_once(once, [] {
        create_folder(LOGS_DIR());
        create_folder(APPS_DIR());
    });
}

}  // namespace config
