#pragma once

// Feature module of the proxy setup: the wizard as its action, and a windowless check.

#include "common/feature_module.h"

class Logger;

namespace proxy_setup {

class ProxySetupModule : public FeatureModule {
public:
    ProxySetupModule();

    // Runs the wizard modally; true when the user finished it with "Concluir".
    bool execute() override;
    // Compares the user's current proxy with PROXY_SERVER.
    CheckResult check() override;

private:
    const Logger& logger_;
};

}  // namespace proxy_setup
