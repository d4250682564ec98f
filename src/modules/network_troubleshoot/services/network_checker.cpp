/*
 * Runs the system's ping and ipconfig programs as child processes and turns their exit status and
 * output into plain answers. check_internet_connectivity() calls ping_host() for each configured
 * host and needs one reply to report online; get_diagnostic_info() joins that answer with the
 * local address, a second round of pings and the adapter status. Settings are fixed at
 * construction, and the one input that can change during a call is the shared stop flag, which
 * another thread may set.
 */
#include "modules/network_troubleshoot/services/network_checker.h"
#include "common/feature_module.h"

#include "common/services/child_process.h"
#include "common/services/logger.h"
#include "common/text_decoding.h"
#include "config.h"

#include <QHostAddress>
#include <QSysInfo>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

namespace network_troubleshoot {

namespace {

QString describe(const std::exception& error) {
    return exception_text(error);
}

}  // namespace

// The whole name has to match apart from letter case: "Windows" passes, "windows 11" does not.
bool is_windows(const QString& system_name) {
    return system_name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
}

QStringList ping_command_windows(const QString& host, int timeout) {
    // Windows ping takes -w in milliseconds, so a timeout of 3 becomes "3000". The value is
    // widened before the multiplication, so a large timeout cannot overflow int.
    return {QStringLiteral("ping"),
            QStringLiteral("-n"),
            QStringLiteral("1"),
            QStringLiteral("-w"),
            QString::number(static_cast<long long>(timeout) * 1000),
            host};
}

// The timeout goes in unchanged here: 3 gives "ping -c 1 -W 3 host", where the Windows form
// carries 3000.
QStringList ping_command_other(const QString& host, int timeout) {
    return {QStringLiteral("ping"), QStringLiteral("-c"),     QStringLiteral("1"),
            QStringLiteral("-W"),   QString::number(timeout), host};
}

QStringList ping_command(const QString& system_name, const QString& host, int timeout) {
    return is_windows(system_name) ? ping_command_windows(host, timeout)
                                   : ping_command_other(host, timeout);
}

bool is_echo_reply(const QString& system_name, const QByteArray& output) {
    // A router that answers "Destination host unreachable" makes ping end with status 0 on
    // Windows; only a line of a real echo reply carries the reply's time to live.
    const bool windows = is_windows(system_name);
    // The Windows test looks for "TTL=" alone, because the words around it change with the
    // system's display language. Elsewhere both marks must be on the same line, as in "64 bytes
    // from host: icmp_seq=1 ttl=64"; the summary lines of a failed ping have neither.
    for (const QByteArray& line : output.split('\n')) {
        if (windows ? line.contains("TTL=")
                    : line.contains(" bytes from ") && line.toLower().contains("ttl=")) {
            return true;
        }
    }
    return false;
}

QString NetworkChecker::default_system_name() {
    return QSysInfo::productType();
}

QString NetworkChecker::default_local_ip_probe() {
    const QStringList& hosts = config::NETWORK_TEST_HOSTS();
    // first() must not be called on an empty list, hence the empty string when no host is
    // configured. The leading :: reaches the program-wide config namespace; without it the name
    // would resolve to network_troubleshoot::config.
    return ::config::route_probe_host(hosts.isEmpty() ? QString() : hosts.first());
}

NetworkChecker::NetworkChecker() : NetworkChecker(Settings()) {}

NetworkChecker::NetworkChecker(Settings settings)
    : logger_(get_logger(QStringLiteral("NetworkChecker"))), settings_(std::move(settings)) {}

bool NetworkChecker::ping_host(const QString& host, int timeout) const {
    try {
        const QStringList command = ping_command(settings_.system_name, host, timeout);
        logger_.debug(QStringLiteral("Executando ping para %1...").arg(host));

        // The whole run, start included, is bounded by timeout + 1 seconds.
        const auto bound =
            std::chrono::seconds(std::max<qint64>(0, static_cast<qint64>(timeout) + 1));
        // The first element of the command is the program and the rest are its arguments. With the
        // default timeout of 3 the child gets 4 seconds, so ping's own wait normally ends first
        // and the bound catches a run that hangs elsewhere, such as in a name lookup. The stop
        // pointer is null when the settings hold no flag.
        const ChildRun run =
            run_child(system_program(command.first()), command.mid(1), bound, settings_.stop.get());
        // A stop was asked for and is not a failure of the host, so it leaves no warning or error
        // in the log.
        if (run.outcome == ChildRun::Outcome::Stopped) {
            return false;
        }
        if (run.outcome == ChildRun::Outcome::FailedToStart) {
            logger_.error(QStringLiteral("Erro ao fazer ping para %1: %2").arg(host, run.error));
            return false;
        }
        if (run.outcome == ChildRun::Outcome::TimedOut) {
            logger_.warning(QStringLiteral("Timeout ao fazer ping para %1").arg(host));
            return false;
        }
        // Exit status 0 is not enough by itself; the output must also hold a real echo reply.
        const bool ok = run.outcome == ChildRun::Outcome::Finished && run.exit_code == 0 &&
                        is_echo_reply(settings_.system_name, run.standard_output);
        logger_.debug(QStringLiteral("Ping para %1: %2")
                          .arg(host, ok ? QStringLiteral("OK") : QStringLiteral("FALHOU")));
        return ok;
    } catch (const std::exception& error) {
        logger_.error(QStringLiteral("Erro ao fazer ping para %1: %2").arg(host, describe(error)));
    } catch (...) {
        // Exceptions of other types also become false, so trouble with one host does not end the
        // caller's loop over the rest.
        logger_.error(QStringLiteral("Erro ao fazer ping para %1: %2")
                          .arg(host, QStringLiteral("erro desconhecido")));
    }
    return false;
}

bool NetworkChecker::check_internet_connectivity() const {
    logger_.info(QStringLiteral("Verificando conectividade de internet..."));
    int answered = 0;
    // The loop goes on after a reply, which gives the log line below its full count. At the
    // default timeout each host can take up to 4 seconds, so two silent hosts may block the caller
    // for about 8.
    for (const QString& host : settings_.hosts) {
        if (ping_host(host, settings_.ping_timeout)) {
            ++answered;
        }
        // Tested after each ping, so a stop drops replies already counted: the result is false
        // even if an earlier host answered. Callers that set the flag must not read this as being
        // offline.
        if (_stopped()) {
            logger_.info(QStringLiteral("Teste de conectividade interrompido"));
            return false;
        }
    }
    // One reply is enough: with 1 of 2 hosts answering, the result is true and the log shows 1/2.
    const bool online = answered > 0;
    logger_.info(QStringLiteral("Conectividade: %1 (%2/%3 hosts responderam)")
                     .arg(online ? QStringLiteral("OK") : QStringLiteral("FALHOU"))
                     .arg(answered)
                     .arg(settings_.hosts.size()));
    return online;
}

QString NetworkChecker::get_local_ip() const {
    try {
        // QHostAddress parses literal addresses and looks up no names, so a host name is refused
        // by the protocol test below.
        const QHostAddress probe(settings_.local_ip_probe);
        if (probe.protocol() != QAbstractSocket::IPv4Protocol) {
            throw std::runtime_error("endereço IPv4 inválido: " +
                                     settings_.local_ip_probe.toStdString());
        }
        // Connecting a datagram socket only picks the route; nothing is sent.
        QUdpSocket socket;
        socket.connectToHost(probe, 80);
        if (!socket.waitForConnected(3000)) {
            const QString error = socket.errorString();
            socket.abort();
            logger_.error(QStringLiteral("Erro ao obter IP local: %1").arg(error));
            return QStringLiteral("Desconhecido");
        }
        // Read before close(), which clears the socket's local address.
        const QHostAddress local = socket.localAddress();
        socket.close();
        bool is_ipv4 = false;
        // The conversion also accepts an IPv4-mapped IPv6 address, and rebuilding from the number
        // gives the plain dotted form.
        const quint32 ipv4 = local.toIPv4Address(&is_ipv4);
        if (!is_ipv4) {
            throw std::runtime_error("o socket não tem endereço IPv4 local");
        }
        return QHostAddress(ipv4).toString();
    } catch (const std::exception& error) {
        logger_.error(QStringLiteral("Erro ao obter IP local: %1").arg(describe(error)));
    }
    return QStringLiteral("Desconhecido");
}

AdapterReport NetworkChecker::get_network_adapter_status() const {
    if (!is_windows(settings_.system_name)) {
        return {QStringLiteral("not_supported"), QStringList(), std::nullopt};
    }
    // Shared by all the failure paths below. Its output is an empty string rather than nullopt, as
    // the struct promises for "error".
    const AdapterReport failed{QStringLiteral("error"), std::nullopt, QString()};
    try {
        // The checker's stop flag is not passed on here, so setting it does not cut ipconfig
        // short.
        const ChildRun run = run_child(system_program(QStringLiteral("ipconfig")),
                                       {QStringLiteral("/all")}, std::chrono::milliseconds(-1));
        if (run.outcome == ChildRun::Outcome::FailedToStart) {
            logger_.error(QStringLiteral("Erro ao verificar adaptadores: %1").arg(run.error));
            return failed;
        }
        if (run.outcome != ChildRun::Outcome::Finished || run.exit_code != 0) {
            return failed;
        }
        return {QStringLiteral("ok"), std::nullopt,
                decode_utf8_dropping_invalid(run.standard_output)};
    } catch (const std::exception& error) {
        logger_.error(QStringLiteral("Erro ao verificar adaptadores: %1").arg(describe(error)));
    }
    return failed;
}

DiagnosticInfo NetworkChecker::get_diagnostic_info() const {
    logger_.info(QStringLiteral("Coletando informações de diagnóstico..."));
    DiagnosticInfo info;
    info.local_ip = get_local_ip();
    info.internet_connectivity = check_internet_connectivity();
    // These pings are separate from those of the connectivity check just made, so each host is
    // contacted twice and the two answers can differ if the network changes in between.
    for (const QString& host : settings_.hosts) {
        info.ping_results.append({host, ping_host(host, settings_.ping_timeout)});
    }
    const AdapterReport adapters = get_network_adapter_status();
    info.adapter_status = adapters.status.isEmpty() ? QStringLiteral("unknown") : adapters.status;
    logger_.info(QStringLiteral("Informações de diagnóstico coletadas"));
    return info;
}

}  // namespace network_troubleshoot
