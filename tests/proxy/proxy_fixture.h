#pragma once

// Helpers shared by the proxy tests: seeding the stand-in hive, fake netsh programs, the log.

#include "config.h"
#include "modules/proxy_setup/config.h"
#include "platform/registry.h"
#include "support/test_env.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace proxy_test {

namespace reg = platform::registry;

inline reg::Key open_settings(reg::Access access) {
    return reg::Key::open(proxy_setup::INTERNET_SETTINGS_KEY, access);
}

// Starts from an empty hive, then sets the given values (absent ones stay absent).
inline void seed_hive(std::optional<std::uint32_t> enable, std::optional<std::string> server) {
    std::filesystem::remove(test_env::hive_file());
    if (!enable && !server) {
        return;
    }
    reg::Key key = open_settings(reg::Access::Write);
    if (enable) {
        key.set_dword("ProxyEnable", *enable);
    }
    if (server) {
        key.set_string("ProxyServer", *server);
    }
}

// Puts a fake `netsh` first on PATH in a fresh folder; returns the folder.
inline std::filesystem::path install_fake_netsh(const std::string& name, const std::string& body) {
    const auto dir = test_env::make_dir(name);
    test_env::write_script(dir / "netsh", body);
    test_env::prepend_path(dir);
    return dir;
}

inline std::filesystem::path log_file() {
    return std::filesystem::path(config::LOGS_DIR().toStdString()) / "tarvo_ombral.log";
}

// Lines of this process's log that came from the given component, as "LEVEL - message".
inline QStringList log_lines(const QString& component) {
    const QString text = QString::fromStdString(test_env::read_file(log_file()));
    const QString marker = QStringLiteral(" - Tarvo_Ombral.") + component + QStringLiteral(" - ");
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const int at = line.indexOf(marker);
        if (at >= 0) {
            lines << line.mid(at + marker.size());
        }
    }
    return lines;
}

}  // namespace proxy_test
