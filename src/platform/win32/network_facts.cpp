/*
 * Answers questions about the machine's place on the network: its host name, its interfaces, and
 * the local IPv4 address used to reach a target. Host name and address parsing first go through
 * winsock_ready(), which starts Winsock once. The interface list comes from a raw adapter buffer
 * that is walked as a linked list and converted entry by entry. Failures come back as nullopt or
 * an empty list, not as exceptions with a cause.
 */
#include "platform/network_facts.h"
#include "platform/common/hardware_address.h"
#include "platform/common/utf.h"

// Winsock's headers come before <windows.h>, and iphlpapi's after them.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <windows.h>

#include <mutex>

namespace platform::network_facts {
namespace {

// Winsock needs one WSAStartup per process before any other call; it is never undone, since
// other threads may still hold sockets when the program ends.
bool winsock_ready() {
    // Threads arriving during the first call wait until `ready` is set. A failed start is
    // remembered too and not tried again.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        WSADATA data{};
        ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return ready;
}

std::string utf8(const wchar_t* text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return utf::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

std::optional<in_addr> parse_ipv4(const std::string& text) {
    in_addr address{};
    if (!winsock_ready() || inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return address;
}

std::string dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) ? std::string(text) : std::string();
}

// Owns one socket and closes it on every return path; copying is deleted because two owners would
// close the same handle twice.
class Socket {
public:
    explicit Socket(SOCKET handle) : handle_(handle) {}
    ~Socket() {
        if (handle_ != INVALID_SOCKET) {
            closesocket(handle_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET handle() const { return handle_; }

private:
    SOCKET handle_;
};

// GetAdaptersAddresses into a buffer that grows until the list fits (adapters may come and go
// between two calls).
std::vector<unsigned char> adapter_list() {
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::vector<unsigned char> buffer(size);
        const ULONG status =
            GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        if (status == NO_ERROR) {
            // The entries point to one another inside this buffer. Returning the local vector
            // keeps its storage, so those pointers stay valid; a copy's pointers would still lead
            // into the original.
            return buffer;
        }
        // On overflow the call has stored the needed size in `size`, which the next attempt
        // allocates. Other errors would not be cured by a larger buffer.
        if (status != ERROR_BUFFER_OVERFLOW) {
            return {};
        }
    }
    return {};
}

Interface interface_of(const IP_ADAPTER_ADDRESSES& adapter) {
    Interface result;
    // The friendly name is the one shown to users; the adapter's internal name stands in when it
    // is missing or empty.
    result.name = adapter.FriendlyName && adapter.FriendlyName[0] ? utf8(adapter.FriendlyName)
                                                                  : adapter.AdapterName;
    result.hardware_address =
        hardware_address_text(adapter.PhysicalAddress, adapter.PhysicalAddressLength);
    result.loopback = adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter.FirstUnicastAddress; unicast;
         unicast = unicast->Next) {
        const sockaddr* address = unicast->Address.lpSockaddr;
        if (address && address->sa_family == AF_INET) {
            result.ipv4_addresses.push_back(
                dotted(reinterpret_cast<const sockaddr_in*>(address)->sin_addr));
        }
    }
    return result;
}

}  // namespace

std::optional<std::string> host_name() {
    wchar_t name[256] = {};
    if (!winsock_ready() || GetHostNameW(name, static_cast<int>(std::size(name))) != 0) {
        return std::nullopt;
    }
    return utf8(name);
}

bool is_ipv4_address(const std::string& text) {
    return parse_ipv4(text).has_value();
}

std::optional<std::string> local_ipv4_towards(const std::string& target, std::uint16_t port) {
    const auto address = parse_ipv4(target);
    if (!address) {
        return std::nullopt;
    }
    // Connecting a UDP socket sends no packet: it only makes the system choose a route and bind
    // the matching local address, so the target need not be reachable or listening.
    const Socket socket(
        WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (socket.handle() == INVALID_SOCKET) {
        return std::nullopt;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr = *address;
    if (connect(socket.handle(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        return std::nullopt;
    }
    sockaddr_in local{};
    int length = sizeof local;
    if (getsockname(socket.handle(), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET || local.sin_addr.s_addr == htonl(INADDR_ANY)) {
        return std::nullopt;
    }
    return dotted(local.sin_addr);
}

std::vector<Interface> interfaces() {
    // The buffer must outlive the loop, since each `adapter` points into it; interface_of() copies
    // out what is kept.
    const std::vector<unsigned char> buffer = adapter_list();
    std::vector<Interface> list;
    if (buffer.empty()) {
        return list;
    }
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        list.push_back(interface_of(*adapter));
    }
    return list;
}

}  // namespace platform::network_facts
