/*
 * Answers questions about the host's name, addresses and interfaces from the system's own calls.
 * Failure is reported through an empty optional or an empty list, and no state is kept between
 * calls. The address lookups share one textual IPv4 parser, and the interface listing folds the
 * system's flat list of addresses into one record per interface name.
 */
#include "platform/network_facts.h"
#include "platform/common/hardware_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>

namespace platform::network_facts {
namespace {

std::optional<in_addr> parse_ipv4(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return address;
}

std::string dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) ? std::string(text) : std::string();
}

// Owns the descriptor, so that the early returns of local_ipv4_towards close it. Copying is
// disabled because two owners would close the same number twice.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Finds the record by name or appends a new one. The reference points into the vector, so it holds
// only until the next append; interfaces() asks again for each item.
Interface& entry_for(std::vector<Interface>& list, const char* name) {
    for (Interface& interface : list) {
        if (interface.name == name) {
            return interface;
        }
    }
    list.push_back(Interface{name, {}, false, {}});
    return list.back();
}

}  // namespace

std::optional<std::string> host_name() {
    // One byte more than the call is told about stays zero, so the name is terminated even if the
    // system had to cut it.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return std::nullopt;
    }
    return std::string(name);
}

bool is_ipv4_address(const std::string& text) {
    return parse_ipv4(text).has_value();
}

std::optional<std::string> local_ipv4_towards(const std::string& target, std::uint16_t port) {
    const auto address = parse_ipv4(target);
    if (!address) {
        return std::nullopt;
    }
    const Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) {
        return std::nullopt;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr = *address;
    // Connecting a datagram socket sends no packet: the system only picks a route and, with it,
    // the source address that getsockname then reads. No route means no answer.
    if (connect(socket.fd(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        return std::nullopt;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET || local.sin_addr.s_addr == htonl(INADDR_ANY)) {
        return std::nullopt;
    }
    return dotted(local.sin_addr);
}

std::vector<Interface> interfaces() {
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) {
        return {};
    }
    std::vector<Interface> list;
    // Linux lists every link once with its hardware address, then the addresses of each family.
    for (const ifaddrs* item = first; item; item = item->ifa_next) {
        if (!item->ifa_name) {
            continue;
        }
        Interface& interface = entry_for(list, item->ifa_name);
        // An interface turns up in several items, so its flag is accumulated and not overwritten.
        interface.loopback = interface.loopback || (item->ifa_flags & IFF_LOOPBACK) != 0;
        if (!item->ifa_addr) {
            continue;
        }
        if (item->ifa_addr->sa_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
            interface.ipv4_addresses.push_back(dotted(address->sin_addr));
        }
        // The first non-empty hardware address is kept; later link items for the same name do not
        // replace it.
        if (item->ifa_addr->sa_family == AF_PACKET && interface.hardware_address.empty()) {
            // getifaddrs keeps room for the whole address, which may be longer than sll_addr
            // (InfiniBand has 20 bytes).
            const auto* link = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr);
            interface.hardware_address = hardware_address_text(link->sll_addr, link->sll_halen);
        }
    }
    freeifaddrs(first);
    return list;
}

}  // namespace platform::network_facts
