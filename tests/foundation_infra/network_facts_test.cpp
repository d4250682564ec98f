/*
 * Compares the network facts with what the running kernel itself reports, through uname and
 * /sys/class/net, so that no machine's names or addresses are written into the tests. Only
 * loopback is taken as known: the link "lo" with 127.0.0.1. Address parsing and the choice of the
 * local address are checked together over one table of targets.
 */
#include "platform/network_facts.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace facts = platform::network_facts;

namespace {

// What the kernel shows of a link in /sys/class/net, in the form the facts use.
std::string sysfs_hardware_address(const std::filesystem::path& link) {
    std::ifstream file(link / "address");
    std::string text;
    // getline drops the line end that sysfs puts after the address. A file that cannot be read
    // gives an empty string.
    std::getline(file, text);
    // The character goes in as unsigned char because toupper is undefined for negative values;
    // "0a:ff" becomes "0A:FF".
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

TEST(NetworkFacts, HostNameIsTheKernelsNodeName) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(facts::host_name(), std::optional<std::string>(names.nodename));
}

TEST(NetworkFacts, LocalAddressOfTheRouteTowardsLoopback) {
    const struct {
        const char* target;
        std::optional<std::string> expected;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"127.0.0.2", "127.0.0.1"},   // the source that the route picks, not the target
        {"", std::nullopt},           // not an address
        {"localhost", std::nullopt},  // names are never resolved
        {"::1", std::nullopt},        // IPv6
        {"127.0.0.256", std::nullopt},
        {"127.0.0.1 ", std::nullopt},  // no blanks around it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(facts::local_ipv4_towards(c.target, 80), c.expected) << c.target;
        // One column serves both checks: a target with an expected source is also a valid address,
        // and one without is not.
        EXPECT_EQ(facts::is_ipv4_address(c.target), c.expected.has_value()) << c.target;
    }
}

TEST(NetworkFacts, InterfacesAreTheKernelsLinksWithTheirHardwareAddresses) {
    const auto list = facts::interfaces();
    std::set<std::string> names;
    for (const auto& interface : list) {
        // insert reports false for a name already in the set, which exposes an interface listed
        // twice.
        EXPECT_TRUE(names.insert(interface.name).second) << "listed twice: " << interface.name;
        const std::filesystem::path link = std::filesystem::path("/sys/class/net") / interface.name;
        ASSERT_TRUE(std::filesystem::exists(link)) << interface.name;
        EXPECT_EQ(interface.hardware_address, sysfs_hardware_address(link)) << interface.name;
        const bool has_loopback_address =
            std::count(interface.ipv4_addresses.begin(), interface.ipv4_addresses.end(),
                       "127.0.0.1") > 0;
        EXPECT_EQ(interface.loopback, interface.name == "lo") << interface.name;
        EXPECT_EQ(has_loopback_address, interface.name == "lo") << interface.name;
    }
    std::set<std::string> links;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        links.insert(entry.path().filename().string());
    }
    // The loop above shows that each listed interface exists; equal sets also show that no link
    // was left out.
    EXPECT_EQ(names, links);
}

}  // namespace
