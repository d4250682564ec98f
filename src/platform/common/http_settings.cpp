#include "platform/http_settings.h"

#include <algorithm>
#include <cctype>

namespace platform::http {
namespace {

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string proxy_from_internet_settings(bool enabled, const std::string& server,
                                         const std::string& scheme) {
    const std::string value = trim(server);
    if (!enabled || value.empty()) {
        return {};
    }
    if (value.find('=') == std::string::npos) {
        return value;
    }
    std::string socks;
    std::string wanted = lower(scheme);
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos) {
            end = value.size();
        }
        const std::string item = value.substr(start, end - start);
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos) {
            const std::string protocol = lower(trim(item.substr(0, eq)));
            const std::string address = trim(item.substr(eq + 1));
            if (!address.empty()) {
                if (protocol == wanted) {
                    return address;
                }
                if (protocol == "socks" && socks.empty()) {
                    socks =
                        address.find("://") == std::string::npos ? "socks4://" + address : address;
                }
            }
        }
        start = end + 1;
    }
    return socks;
}

}  // namespace platform::http
