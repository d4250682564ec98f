#pragma once

// Reads and writes the organisation's proxy in the current user's Internet settings, and hands it
// to the system-wide WinHTTP proxy through `netsh`.

#include "modules/proxy_setup/config.h"

#include <QString>

#include <chrono>

class Logger;

namespace proxy_setup {

class ProxyService {
public:
    ProxyService();

    // ProxyServer when the proxy is on; empty when it is off, not set or unreadable.
    QString get_current_proxy() const;
    // ProxyEnable is present and non-zero.
    bool is_proxy_enabled() const;
    // The proxy is on and its server is exactly PROXY_SERVER.
    bool is_correct_proxy_set() const;

    // Writes the user settings, then the WinHTTP proxy (best effort). The result is the outcome
    // of the user-settings write alone.
    bool apply_proxy(std::chrono::milliseconds netsh_timeout = NETSH_TIMEOUT) const;

    bool _apply_registry_proxy() const;
    bool _apply_netsh_proxy(std::chrono::milliseconds timeout = NETSH_TIMEOUT) const;

private:
    const Logger& logger_;
};

}  // namespace proxy_setup
