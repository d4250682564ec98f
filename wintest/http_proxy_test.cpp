// The proxy of each address, resolved as Windows' own clients do: the automatic configuration
// script through WinHTTP, else the Internet settings' proxy and its bypass list.

#include "platform/http_settings.h"
#include "platform/registry.h"
#include "support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Status;

namespace {

const char INTERNET[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Sets the Internet settings' proxy values for one test and removes them afterwards.
class InternetSettings {
public:
    InternetSettings() : key_(Key::open(INTERNET, Access::Write)) {}
    // Deleting a value that was never set only returns an error, which is ignored, so a test may
    // set just some of the four. Values that existed before the test are not put back.
    ~InternetSettings() {
        for (const wchar_t* name :
             {L"ProxyEnable", L"ProxyServer", L"ProxyOverride", L"AutoConfigURL"}) {
            RegDeleteKeyValueW(HKEY_CURRENT_USER,
                               L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                               name);
        }
    }
    // A key that failed to open gives false here too, so the caller's ASSERT_TRUE stops the test
    // before it checks proxies against settings that were never written.
    bool set(const std::string& name, const std::string& value) {
        return key_.ok() && key_.set_string(name, value) == Status::Ok;
    }
    bool enable(bool on) {
        return key_.ok() && key_.set_dword("ProxyEnable", on ? 1 : 0) == Status::Ok;
    }

private:
    Key key_;
};

// An empty proxy stands for a direct connection.
struct Case {
    const char* url;
    const char* proxy;
};

void expect_proxies(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(platform::http::client_settings_for_url(c.url).proxy, std::string(c.proxy))
            << c.url;
    }
}

}  // namespace

TEST(HttpProxy, BypassListSendsItsAddressesDirect) {
    InternetSettings settings;
    ASSERT_TRUE(settings.enable(true));
    ASSERT_TRUE(settings.set("ProxyServer", "127.0.0.1:3128"));
    ASSERT_TRUE(
        settings.set("ProxyOverride", "*.interno.example;<local>; 10.1.*;http://so-http.example"));
    expect_proxies({
        {"https://assets.example/catalog.csv", "127.0.0.1:3128"},
        {"https://repo.interno.example/Setup.exe", ""},
        {"https://INTRANET/Setup.exe", ""},
        {"http://10.1.2.3:8080/x", ""},
        {"http://so-http.example/x", ""},
        {"https://so-http.example/x", "127.0.0.1:3128"},
        {"https://interno.example.outro/x", "127.0.0.1:3128"},
    });
    // The bypass list belongs to the proxy: with the proxy off everything goes direct.
    ASSERT_TRUE(settings.enable(false));
    expect_proxies({{"https://assets.example/catalog.csv", ""}});
}

// A loopback HTTP server on its own thread that answers every request with one body and counts
// the requests.
class ScriptServer {
public:
    // The port is left at 0, so the system picks a free one and getsockname tells which. The
    // thread starts last, once listener_ and port_ are set; connections made before its first
    // accept wait in the listen queue.
    explicit ScriptServer(std::string body) : body_(std::move(body)) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 8);
        int size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Closing the listener makes the blocked accept fail, which ends serve(). Joining first would
    // wait for ever.
    ~ScriptServer() {
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_; }

private:
    void serve() {
        for (;;) {
            const SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) {
                return;
            }
            char buffer[4096];
            std::string request;
            // TCP may deliver a request in pieces, so it reads on until the blank line that ends
            // the headers. If the client stops early, only this inner loop ends, and the
            // connection is still counted and answered.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(n));
            }
            ++requests_;
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                "Content-Length: " +
                std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
            send(client, answer.data(), static_cast<int>(answer.size()), 0);
            // Ends the sending side after the answer, so the client sees the end of the data.
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    std::string body_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    // Atomic because the server thread counts while the test's thread reads.
    std::atomic<int> requests_{0};
    std::thread thread_;
};

const char SCRIPT[] =
    "function FindProxyForURL(url, host) {\n"
    "  if (shExpMatch(host, \"*.pelo-proxy.example\")) return \"PROXY 127.0.0.1:8081; DIRECT\";\n"
    "  return \"DIRECT\";\n"
    "}\n";

TEST(HttpProxy, AutoConfigurationScriptDecidesPerAddress) {
    // Declared before the settings so that it is destroyed after them: AutoConfigURL is gone
    // before the server stops answering.
    ScriptServer server(SCRIPT);
    InternetSettings settings;
    ASSERT_TRUE(settings.enable(true));
    // A manual proxy is set as well: the script's "DIRECT" must come out as no proxy, not fall
    // back to 3128.
    ASSERT_TRUE(settings.set("ProxyServer", "127.0.0.1:3128"));
    ASSERT_TRUE(settings.set("AutoConfigURL", server.url("/proxy.pac")));
    expect_proxies({
        {"https://assets.pelo-proxy.example/catalog.csv", "127.0.0.1:8081"},
        {"https://assets.example/catalog.csv", ""},
    });
    // Shows that the script really was fetched. How often is left open, as it may be cached
    // between addresses.
    EXPECT_GE(server.requests(), 1);
}

TEST(HttpProxy, AScriptThatCannotBeFetchedLeavesTheManualSettings) {
    const auto dir = wintest::temp_dir("pac");
    std::ofstream(dir / "proxy.pac") << SCRIPT;
    std::string file_url = "file:///" + (dir / "proxy.pac").string();
    for (char& c : file_url) {
        if (c == '\\') {
            c = '/';
        }
    }
    InternetSettings settings;
    ASSERT_TRUE(settings.enable(true));
    ASSERT_TRUE(settings.set("ProxyServer", "127.0.0.1:3128"));
    ASSERT_TRUE(settings.set("ProxyOverride", "<local>"));
    // WinHTTP fetches scripts over HTTP(S) only; a file:// address is not read. A port nobody
    // listens on gives no script either.
    for (const std::string& script : {file_url, std::string("http://127.0.0.1:9/proxy.pac")}) {
        ASSERT_TRUE(settings.set("AutoConfigURL", script));
        // The first address is the telling one: had the script been read, it would give 8081
        // instead of 3128. The second shows that the bypass list still applies, as "intranet" has
        // no dot and so counts as local.
        expect_proxies({
            {"https://assets.pelo-proxy.example/catalog.csv", "127.0.0.1:3128"},
            {"https://intranet/catalog.csv", ""},
        });
    }
}
