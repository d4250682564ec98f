// The console checkup over scripted modules instead of the registered ones; everything else
// (arguments, log, notifications, exit status) is the real thing.
// TARVO_PROBE_SCENARIO: "ok" (nothing to repair), "repair-fails" (one problem whose repair
// fails) or "fails" (the checkup itself fails).

#include "checkup_engine/fake_modules.h"
#include "common/services/logger.h"
#include "config.h"
#include "modules/checkup/main.h"

#include <QCoreApplication>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

class FailingCheckup : public CheckupService {
public:
    FailingCheckup() : CheckupService(QList<CheckupEntry>{}) {}
    CheckupReport run_full_checkup(bool) override {
        throw std::runtime_error("registro corrompido");
    }
};

std::unique_ptr<CheckupService> scenario_service(const QString& scenario) {
    if (scenario == QLatin1String("fails")) {
        return std::make_unique<FailingCheckup>();
    }
    auto script = std::make_shared<ModuleScript>();
    const bool broken = scenario == QLatin1String("repair-fails");
    script->check = [broken] {
        return result(QStringLiteral("wallpaper"),
                      broken ? QStringLiteral("needs_update") : QStringLiteral("ok"),
                      QStringLiteral("verificado"));
    };
    script->execute = [] { return false; };
    return std::make_unique<CheckupService>(QList<CheckupEntry>{
        scripted_entry(QStringLiteral("wallpaper"), QStringLiteral("Papel de Parede"), script)});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* scenario = std::getenv("TARVO_PROBE_SCENARIO");
    return checkup_console_main(
        QCoreApplication::arguments(), [scenario](const CheckupOptions& options) {
            config::load();
            logger_service();
            return std::make_unique<CheckupModule>(
                options, scenario_service(QString::fromUtf8(scenario ? scenario : "ok")),
                &platform::notifications::show, config::CHECKUP_CONFIG());
        });
}
