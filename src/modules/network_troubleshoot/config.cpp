/*
 * Supplies the assets folder, the test hosts and the texts and pictures of the three steps through
 * functions, so each value is built on a call rather than during static initialisation.
 */
#include "modules/network_troubleshoot/config.h"

// The program-wide configuration (same file name as this folder's settings header).
#include "../../config.h"

#include <QDir>

#ifndef TARVO_NETWORK_TEST_HOSTS
#define TARVO_NETWORK_TEST_HOSTS "8.8.8.8,1.1.1.1"
#endif

namespace network_troubleshoot::config {

QString ASSETS_DIR() {
    return QDir::cleanPath(::config::MODULES_DIR() +
                           QStringLiteral("/network_troubleshoot/assets"));
}

const QStringList& NETWORK_TEST_HOSTS() {
    static const QStringList value = [] {
        QStringList hosts;
        for (const QString& host :
             QString::fromUtf8(TARVO_NETWORK_TEST_HOSTS).split(QLatin1Char(','))) {
            if (!host.trimmed().isEmpty()) {
                hosts << host.trimmed();
            }
        }
        return hosts;
    }();
    return value;
}

// Keys 1 to 3 match those of the instructions and images, so a step added here needs an entry
// there too.
const QMap<int, QString>& STEP_TITLES() {
    static const QMap<int, QString> value{
        {1, QStringLiteral("Verificar Cabos e Equipamento")},
        {2, QStringLiteral("Reiniciar Modem/Roteador")},
        {3, QStringLiteral("Testar Conexão")},
    };
    return value;
}

const QMap<int, QString>& STEP_INSTRUCTIONS() {
    static const QMap<int, QString> value{
        {1, QStringLiteral("Confirme os itens físicos antes de continuar.")},
        {2, QStringLiteral("Reinicie o modem/roteador para restabelecer a conexão.")},
        {3, QStringLiteral("Agora vamos verificar se a internet foi restabelecida.")},
    };
    return value;
}

// Built anew and returned by value on each call, unlike the two cached maps above.
QMap<int, QString> STEP_IMAGES() {
    const QString dir = ASSETS_DIR();
    return {
        {1, dir + QStringLiteral("/step1_placeholder.png")},
        {2, dir + QStringLiteral("/step2_placeholder.png")},
        {3, dir + QStringLiteral("/step3_placeholder.png")},
    };
}

}  // namespace network_troubleshoot::config
