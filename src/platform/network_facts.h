#pragma once

// The workstation's own network facts: its host name, the local address of a route and its
// network interfaces. Nothing here sends any traffic.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::network_facts {

// The host name from the sockets interface (gethostname), UTF-8; nullopt when the query fails.
std::optional<std::string> host_name();

// True when `text` is an IPv4 address in dotted-decimal form ("192.0.2.7").
bool is_ipv4_address(const std::string& text);

// The local IPv4 address, dotted decimal, that the system picks for a datagram socket connected
// to the IPv4 address `target` and `port`. Connecting a datagram socket selects the route and
// sends nothing. nullopt when `target` is not an IPv4 address, when there is no route, or when the
// socket fails or reports no address (0.0.0.0).
std::optional<std::string> local_ipv4_towards(const std::string& target, std::uint16_t port);

struct Interface {
    // On Windows the readable name ("Ethernet", "Wi-Fi"); elsewhere the system's name ("eth0").
    std::string name;
    // Upper-case hexadecimal pairs joined by ":"; empty when the interface has none.
    std::string hardware_address;
    bool loopback = false;
    // Dotted decimal, in the system's order.
    std::vector<std::string> ipv4_addresses;
};

// Every interface, up or down, in the order the system enumerates them; empty when the
// enumeration fails.
std::vector<Interface> interfaces();

}  // namespace platform::network_facts
