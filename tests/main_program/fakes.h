/*
 * Builds feature modules whose check and execute results are set in advance, and reads back the
 * log they lead to. A test fills a Script, and the factory copies it into a fresh module on each
 * call. The copies share one execution counter, so a test can still count runs after the module is
 * gone.
 */
#pragma once

// Feature modules with a scripted outcome, for the catalogue, the picker and the main window.

#include "common/feature_module.h"
#include "common/services/solutions_service.h"
#include "config.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace fakes {

struct Script {
    CheckResult check;
    bool outcome = true;
    bool throws = false;
    std::function<void()> during;  // runs inside check() and execute(), on their thread
    std::shared_ptr<int> executions = std::make_shared<int>(0);
};

class ScriptedModule : public FeatureModule {
public:
    explicit ScriptedModule(Script script) : script_(std::move(script)) {}

    CheckResult check() override {
        if (script_.during) {
            script_.during();
        }
        return script_.check;
    }

    bool execute() override {
        // Counted before the hook and the throw, so a run that throws or returns false still
        // counts.
        ++*script_.executions;
        if (script_.during) {
            script_.during();
        }
        if (script_.throws) {
            throw std::runtime_error("falha simulada");
        }
        return script_.outcome;
    }

private:
    Script script_;
};

inline ModuleFactory factory(Script script) {
    return [script] { return std::unique_ptr<FeatureModule>(new ScriptedModule(script)); };
}

inline SolutionEntry solution(const QString& id, bool outcome = true,
                              std::shared_ptr<int> executions = std::make_shared<int>(0)) {
    Script script;
    script.outcome = outcome;
    script.executions = std::move(executions);
    return {id,
            QStringLiteral("Solução ") + id,
            QStringLiteral("Descrição de ") + id,
            factory(script),
            true,
            QStringLiteral("🔌")};
}

inline QString log_text() {
    QFile file(QDir(config::LOGS_DIR()).filePath(QStringLiteral("tarvo_ombral.log")));
    if (!file.open(QIODevice::ReadOnly)) {
        // A log that cannot be opened reads as empty, so a contains() check for some text fails in
        // the test instead of stopping it here.
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace fakes
