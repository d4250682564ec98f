#include "modules/checkup/main.h"

#include "checkup_engine/fake_modules.h"
#include "checkup_engine/log_records.h"
#include "config.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::notifications::Duration;
using platform::notifications::Notification;

const QString kLogger = QStringLiteral("Tarvo_Ombral.CheckupModule");

class FailingCheckup : public CheckupService {
public:
    FailingCheckup() : CheckupService(QList<CheckupEntry>{}) {}
    CheckupReport run_full_checkup(bool) override {
        throw std::runtime_error("registro corrompido");
    }
};

// A registry of modules that each check with the given status and repair with the given outcome.
struct Module {
    const char* status;
    bool repairs;
};

std::unique_ptr<CheckupService> service_of(const std::vector<Module>& modules,
                                           std::vector<std::shared_ptr<ModuleScript>>* scripts) {
    QList<CheckupEntry> registry;
    int n = 0;
    for (const Module& m : modules) {
        auto script = std::make_shared<ModuleScript>();
        const QString id = QStringLiteral("m%1").arg(++n);
        const QString status = QString::fromLatin1(m.status);
        script->check = [id, status] { return result(id, status, QStringLiteral("mensagem")); };
        const bool repairs = m.repairs;
        script->execute = [repairs] { return repairs; };
        scripts->push_back(script);
        registry.append(scripted_entry(id, QStringLiteral("Módulo %1").arg(n), script));
    }
    return std::make_unique<CheckupService>(registry);
}

struct Shown {
    std::vector<Notification> list;
    CheckupModule::Notifier notifier() {
        return [this](const Notification& n) -> std::optional<std::string> {
            list.push_back(n);
            return std::nullopt;
        };
    }
};

struct Expected {
    const char* title;  // nullptr: no notification
    QString message;
    Duration duration;
};

const Expected kNone{nullptr, QString(), Duration::Short};
const Expected kSuccess{
    "Checkup Concluído",
    QStringLiteral("Sistema verificado com sucesso! Tudo está funcionando corretamente."),
    Duration::Short};
Expected warning(int issues, int fixed) {
    return {"Checkup - Atenção Necessária",
            QStringLiteral("%1 problema(s) detectado(s). %2 corrigido(s) automaticamente.\n"
                           "Abra o Tarvo-Ombral para mais detalhes.")
                .arg(issues)
                .arg(fixed),
            Duration::Long};
}
const Expected kError{"Erro no Checkup",
                      QStringLiteral("Ocorreu um erro durante o checkup: registro corrompido"),
                      Duration::Long};

struct Row {
    const char* name;
    std::vector<Module> modules;  // empty with `fails`: the checkup itself fails
    bool fails;
    std::optional<bool> auto_run_on_startup;
    Expected interactive;
    Expected silent;
    int exit_status;
    QString verdict;  // the log line after "Executando checkup..."
    int executions;
};

std::vector<Row> rows() {
    const QString ok = QStringLiteral("INFO Checkup concluído - sistema OK");
    return {
        {"no problems", {{"ok", true}}, false, true, kSuccess, kNone, 0, ok, 0},
        {"empty registry", {}, false, true, kSuccess, kNone, 0, ok, 0},
        {"problems, all repaired",
         {{"needs_update", true}, {"error", true}},
         false,
         true,
         kNone,
         kNone,
         1,
         QStringLiteral("WARNING Checkup concluído - 2 problema(s), 2 corrigido(s)"),
         2},
        {"one repair failed",
         {{"needs_update", true}, {"ok", true}, {"error", false}},
         false,
         true,
         warning(2, 1),
         warning(2, 1),
         1,
         QStringLiteral("WARNING Checkup concluído - 2 problema(s), 1 corrigido(s)"),
         2},
        {"only warnings",
         {{"warning", false}},
         false,
         true,
         kNone,
         kNone,
         1,
         QStringLiteral("WARNING Checkup concluído - 1 problema(s), 0 corrigido(s)"),
         0},
        {"auto_run_on_startup false",
         {{"needs_update", false}},
         false,
         false,
         kNone,
         kNone,
         1,
         QStringLiteral("WARNING Checkup concluído - 1 problema(s), 0 corrigido(s)"),
         0},
        {"auto_run_on_startup absent means repair",
         {{"needs_update", false}},
         false,
         std::nullopt,
         warning(1, 0),
         warning(1, 0),
         1,
         QStringLiteral("WARNING Checkup concluído - 1 problema(s), 0 corrigido(s)"),
         1},
        {"the checkup failed",
         {},
         true,
         true,
         kError,
         kNone,
         1,
         QStringLiteral("ERROR Erro ao executar checkup: registro corrompido"),
         0},
    };
}

class CheckupModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::load();
        seen_ = log_lines(kLogger).size();
    }
    QStringList new_log_lines() {
        const QStringList all = log_lines(kLogger);
        const QStringList fresh = all.mid(seen_);
        seen_ = all.size();
        return fresh;
    }

private:
    int seen_ = 0;
};

TEST_F(CheckupModuleTest, OutcomeTable) {
    for (const Row& row : rows()) {
        for (const bool silent : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (silent ? " (silent)" : " (interactive)"));
            std::vector<std::shared_ptr<ModuleScript>> scripts;
            std::unique_ptr<CheckupService> service =
                row.fails ? std::make_unique<FailingCheckup>() : service_of(row.modules, &scripts);
            config::CheckupConfig settings = config::CHECKUP_CONFIG();
            settings.auto_run_on_startup = row.auto_run_on_startup;
            Shown shown;
            new_log_lines();
            CheckupModule module(silent, std::move(service), shown.notifier(), settings);

            const std::optional<CheckupReport> report = module.run();

            EXPECT_EQ(report.has_value(), !row.fails);
            EXPECT_EQ(checkup_exit_status(report), row.exit_status);
            int executions = 0;
            for (const auto& script : scripts) {
                executions += script->executed;
            }
            EXPECT_EQ(executions, row.executions);

            const Expected& expected = silent ? row.silent : row.interactive;
            if (!expected.title) {
                EXPECT_TRUE(shown.list.empty());
            } else {
                ASSERT_EQ(shown.list.size(), 1u);
                const Notification& n = shown.list.front();
                EXPECT_EQ(n.app_id, "Tarvo-Ombral");
                EXPECT_EQ(n.title, expected.title);
                EXPECT_EQ(QString::fromStdString(n.message), expected.message);
                EXPECT_EQ(n.duration, expected.duration);
                EXPECT_TRUE(n.default_sound);
                EXPECT_FALSE(n.loop_sound);
            }

            EXPECT_EQ(
                new_log_lines(),
                (QStringList{silent ? QStringLiteral("INFO Executando checkup em modo silencioso "
                                                     "(startup)")
                                    : QStringLiteral("INFO Executando checkup"),
                             row.verdict}));
        }
    }
}

// A notification that cannot be shown is logged and changes nothing else.
TEST_F(CheckupModuleTest, NotificationFailureIsOnlyLogged) {
    struct Case {
        const char* name;
        CheckupModule::Notifier notifier;
        QString logged;
    };
    const Case cases[] = {
        {"reported", [](const Notification&) { return std::optional<std::string>("sem serviço"); },
         QStringLiteral("ERROR Erro ao mostrar notificação: sem serviço")},
        {"thrown",
         [](const Notification&) -> std::optional<std::string> {
             throw std::runtime_error("quebrou");
         },
         QStringLiteral("ERROR Erro ao mostrar notificação: quebrou")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<ModuleScript>> scripts;
        new_log_lines();
        CheckupModule module(false, service_of({{"error", false}}, &scripts), c.notifier,
                             config::CHECKUP_CONFIG());
        const std::optional<CheckupReport> report = module.run();
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->issues_found, 1);
        EXPECT_EQ(checkup_exit_status(report), 1);
        EXPECT_EQ(new_log_lines(),
                  (QStringList{
                      QStringLiteral("INFO Executando checkup"),
                      QStringLiteral("WARNING Checkup concluído - 1 problema(s), 0 corrigido(s)"),
                      c.logged}));
    }
}

TEST_F(CheckupModuleTest, ConsoleEntryArguments) {
    struct Case {
        QStringList arguments;
        int status;
        std::optional<bool> silent;  // absent: no module may be made
    };
    const Case cases[] = {
        {{"checkup"}, 0, false},
        {{"checkup", "--silent"}, 0, true},
        {{"checkup", "--bogus"}, 2, std::nullopt},
        {{"checkup", "--silent=yes"}, 2, std::nullopt},
        {{"checkup", "extra"}, 2, std::nullopt},
        {{"checkup", "--help"}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        std::optional<bool> made_silent;
        const int status = checkup_console_main(c.arguments, [&](bool silent) {
            made_silent = silent;
            std::vector<std::shared_ptr<ModuleScript>> scripts;
            return std::make_unique<CheckupModule>(
                silent, service_of({{"ok", true}}, &scripts),
                [](const Notification&) { return std::optional<std::string>(); },
                config::CHECKUP_CONFIG());
        });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(made_silent, c.silent);
    }
}

}  // namespace
