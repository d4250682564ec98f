#pragma once

// Feature module of network troubleshooting: runs the wizard, and checks connectivity without
// any window.

#include "common/feature_module.h"

class Logger;

namespace network_troubleshoot {

class NetworkTroubleshootModule : public FeatureModule {
public:
    NetworkTroubleshootModule();

    // Runs the wizard modally; true when the user finished it with "Concluir".
    bool execute() override;
    CheckResult check() override;

private:
    const Logger& logger_;
};

}  // namespace network_troubleshoot
