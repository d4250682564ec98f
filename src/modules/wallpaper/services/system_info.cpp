#include "modules/wallpaper/services/system_info.h"

#include "config.h"
#include "platform/system.h"

#include <QAbstractSocket>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <exception>

namespace wallpaper {
namespace {

const QString UNKNOWN = QStringLiteral("Unknown");
const QString NOT_AVAILABLE = QStringLiteral("N/A");
const QString ZERO_MAC = QStringLiteral("00:00:00:00:00:00");

QString normalise_mac(QString address) {
    return address.replace(QLatin1Char('-'), QLatin1Char(':')).toUpper();
}

}  // namespace

const QHostAddress SystemInfoCollector::ROUTE_PROBE_ADDRESS(QStringLiteral("8.8.8.8"));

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
        if (qEnvironmentVariableIsSet("USERNAME")) {
            return qEnvironmentVariable("USERNAME");
        }
    } catch (const std::exception&) {
    }
    return UNKNOWN;
}

QString SystemInfoCollector::get_hostname() {
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? UNKNOWN : name;
}

QString SystemInfoCollector::get_ip_address() {
    const QHostAddress probe(config::route_probe_host(ROUTE_PROBE_ADDRESS.toString()));
    return _local_address_towards(probe.isNull() ? ROUTE_PROBE_ADDRESS : probe, ROUTE_PROBE_PORT);
}

QString SystemInfoCollector::_local_address_towards(const QHostAddress& target, quint16 port) {
    QUdpSocket socket;
    // Binding first keeps the socket IPv4; connect() on a datagram socket only picks the route.
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        return NOT_AVAILABLE;
    }
    socket.connectToHost(target, port);
    if (socket.state() != QAbstractSocket::ConnectedState && !socket.waitForConnected(1000)) {
        return NOT_AVAILABLE;
    }
    const QHostAddress local = socket.localAddress();
    socket.abort();
    bool ipv4 = false;
    const quint32 value = local.toIPv4Address(&ipv4);
    if (!ipv4 || value == 0) {
        return NOT_AVAILABLE;
    }
    return QHostAddress(value).toString();
}

QList<InterfaceAddresses> SystemInfoCollector::_interfaces() {
    QList<InterfaceAddresses> result;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        InterfaceAddresses entry;
        // On Windows the readable name ("Ethernet", "Wi-Fi"); elsewhere the same as name().
        entry.name = interface.humanReadableName();
        if (!interface.hardwareAddress().isEmpty()) {
            entry.hardware_addresses << interface.hardwareAddress();
        }
        result << entry;
    }
    return result;
}

QString SystemInfoCollector::_pick_mac_address(const QList<InterfaceAddresses>& interfaces) {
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

QString SystemInfoCollector::_domain_for(const QString& user_domain, const QString& hostname) {
    if (!user_domain.isEmpty() && user_domain.toUpper() != hostname.toUpper()) {
        return user_domain;
    }
    return QStringLiteral("Workgroup");
}

QString SystemInfoCollector::get_domain() {
    try {
        return _domain_for(qEnvironmentVariable("USERDOMAIN"), QHostInfo::localHostName());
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
    const SystemInfo record = info ? *info : get_all_info();
    return QStringLiteral("Usuário: ") + record.username + QStringLiteral("\nComputador: ") +
           record.hostname + QStringLiteral("\nIP: ") + record.ip_address +
           QStringLiteral("\nMAC: ") + record.mac_address + QStringLiteral("\nDomínio: ") +
           record.domain + QStringLiteral("\nSistema: ") + record.os_version;
}

}  // namespace wallpaper
