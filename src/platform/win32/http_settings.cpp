#include "platform/http_settings.h"

#include "platform/registry.h"

namespace platform::http {

ClientSettings client_settings(const std::string& scheme) {
    ClientSettings settings;
    settings.native_ca_store = true;
    settings.revocation_best_effort = true;
    auto key = registry::Key::open(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", registry::Access::Read);
    bool enabled = false;
    std::string server;
    if (key.ok()) {
        enabled = key.read_dword("ProxyEnable").value_or(0) != 0;
        server = key.read_string("ProxyServer").value_or(std::string());
    }
    settings.proxy = proxy_from_internet_settings(enabled, server, scheme);
    return settings;
}

}  // namespace platform::http
