#pragma once

// The workstation's facts for the information wallpaper. Every lookup falls back to a fixed text,
// so collecting never fails and never logs.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace wallpaper {

struct SystemInfo {
    QString username;
    QString hostname;
    QString ip_address;
    QString mac_address;
    QString domain;
    QString os_version;

    // The record as (key, value) pairs, in the order of the fields above.
    QList<QPair<QString, QString>> items() const;
};

// One network interface as the system lists it: its name and its hardware addresses.
struct InterfaceAddresses {
    QString name;
    QStringList hardware_addresses;
};

class SystemInfoCollector {
public:
    // Public DNS resolver whose route selects the primary address; nothing is ever sent to it.
    static constexpr char ROUTE_PROBE_ADDRESS[] = "8.8.8.8";
    static constexpr quint16 ROUTE_PROBE_PORT = 80;

    static QString get_username();
    static QString get_hostname();
    static QString get_ip_address();
    static QString get_mac_address();
    static QString get_domain();
    static QString get_os_version();
    static SystemInfo get_all_info();
    static QString format_info_text(const std::optional<SystemInfo>& info = std::nullopt);

    // The pieces behind the lookups above.
    // Local address that the system picks for a datagram socket connected to `target`
    // (connecting a datagram socket sends nothing); "N/A" when `target` is not an IPv4 address
    // or there is no route.
    static QString _local_address_towards(const QString& target, quint16 port);
    // The preferred interfaces first, then enumeration order; first non-zero address.
    static QString _pick_mac_address(const QList<InterfaceAddresses>& interfaces);
    static QString _domain_for(const QString& user_domain, const QString& hostname);
    static QList<InterfaceAddresses> _interfaces();
};

}  // namespace wallpaper
