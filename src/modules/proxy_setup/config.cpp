/*
 * Defines the proxy address and the Portuguese titles and instructions of the wizard's steps,
 * keyed by step number from 1.
 */
#include "modules/proxy_setup/config.h"

#ifndef TARVO_PROXY_HOST
#error "TARVO_PROXY_HOST must be defined by the build"
#endif

namespace proxy_setup {

const QString PROXY_HOST = QStringLiteral(TARVO_PROXY_HOST);
// Must stay below PROXY_HOST, because constants in one source file are initialized top to bottom.
// A host of "h" gives "h:3128".
const QString PROXY_SERVER = PROXY_HOST + QStringLiteral(":") + QString::number(PROXY_PORT);

const QMap<int, QString> STEP_TITLES = {
    {1, QStringLiteral("Informações do Proxy")},
    {2, QStringLiteral("Aplicar Configurações")},
    {3, QStringLiteral("Verificar Configuração")},
};

const QMap<int, QString> STEP_INSTRUCTIONS = {
    {1, QStringLiteral("Revise as informações antes de aplicar o proxy.")},
    {2, QStringLiteral("Aplicando as configurações de proxy no sistema.")},
    {3, QStringLiteral("Verificando se o proxy foi configurado corretamente.")},
};

}  // namespace proxy_setup
