#include "platform/http_settings.h"

#include <windows.h>

#include <winhttp.h>

#include "platform/common/utf.h"
#include "platform/registry.h"

#include <atomic>
#include <optional>

namespace platform::http {
namespace {

struct InternetSettings {
    bool enabled = false;
    std::string server;
    std::string override_list;
    std::string auto_config_url;
    bool auto_detect = false;
};

std::wstring wide(const std::string& text) {
    const std::u16string utf16 = utf::to_utf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string narrow(const wchar_t* text) {
    if (!text) {
        return {};
    }
    return utf::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

// The values that the proxy wizard and the system's dialog write, and what WinHTTP reports of the
// automatic configuration (it also knows "detect settings automatically", which is kept in a
// binary value).
InternetSettings read_internet_settings() {
    InternetSettings settings;
    auto key = registry::Key::open(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", registry::Access::Read);
    if (key.ok()) {
        settings.enabled = key.read_dword("ProxyEnable").value_or(0) != 0;
        settings.server = key.read_string("ProxyServer").value_or(std::string());
        settings.override_list = key.read_string("ProxyOverride").value_or(std::string());
        settings.auto_config_url = key.read_string("AutoConfigURL").value_or(std::string());
    }
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG current{};
    if (WinHttpGetIEProxyConfigForCurrentUser(&current)) {
        settings.auto_detect = current.fAutoDetect != FALSE;
        if (settings.auto_config_url.empty()) {
            settings.auto_config_url = narrow(current.lpszAutoConfigUrl);
        }
        for (wchar_t* text :
             {current.lpszAutoConfigUrl, current.lpszProxy, current.lpszProxyBypass}) {
            if (text) {
                GlobalFree(text);
            }
        }
    }
    return settings;
}

// One WinHTTP session for the process, so that WinHTTP keeps the script it fetched.
HINTERNET auto_proxy_session() {
    static const HINTERNET session = WinHttpOpen(L"tarvo-ombral/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    return session;
}

// A network without WPAD answers the same every time; it is asked once per process.
std::atomic<bool> detection_failed{false};

// The proxy that the automatic configuration gives for `url` ("" for a direct connection);
// nothing when there is no script or it cannot be fetched or run, as the system's clients then
// fall back to the manual settings.
std::optional<std::string> proxy_by_auto_config(const std::string& url,
                                                const InternetSettings& settings) {
    const bool detect = settings.auto_detect && !detection_failed;
    if (settings.auto_config_url.empty() && !detect) {
        return std::nullopt;
    }
    const HINTERNET session = auto_proxy_session();
    if (!session) {
        return std::nullopt;
    }
    WINHTTP_AUTOPROXY_OPTIONS options{};
    const std::wstring script = wide(settings.auto_config_url);
    if (!settings.auto_config_url.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const std::wstring address = wide(url);
    if (!WinHttpGetProxyForUrl(session, address.c_str(), &options, &info)) {
        if (options.dwFlags == WINHTTP_AUTOPROXY_AUTO_DETECT &&
            GetLastError() == ERROR_WINHTTP_AUTODETECTION_FAILED) {
            detection_failed = true;
        }
        return std::nullopt;
    }
    std::string proxy;
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        const std::string bypass = narrow(info.lpszProxyBypass);
        if (bypass.empty() || !bypasses_proxy(url, bypass)) {
            proxy = first_proxy(narrow(info.lpszProxy), parse_address(url).scheme);
        }
    }
    for (wchar_t* text : {info.lpszProxy, info.lpszProxyBypass}) {
        if (text) {
            GlobalFree(text);
        }
    }
    return proxy;
}

ClientSettings windows_client() {
    ClientSettings settings;
    settings.native_ca_store = true;
    settings.revocation_best_effort = true;
    return settings;
}

}  // namespace

ClientSettings client_settings(const std::string& scheme) {
    ClientSettings settings = windows_client();
    const InternetSettings internet = read_internet_settings();
    settings.proxy = proxy_from_internet_settings(internet.enabled, internet.server, scheme);
    return settings;
}

ClientSettings client_settings_for_url(const std::string& url) {
    ClientSettings settings = windows_client();
    const InternetSettings internet = read_internet_settings();
    if (auto proxy = proxy_by_auto_config(url, internet)) {
        settings.proxy = *proxy;
        return settings;
    }
    settings.proxy = internet.enabled && bypasses_proxy(url, internet.override_list)
                         ? std::string()
                         : proxy_from_internet_settings(internet.enabled, internet.server,
                                                        parse_address(url).scheme);
    return settings;
}

}  // namespace platform::http
