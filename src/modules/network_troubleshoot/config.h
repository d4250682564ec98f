#pragma once

// Settings of the network troubleshooting wizard, fixed when the program is built.

#include <QMap>
#include <QString>
#include <QStringList>

namespace network_troubleshoot::config {

// Folder of the wizard's illustrations: modules/network_troubleshoot/assets beside the program.
QString ASSETS_DIR();

// Hosts pinged by the connectivity test, in order. Set at configure time
// (TARVO_NETWORK_TEST_HOSTS, comma-separated); by default the primary resolvers of two public DNS
// providers.
const QStringList& NETWORK_TEST_HOSTS();

// Seconds to wait for one echo reply.
inline constexpr int PING_TIMEOUT = 3;

inline constexpr int STEP_COUNT = 3;

const QMap<int, QString>& STEP_TITLES();
const QMap<int, QString>& STEP_INSTRUCTIONS();
QMap<int, QString> STEP_IMAGES();

}  // namespace network_troubleshoot::config
