#pragma once

// Decides whether the workstation is online by pinging well-known public hosts, and gathers a
// small diagnostic record. Every operation blocks the calling thread and never throws.

#include "modules/network_troubleshoot/config.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class Logger;

namespace network_troubleshoot {

// The program and arguments that send exactly one echo request to `host`.
QStringList ping_command_windows(const QString& host, int timeout);
QStringList ping_command_other(const QString& host, int timeout);
// Picks one of the two by system name ("windows", any letter case, means Windows).
QStringList ping_command(const QString& system_name, const QString& host, int timeout);
bool is_windows(const QString& system_name);
// True when the output of that ping holds a real echo reply, not an error a router sent back.
bool is_echo_reply(const QString& system_name, const QByteArray& output);

struct AdapterReport {
    QString status;                       // "not_supported", "ok" or "error"
    std::optional<QStringList> adapters;  // set (empty) only for "not_supported"
    std::optional<QString> output;        // set for "ok" (whole output) and "error" (empty)
};

struct DiagnosticInfo {
    QString timestamp;  // always empty
    QString local_ip;
    bool internet_connectivity = false;
    QList<QPair<QString, bool>> ping_results;  // in the order of the test hosts
    QString adapter_status;
};

class NetworkChecker {
public:
    // What the checker works with; the defaults are the shipped settings and the running system.
    struct Settings {
        QStringList hosts = config::NETWORK_TEST_HOSTS();
        int ping_timeout = config::PING_TIMEOUT;
        QString system_name = default_system_name();
        // Address whose route decides the local address (nothing is sent to it).
        QString local_ip_probe = default_local_ip_probe();
        // When set and true, the connectivity check gives up: the ping under way is killed and
        // no further host is pinged (the window that wanted the answer has gone).
        std::shared_ptr<const std::atomic<bool>> stop;
    };

    NetworkChecker();
    explicit NetworkChecker(Settings settings);

    bool ping_host(const QString& host, int timeout = config::PING_TIMEOUT) const;
    bool check_internet_connectivity() const;
    QString get_local_ip() const;
    AdapterReport get_network_adapter_status() const;
    DiagnosticInfo get_diagnostic_info() const;

    static QString default_system_name();
    static QString default_local_ip_probe();

private:
    bool _stopped() const { return settings_.stop && settings_.stop->load(); }

    const Logger& logger_;
    Settings settings_;
};

}  // namespace network_troubleshoot
