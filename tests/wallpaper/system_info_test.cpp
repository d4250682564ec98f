/*
 * Checks how facts about the machine are chosen and laid out as text. The choosing steps take
 * their input as arguments, so tables of made-up interfaces and names can drive them without
 * depending on the real hardware. The getters and get_all_info() are then run against the real
 * environment and compared with uname() or with the rules already tested. Where no address can be
 * found the result is the text N/A, and where no domain applies it is Workgroup.
 */
#include "modules/wallpaper/services/system_info.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

using wallpaper::InterfaceAddresses;
using wallpaper::SystemInfo;
using wallpaper::SystemInfoCollector;

namespace {

// The order of the interfaces is part of each case, since it decides the result when no preferred
// name has a usable address.
struct MacCase {
    const char* name;
    QList<InterfaceAddresses> interfaces;
    const char* expected;
};

TEST(SystemInfoCollector, PicksTheMainHardwareAddress) {
    const QString zero = QStringLiteral("00:00:00:00:00:00");
    const MacCase cases[] = {
        {"a zero Ethernet gives way to Wi-Fi",
         {{"lo", {zero}}, {"Ethernet", {zero}}, {"Wi-Fi", {"aa:bb:cc:dd:ee:01"}}},
         "AA:BB:CC:DD:EE:01"},
        {"preferred names beat enumeration order",
         {{"docker0", {"02:42:00:00:00:01"}},
          {"wlan0", {"02:00:00:00:00:0B"}},
          {"eth0", {"02:00:00:00:00:0A"}}},
         "02:00:00:00:00:0A"},
        {"names compare with their letter case",
         {{"ethernet", {"02:00:00:00:00:01"}}, {"veth1", {"02:00:00:00:00:02"}}},
         "02:00:00:00:00:01"},
        {"otherwise the first non-zero address, virtual or not",
         {{"lo", {zero}}, {"virbr0", {"52-54-00-ab-cd-ef"}}, {"enp3s0", {"10:20:30:40:50:60"}}},
         "52:54:00:AB:CD:EF"},
        {"interfaces without a hardware address are passed over",
         {{"tun0", {}}, {"Ethernet", {"", "0a-0b-0c-0d-0e-0f"}}},
         "0A:0B:0C:0D:0E:0F"},
        {"nothing but zeros", {{"lo", {zero}}, {"eth0", {zero}}}, "N/A"},
        {"no interfaces at all", {}, "N/A"},
    };
    for (const MacCase& c : cases) {
        // Input may use dashes and lower case, but the result is upper case with colons:
        // 52-54-00-ab-cd-ef becomes 52:54:00:AB:CD:EF. Within one interface an empty entry is
        // skipped and the next address is tried.
        EXPECT_EQ(SystemInfoCollector::_pick_mac_address(c.interfaces),
                  QString::fromLatin1(c.expected))
            << c.name;
    }
}

TEST(SystemInfoCollector, DomainOrWorkgroup) {
    const struct {
        const char *user_domain, *hostname, *expected;
    } cases[] = {
        {"ORGANIZACAO", "PC-042", "ORGANIZACAO"},
        {"Corp.Local", "pc-042", "Corp.Local"},  // returned as the variable holds it
        {"PC-042", "PC-042", "Workgroup"},       // not joined: the domain is the computer
        {"pc-042", "PC-042", "Workgroup"},
        {"", "PC-042", "Workgroup"},
    };
    for (const auto& c : cases) {
        // The two names are compared without regard to case, but a domain that differs from the
        // computer's name is returned with its own case.
        EXPECT_EQ(SystemInfoCollector::_domain_for(QString::fromLatin1(c.user_domain),
                                                   QString::fromLatin1(c.hostname)),
                  QString::fromLatin1(c.expected))
            << c.user_domain;
    }
    // Lower-casing the host name takes the real getter through the same case-blind comparison as
    // the table.
    qputenv("USERDOMAIN", SystemInfoCollector::get_hostname().toLower().toUtf8());
    EXPECT_EQ(SystemInfoCollector::get_domain(), QStringLiteral("Workgroup"));
    // An unset variable must give the same answer as the empty one in the table.
    qunsetenv("USERDOMAIN");
    EXPECT_EQ(SystemInfoCollector::get_domain(), QStringLiteral("Workgroup"));
}

TEST(SystemInfoCollector, RouteProbeReadsTheLocalAddressOfTheRoute) {
    // Traffic to the loopback address also leaves from it, so the expected value is the same on
    // every machine, with or without a network.
    EXPECT_EQ(SystemInfoCollector::_local_address_towards(QStringLiteral("127.0.0.1"), 80),
              QStringLiteral("127.0.0.1"));
    EXPECT_EQ(SystemInfoCollector::_local_address_towards(QString(), 80), QStringLiteral("N/A"));
}

TEST(SystemInfoCollector, FormatsSixLinesFromTheGivenRecord) {
    // The values are given by position, so this line relies on the field order of SystemInfo:
    // reordering the fields would put them under the wrong labels.
    const SystemInfo info{"maria", "PC-042", "N/A", "0A:1B:2C:3D:4E:5F", "Workgroup", "Windows 11"};
    EXPECT_EQ(SystemInfoCollector::format_info_text(info),
              QStringLiteral("Usuário: maria\nComputador: PC-042\nIP: N/A\nMAC: 0A:1B:2C:3D:4E:5F\n"
                             "Domínio: Workgroup\nSistema: Windows 11"));
    QStringList keys;
    for (const auto& item : info.items()) {
        keys << item.first;
    }
    // The order of the keys is checked as well as their names, and it matches the order of the
    // lines in the text above.
    EXPECT_EQ(keys, QStringList({"username", "hostname", "ip_address", "mac_address", "domain",
                                 "os_version"}));
}

TEST(SystemInfoCollector, CollectsEveryFactOfThisMachine) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    const SystemInfo info = SystemInfoCollector::get_all_info();
    // Joins the system name and kernel release with one space, as in Linux followed by the release
    // string.
    EXPECT_EQ(info.os_version, QString::fromLatin1(names.sysname) + " " + names.release);
    EXPECT_EQ(info.hostname, QString::fromLatin1(names.nodename));
    for (const auto& [key, value] : info.items()) {
        // N/A counts as a value here, so a machine without a network address still passes.
        EXPECT_FALSE(value.isEmpty()) << key.toStdString();
    }
    const QString text = SystemInfoCollector::format_info_text();
    // Six lines are joined by five line breaks, with none after the last.
    EXPECT_EQ(text.count('\n'), 5);
    EXPECT_FALSE(text.endsWith('\n'));
}

}  // namespace
