/*
 * Reads and writes the current user's proxy values in the registry and runs netsh for the WinHTTP
 * proxy. Each operation opens its own registry key, so the service keeps no state between calls
 * apart from its logger. Failures are logged and returned as false or an empty string, and only
 * the registry write decides the result of apply_proxy.
 */
#include "modules/proxy_setup/services/proxy_service.h"

#include "common/services/child_process.h"
#include "common/services/logger.h"
#include "common/text_decoding.h"
#include "platform/registry.h"

#include <QStringList>

namespace proxy_setup {

namespace reg = platform::registry;

namespace {

const std::string kProxyEnable = "ProxyEnable";
const std::string kProxyServer = "ProxyServer";

QString status_text(reg::Status status) {
    return QString::fromStdString(reg::describe(status));
}

}  // namespace

ProxyService::ProxyService() : logger_(get_logger(QStringLiteral("ProxyService"))) {}

QString ProxyService::get_current_proxy() const {
    const reg::Key key = reg::Key::open(INTERNET_SETTINGS_KEY, reg::Access::Read);
    // One status variable follows the open and both reads, so the check at the end sees the first
    // step that failed.
    reg::Status status = key.status();
    if (status == reg::Status::Ok) {
        const auto enabled = key.read_dword(kProxyEnable, &status);
        if (status == reg::Status::Ok) {
            // A server may still be stored while the proxy is off, so ProxyEnable is tested first
            // and the stored server is ignored.
            if (!enabled || *enabled == 0) {
                return QString();
            }
            const auto server = key.read_string(kProxyServer, &status);
            if (status == reg::Status::Ok) {
                return server ? QString::fromStdString(*server) : QString();
            }
        }
    }
    // A missing key or value just means that no proxy was set up, so it is not logged as an error.
    if (status != reg::Status::NotFound) {
        logger_.error(QStringLiteral("Erro ao ler proxy atual: ") + status_text(status));
    }
    return QString();
}

bool ProxyService::is_proxy_enabled() const {
    const reg::Key key = reg::Key::open(INTERNET_SETTINGS_KEY, reg::Access::Read);
    if (!key.ok()) {
        return false;
    }
    const auto enabled = key.read_dword(kProxyEnable);
    return enabled && *enabled != 0;
}

// The server must match as exact text, port included: "h:3128" does not match "h:8080" or
// "http=h:3128".
bool ProxyService::is_correct_proxy_set() const {
    return is_proxy_enabled() && get_current_proxy() == PROXY_SERVER;
}

bool ProxyService::_apply_registry_proxy() const {
    reg::Status status;
    {
        // Each write runs only if the step before it succeeded, and status keeps the first
        // failure. The block closes the key before the outcome is logged. A failure on ProxyServer
        // leaves ProxyEnable already set to 1.
        reg::Key key = reg::Key::open(INTERNET_SETTINGS_KEY, reg::Access::Write);
        status = key.status();
        if (status == reg::Status::Ok) {
            status = key.set_dword(kProxyEnable, 1);
        }
        if (status == reg::Status::Ok) {
            status = key.set_string(kProxyServer, PROXY_SERVER.toStdString());
        }
    }
    if (status == reg::Status::Ok) {
        logger_.info(QStringLiteral("Registro atualizado: ProxyServer=") + PROXY_SERVER +
                     QStringLiteral(", ProxyEnable=1"));
        return true;
    }
    if (status == reg::Status::AccessDenied) {
        logger_.error(QStringLiteral("Sem permissão para gravar no registro"));
    } else {
        logger_.error(QStringLiteral("Erro ao gravar proxy no registro: ") + status_text(status));
    }
    return false;
}

bool ProxyService::_apply_netsh_proxy(std::chrono::milliseconds timeout) const {
    const ChildRun run = run_child(
        system_program(QStringLiteral("netsh")),
        {QStringLiteral("winhttp"), QStringLiteral("set"), QStringLiteral("proxy"), PROXY_SERVER},
        timeout);
    // Only a finished run has a meaningful exit code; the other outcomes return here.
    switch (run.outcome) {
        case ChildRun::Outcome::TimedOut:
            logger_.warning(QStringLiteral("Timeout ao configurar proxy via netsh"));
            return false;
        case ChildRun::Outcome::FailedToStart:
        case ChildRun::Outcome::Crashed:
        case ChildRun::Outcome::Stopped:  // never asked to stop
            logger_.warning(QStringLiteral("Erro ao configurar proxy via netsh: ") + run.error);
            return false;
        case ChildRun::Outcome::Finished:
            break;
    }
    if (run.exit_code == 0) {
        logger_.info(QStringLiteral("Proxy netsh winhttp configurado com sucesso"));
        return true;
    }
    // Both values go into a single arg call, so a "%1" inside the netsh output is not taken for a
    // placeholder.
    logger_.warning(
        QStringLiteral("netsh retornou código %1: %2")
            .arg(QString::number(run.exit_code), decode_utf8_dropping_invalid(run.standard_error)));
    return false;
}

// The registry result is saved before netsh runs, and netsh runs even if the registry write
// failed. A caller can wait for up to netsh_timeout, which is why the wizard calls this off the
// GUI thread.
bool ProxyService::apply_proxy(std::chrono::milliseconds netsh_timeout) const {
    const bool registry_ok = _apply_registry_proxy();
    // The WinHTTP proxy usually needs administrator rights; its outcome is only logged.
    _apply_netsh_proxy(netsh_timeout);
    if (registry_ok) {
        logger_.info(QStringLiteral("Proxy configurado com sucesso: ") + PROXY_SERVER);
        return true;
    }
    logger_.error(QStringLiteral("Falha ao configurar proxy no registro"));
    return false;
}

}  // namespace proxy_setup
