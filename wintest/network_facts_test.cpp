/*
 * Checks the host name, the local address of a route and the interface list against what Windows
 * reports through other calls. GetAdaptersInfo supplies the reference list, with its hardware
 * addresses formatted the way interfaces() formats them so that the two compare as plain strings.
 */
#include "platform/network_facts.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <vector>

namespace facts = platform::network_facts;

namespace {

// Narrows by a plain cast, so the text has to be ASCII for the result to be right.
std::string ascii(const wchar_t* text) {
    std::string result;
    for (; *text; ++text) {
        result += static_cast<char>(*text);
    }
    return result;
}

// The IPv4 adapters as the older GetAdaptersInfo lists them: hardware address and first address.
std::vector<std::pair<std::string, std::string>> adapters_info() {
    ULONG size = 0;
    // With no buffer the call only stores the byte count it needs in size.
    GetAdaptersInfo(nullptr, &size);
    std::vector<unsigned char> buffer(size);
    auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    // The zero test comes first, so an empty buffer's pointer is not passed on. The empty result
    // leaves the caller's loop with nothing to compare.
    if (size == 0 || GetAdaptersInfo(first, &size) != NO_ERROR) {
        return {};
    }
    std::vector<std::pair<std::string, std::string>> result;
    // The records link to one another inside buffer, so their text is copied out before it goes
    // away.
    for (const IP_ADAPTER_INFO* adapter = first; adapter; adapter = adapter->Next) {
        std::string hardware;
        for (UINT i = 0; i < adapter->AddressLength; ++i) {
            char pair[4];
            // A colon, two digits and the terminator fill the four bytes. The bytes 0x00, 0x1A and
            // 0xFF give "00:1A:FF".
            std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", adapter->Address[i]);
            hardware += pair;
        }
        result.emplace_back(hardware, adapter->IpAddressList.IpAddress.String);
    }
    return result;
}

}  // namespace

TEST(NetworkFacts, HostNameIsTheComputersDnsHostName) {
    wchar_t name[256] = {};
    // Goes in as the capacity in characters, not bytes.
    DWORD length = static_cast<DWORD>(std::size(name));
    ASSERT_TRUE(GetComputerNameExW(ComputerNamePhysicalDnsHostname, name, &length));
    EXPECT_EQ(facts::host_name(), std::optional<std::string>(ascii(name)));
}

TEST(NetworkFacts, LocalAddressOfTheRouteTowardsLoopback) {
    const struct {
        const char* target;
        std::optional<std::string> expected;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},   // loopback only: nothing else is ever a target
        {"", std::nullopt},           // not an address
        {"localhost", std::nullopt},  // names are never resolved
        {"::1", std::nullopt},        // IPv6
        {"127.0.0.256", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(facts::local_ipv4_towards(c.target, 80), c.expected) << c.target;
        // Both functions have to agree: a target yields an address exactly when it counts as an
        // IPv4 address.
        EXPECT_EQ(facts::is_ipv4_address(c.target), c.expected.has_value()) << c.target;
    }
}

TEST(NetworkFacts, InterfacesWithTheirNamesAndHardwareAddresses) {
    const auto list = facts::interfaces();
    // The outer group is optional, so an interface without a hardware address passes with an empty
    // string.
    const std::regex hardware("^([0-9A-F]{2}(:[0-9A-F]{2})*)?$");
    int loopbacks = 0;
    for (const auto& item : list) {
        EXPECT_FALSE(item.name.empty());
        EXPECT_TRUE(std::regex_match(item.hardware_address, hardware))
            << item.name << ": " << item.hardware_address;
        const bool has_loopback_address =
            std::count(item.ipv4_addresses.begin(), item.ipv4_addresses.end(), "127.0.0.1") > 0;
        // Checked both ways: the flag without the address fails, and so does the address without
        // the flag.
        EXPECT_EQ(has_loopback_address, item.loopback) << item.name;
        loopbacks += item.loopback ? 1 : 0;
    }
    EXPECT_EQ(loopbacks, 1);
    // Every adapter of the older list (none on a machine with loopback only) is listed the same.
    for (const auto& [hardware, address] : adapters_info()) {
        const bool listed = std::any_of(list.begin(), list.end(), [&](const auto& item) {
            return item.hardware_address == hardware &&
                   (address == "0.0.0.0" ||
                    std::count(item.ipv4_addresses.begin(), item.ipv4_addresses.end(), address));
        });
        EXPECT_TRUE(listed) << hardware << " " << address;
    }
}
