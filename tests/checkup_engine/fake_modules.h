/*
 * Lets a test steer and observe modules it never holds itself. scripted_entry puts a factory
 * around a shared ModuleScript, and each module the factory makes forwards its calls to that
 * script. The counters therefore outlive the modules.
 */
#pragma once

// Feature modules driven by a script, for registries built in tests.

#include "common/feature_module.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

struct ModuleScript {
    // Has no default: calling an empty std::function throws std::bad_function_call, so set this
    // before a check runs.
    std::function<CheckResult()> check;
    std::function<bool()> execute = [] { return true; };
    int failing_constructions = 0;  // the next n constructions throw
    int constructed = 0;
    int executed = 0;
};

class ScriptedModule : public FeatureModule {
public:
    explicit ScriptedModule(std::shared_ptr<ModuleScript> script) : script_(std::move(script)) {}
    CheckResult check() override { return script_->check(); }
    bool execute() override {
        // Counted before the call, so an execute that throws is counted too.
        ++script_->executed;
        return script_->execute();
    }

private:
    std::shared_ptr<ModuleScript> script_;
};

inline CheckupEntry scripted_entry(const QString& id, const QString& name,
                                   std::shared_ptr<ModuleScript> script, bool enabled = true) {
    return {id, name,
            [script]() -> std::unique_ptr<FeatureModule> {
                // Failed attempts count as well: with failing_constructions at 2, the third call
                // is the first to return a module, and constructed is then 3.
                ++script->constructed;
                if (script->failing_constructions > 0) {
                    --script->failing_constructions;
                    throw std::runtime_error("falha ao criar");
                }
                return std::make_unique<ScriptedModule>(script);
            },
            enabled};
}

inline CheckResult result(std::optional<QString> module, std::optional<QString> status,
                          std::optional<QString> message = std::nullopt) {
    CheckResult r;
    r.module = std::move(module);
    r.status = std::move(status);
    r.message = std::move(message);
    return r;
}
