/*
 * Gathers six facts about the workstation and its user as display text. Each lookup asks the
 * platform layer or the environment and puts a fixed text in place of an answer it does not get.
 * The MAC address and the domain take two steps: raw facts are read first, then a function that
 * works only on its arguments makes the choice. get_all_info runs the six lookups into one record,
 * and format_info_text lays a record out as six labelled lines. The lookups share no state, so
 * they can run in any order.
 */
#include "modules/wallpaper/services/system_info.h"

#include "config.h"
#include "platform/network_facts.h"
#include "platform/system.h"

#include <exception>

namespace wallpaper {
namespace {

// Stands in for a missing user name, host name or system version; the address lookups use
// NOT_AVAILABLE instead.
const QString UNKNOWN = QStringLiteral("Unknown");
const QString NOT_AVAILABLE = QStringLiteral("N/A");
const QString ZERO_MAC = QStringLiteral("00:00:00:00:00:00");

// Brings both common spellings to one form, so that the comparison with ZERO_MAC works whichever
// separator the system uses: "0a-1b-2c-3d-4e-5f" becomes "0A:1B:2C:3D:4E:5F".
QString normalise_mac(QString address) {
    return address.replace(QLatin1Char('-'), QLatin1Char(':')).toUpper();
}

// Empty when the system gives no name. get_hostname turns that into "Unknown", while get_domain
// needs the raw result: comparing the domain with the placeholder would be meaningless.
QString local_host_name() {
    const auto name = platform::network_facts::host_name();
    return name ? QString::fromStdString(*name) : QString();
}

}  // namespace

QList<QPair<QString, QString>> SystemInfo::items() const {
    return {
        {QStringLiteral("username"), username},     {QStringLiteral("hostname"), hostname},
        {QStringLiteral("ip_address"), ip_address}, {QStringLiteral("mac_address"), mac_address},
        {QStringLiteral("domain"), domain},         {QStringLiteral("os_version"), os_version},
    };
}

QString SystemInfoCollector::get_username() {
    try {
        if (auto name = platform::system::user_name()) {
            return QString::fromStdString(*name);
        }
        // Reached only when the platform call returns no name; if that call throws, the
        // environment is not consulted and the result is "Unknown".
        if (qEnvironmentVariableIsSet("USERNAME")) {
            return qEnvironmentVariable("USERNAME");
        }
    } catch (const std::exception&) {
    }
    return UNKNOWN;
}

QString SystemInfoCollector::get_hostname() {
    const QString name = local_host_name();
    return name.isEmpty() ? UNKNOWN : name;
}

QString SystemInfoCollector::get_ip_address() {
    // The configured host counts only when it is a literal IPv4 address. Anything else, such as a
    // host name or an empty text, gives way to ROUTE_PROBE_ADDRESS.
    const QString probe = config::route_probe_host(QString::fromLatin1(ROUTE_PROBE_ADDRESS));
    const bool usable = platform::network_facts::is_ipv4_address(probe.toStdString());
    return _local_address_towards(usable ? probe : QString::fromLatin1(ROUTE_PROBE_ADDRESS),
                                  ROUTE_PROBE_PORT);
}

QString SystemInfoCollector::_local_address_towards(const QString& target, quint16 port) {
    const auto local = platform::network_facts::local_ipv4_towards(target.toStdString(), port);
    return local ? QString::fromStdString(*local) : NOT_AVAILABLE;
}

QList<InterfaceAddresses> SystemInfoCollector::_interfaces() {
    QList<InterfaceAddresses> result;
    for (const auto& interface : platform::network_facts::interfaces()) {
        InterfaceAddresses entry;
        entry.name = QString::fromStdString(interface.name);
        // An interface without a hardware address stays in the list with no addresses, and
        // _pick_mac_address passes over it.
        if (!interface.hardware_address.empty()) {
            entry.hardware_addresses << QString::fromStdString(interface.hardware_address);
        }
        result << entry;
    }
    return result;
}

// Makes two passes over the interfaces. With eth1, wlan0 and eth0 listed in that order, all with
// real addresses, the first pass picks eth0, because the order of the preferred names outranks the
// order of enumeration. Names must match exactly, so "Ethernet 2" is considered only in the second
// pass, which takes the first usable address of any interface.
QString SystemInfoCollector::_pick_mac_address(const QList<InterfaceAddresses>& interfaces) {
    // An empty result means that the interface has no address other than blank or all-zero ones,
    // so the search moves on to the next interface.
    auto first_usable = [](const InterfaceAddresses& interface) -> QString {
        for (const QString& address : interface.hardware_addresses) {
            const QString normalised = normalise_mac(address);
            if (!normalised.isEmpty() && normalised != ZERO_MAC) {
                return normalised;
            }
        }
        return {};
    };
    for (const char* preferred : {"Ethernet", "Wi-Fi", "eth0", "wlan0"}) {
        for (const InterfaceAddresses& interface : interfaces) {
            if (interface.name == QLatin1String(preferred)) {
                const QString found = first_usable(interface);
                if (!found.isEmpty()) {
                    return found;
                }
            }
        }
    }
    for (const InterfaceAddresses& interface : interfaces) {
        const QString found = first_usable(interface);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return NOT_AVAILABLE;
}

QString SystemInfoCollector::get_mac_address() {
    try {
        return _pick_mac_address(_interfaces());
    } catch (const std::exception&) {
        return NOT_AVAILABLE;
    }
}

// For a local account Windows sets USERDOMAIN to the computer's own name, so a match with the host
// name means that there is no domain. "PC01" on host "pc01" gives "Workgroup", "CORP" on the same
// host gives "CORP". An unset variable arrives here as an empty text and also gives "Workgroup".
QString SystemInfoCollector::_domain_for(const QString& user_domain, const QString& hostname) {
    if (!user_domain.isEmpty() && user_domain.toUpper() != hostname.toUpper()) {
        return user_domain;
    }
    return QStringLiteral("Workgroup");
}

QString SystemInfoCollector::get_domain() {
    try {
        return _domain_for(qEnvironmentVariable("USERDOMAIN"), local_host_name());
    } catch (const std::exception&) {
        return NOT_AVAILABLE;
    }
}

QString SystemInfoCollector::get_os_version() {
    try {
        if (auto text = platform::system::os_name_and_release()) {
            return QString::fromStdString(*text);
        }
    } catch (const std::exception&) {
    }
    return UNKNOWN;
}

SystemInfo SystemInfoCollector::get_all_info() {
    SystemInfo info;
    info.username = get_username();
    info.hostname = get_hostname();
    info.ip_address = get_ip_address();
    info.mac_address = get_mac_address();
    info.domain = get_domain();
    info.os_version = get_os_version();
    return info;
}

QString SystemInfoCollector::format_info_text(const std::optional<SystemInfo>& info) {
    // The lookups run only when no record is passed in; a given record is printed as it stands,
    // empty fields included.
    const SystemInfo record = info ? *info : get_all_info();
    return QStringLiteral("Usuário: ") + record.username + QStringLiteral("\nComputador: ") +
           record.hostname + QStringLiteral("\nIP: ") + record.ip_address +
           QStringLiteral("\nMAC: ") + record.mac_address + QStringLiteral("\nDomínio: ") +
           record.domain + QStringLiteral("\nSistema: ") + record.os_version;
}

}  // namespace wallpaper
