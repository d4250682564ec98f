/*
 * Runs the checkup module and its console entry on scripted modules and compares the notification,
 * the log lines, the number of repairs and the exit status with tables. service_of builds a
 * service from short module descriptions and shares the scripts with the test, which reads their
 * counters after the run. A Shown object stands in for the desktop and records what it is asked to
 * display. The fixture remembers how far the log has been read, so a test that compares log lines
 * first calls new_log_lines() to discard older ones. Expected texts are matched in full, so a
 * change of wording in the module has to be repeated here.
 */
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

// log_lines() selects by this name, so it has to equal the name the module logs under, or the
// comparisons find no lines.
const QString kLogger = QStringLiteral("Tarvo_Ombral.CheckupModule");

// Stands for a checkup that breaks as a whole, as opposed to one that finds problems. Its message
// comes back in kError, kCheckError and the failed verdict of rows(), so the four texts change
// together.
class FailingCheckup : public CheckupService {
public:
    FailingCheckup() : CheckupService(QList<CheckupEntry>{}) {}
    CheckupReport run_full_checkup(bool) override {
        throw std::runtime_error("registro corrompido");
    }
};

// A registry of modules that each check with the given status and repair with the given outcome.
struct Module {
    // In the tables below, "needs_update" and "error" are problems that get a repair attempt,
    // "warning" counts as a problem without one, and "ok" is no problem.
    const char* status;
    bool repairs;
};

// Scripts are appended to the caller's vector, which must not be null. They are shared pointers
// because the service moves into the module, and the test still needs the counters afterwards.
std::unique_ptr<CheckupService> service_of(const std::vector<Module>& modules,
                                           std::vector<std::shared_ptr<ModuleScript>>* scripts) {
    QList<CheckupEntry> registry;
    int n = 0;
    for (const Module& m : modules) {
        auto script = std::make_shared<ModuleScript>();
        // Raising n here, before it is used, numbers the modules from 1 and keeps the id and the
        // title below in step: "m1" goes with "Módulo 1".
        const QString id = QStringLiteral("m%1").arg(++n);
        const QString status = QString::fromLatin1(m.status);
        // Captures copies because the check runs long after this loop. `m` may refer to a
        // temporary list that is gone once the call to service_of has ended.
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
    // The returned function holds a pointer to this object, so the Shown must outlive the module
    // and stay where it is. Returning nullopt reports success, while a string would be an error
    // text.
    CheckupModule::Notifier notifier() {
        return [this](const Notification& n) -> std::optional<std::string> {
            list.push_back(n);
            return std::nullopt;
        };
    }
};

// With a null title the other two fields are not looked at.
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
// Each arg() fills the lowest marker left, so issues goes to %1 and fixed to %2: warning(2, 1)
// reads "2 problema(s) detectado(s). 1 corrigido(s) automaticamente."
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

// With --check-only: what was found, never what was repaired.
const Expected kFoundNothing{
    "Verificação Concluída",
    QStringLiteral("Sistema verificado com sucesso! Nenhum problema encontrado."), Duration::Short};
Expected found(int issues) {
    return {"Verificação - Atenção Necessária",
            QStringLiteral("%1 problema(s) encontrado(s). Nenhuma correção aplicada.\n"
                           "Abra o Tarvo-Ombral para mais detalhes.")
                .arg(issues),
            Duration::Long};
}
const Expected kCheckError{
    "Erro na Verificação",
    QStringLiteral("Ocorreu um erro durante a verificação: registro corrompido"), Duration::Long};

struct Row {
    const char* name;
    std::vector<Module> modules;  // empty with `fails`: the checkup itself fails
    bool fails;
    // Three states: false turns off both the repairs and the notification about problems of a
    // normal run, while an absent value behaves like true.
    std::optional<bool> auto_run_on_startup;
    Expected interactive;
    Expected silent;
    // 0 only when nothing was found. Problems that were all repaired still give 1, as does a
    // checkup that failed.
    int exit_status;
    QString verdict;  // the log line after "Executando checkup..."
    // Counts repair attempts over all modules, including those that failed.
    int executions;
    // The same checkup with --check-only, interactive (silent shows nothing, repairs nothing and
    // ends with the same status).
    Expected check_only;
    QString check_only_verdict;
};

// Values are matched to the fields of Row by position. Interactive and silent have the same type
// and sit side by side, so swapping them would still compile.
std::vector<Row> rows() {
    const QString ok = QStringLiteral("INFO Checkup concluído - sistema OK");
    const QString found_nothing = QStringLiteral("INFO Verificação concluída - sistema OK");
    const auto found_verdict = [](int issues) {
        return QStringLiteral(
                   "WARNING Verificação concluída - %1 problema(s) encontrado(s), "
                   "nenhuma correção aplicada")
            .arg(issues);
    };
    // Serves both verdicts of the failed row: the log uses the same words with --check-only,
    // although the notification then speaks of a "verificação".
    const QString failed = QStringLiteral("ERROR Erro ao executar checkup: registro corrompido");
    // A normal run announces success only when interactive, stays quiet when every repair worked
    // or only warnings were found, and warns in both modes once a repair fails. In "one repair
    // failed" the first module is repaired, the "ok" one is left alone and the third fails, which
    // gives 2 problems, 1 corrected and 2 attempts.
    return {
        {"no problems",
         {{"ok", true}},
         false,
         true,
         kSuccess,
         kNone,
         0,
         ok,
         0,
         kFoundNothing,
         found_nothing},
        {"empty registry",
         {},
         false,
         true,
         kSuccess,
         kNone,
         0,
         ok,
         0,
         kFoundNothing,
         found_nothing},
        {"problems, all repaired",
         {{"needs_update", true}, {"error", true}},
         false,
         true,
         kNone,
         kNone,
         1,
         QStringLiteral("WARNING Checkup concluído - 2 problema(s), 2 corrigido(s)"),
         2,
         found(2),
         found_verdict(2)},
        {"one repair failed",
         {{"needs_update", true}, {"ok", true}, {"error", false}},
         false,
         true,
         warning(2, 1),
         warning(2, 1),
         1,
         QStringLiteral("WARNING Checkup concluído - 2 problema(s), 1 corrigido(s)"),
         2,
         found(2),
         found_verdict(2)},
        {"only warnings",
         {{"warning", false}},
         false,
         true,
         kNone,
         kNone,
         1,
         QStringLiteral("WARNING Checkup concluído - 1 problema(s), 0 corrigido(s)"),
         0,
         found(1),
         found_verdict(1)},
        {"auto_run_on_startup false",
         {{"needs_update", false}},
         false,
         false,
         kNone,
         kNone,
         1,
         QStringLiteral("WARNING Checkup concluído - 1 problema(s), 0 corrigido(s)"),
         0,
         found(1),
         found_verdict(1)},
        {"auto_run_on_startup absent means repair",
         {{"needs_update", false}},
         false,
         std::nullopt,
         warning(1, 0),
         warning(1, 0),
         1,
         QStringLiteral("WARNING Checkup concluído - 1 problema(s), 0 corrigido(s)"),
         1,
         found(1),
         found_verdict(1)},
        {"the checkup failed", {}, true, true, kError, kNone, 1, failed, 0, kCheckError, failed},
    };
}

void expect_notification(const Shown& shown, const Expected& expected) {
    if (!expected.title) {
        EXPECT_TRUE(shown.list.empty());
        return;
    }
    // A failed ASSERT leaves only this function, which keeps front() away from an empty list while
    // the calling test goes on with its next row.
    ASSERT_EQ(shown.list.size(), 1u);
    const Notification& n = shown.list.front();
    EXPECT_EQ(n.app_id, "Tarvo-Ombral");
    EXPECT_EQ(n.title, expected.title);
    EXPECT_EQ(QString::fromStdString(n.message), expected.message);
    EXPECT_EQ(n.duration, expected.duration);
    EXPECT_TRUE(n.default_sound);
    EXPECT_FALSE(n.loop_sound);
}

// Four openings, one for each mix of the two options. They are compared as whole lines, level word
// included.
QString opening_line(const CheckupOptions& options) {
    if (options.check_only) {
        return options.silent
                   ? QStringLiteral(
                         "INFO Executando verificação em modo silencioso (sem correções)")
                   : QStringLiteral("INFO Executando verificação (sem correções)");
    }
    return options.silent ? QStringLiteral("INFO Executando checkup em modo silencioso (startup)")
                          : QStringLiteral("INFO Executando checkup");
}

class CheckupModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::load();
        // The log may already hold lines from earlier tests. Counting after load() also leaves out
        // whatever loading the configuration may have logged.
        seen_ = log_lines(kLogger).size();
    }
    QStringList new_log_lines() {
        const QStringList all = log_lines(kLogger);
        // With 10 lines seen and 12 in the log, mid(10) returns the last two and the mark moves to
        // 12. This relies on the log only growing during a test.
        const QStringList fresh = all.mid(seen_);
        seen_ = all.size();
        return fresh;
    }

private:
    int seen_ = 0;
};

TEST_F(CheckupModuleTest, OutcomeTable) {
    for (const Row& row : rows()) {
        for (const CheckupOptions& options :
             {CheckupOptions{false, false}, CheckupOptions{true, false},
              CheckupOptions{false, true}, CheckupOptions{true, true}}) {
            SCOPED_TRACE(std::string(row.name) + (options.silent ? " (silent)" : " (interactive)") +
                         (options.check_only ? " --check-only" : ""));
            std::vector<std::shared_ptr<ModuleScript>> scripts;
            // Each combination needs a service of its own, because it is moved into the module and
            // the counters must start at zero. A failing row leaves `scripts` empty, so its sum of
            // repairs is 0.
            std::unique_ptr<CheckupService> service =
                row.fails ? std::make_unique<FailingCheckup>() : service_of(row.modules, &scripts);
            // Works on a copy, so the row's setting does not leak into the loaded configuration or
            // the next row.
            config::CheckupConfig settings = config::CHECKUP_CONFIG();
            settings.auto_run_on_startup = row.auto_run_on_startup;
            // Declared before the module, so it is destroyed after it and the notifier's pointer
            // stays valid.
            Shown shown;
            new_log_lines();
            CheckupModule module(options, std::move(service), shown.notifier(), settings);

            const CheckupReport report = module.run_report();

            EXPECT_EQ(report.error.has_value(), row.fails);
            EXPECT_EQ(checkup_exit_status(report), row.exit_status);
            int executions = 0;
            for (const auto& script : scripts) {
                executions += script->executed;
            }
            EXPECT_EQ(executions, options.check_only ? 0 : row.executions);
            if (options.check_only) {
                EXPECT_TRUE(report.fixes_applied.empty());
            }

            // A silent check shows nothing whatever it finds, which is why Row has no separate
            // column for it.
            const Expected& expected = options.check_only
                                           ? (options.silent ? kNone : row.check_only)
                                           : (options.silent ? row.silent : row.interactive);
            expect_notification(shown, expected);
            // A run writes exactly two lines, the opening and the verdict, so any extra line fails
            // the row. The outer parentheses keep the commas inside the braces from splitting the
            // macro's arguments.
            EXPECT_EQ(new_log_lines(),
                      (QStringList{opening_line(options),
                                   options.check_only ? row.check_only_verdict : row.verdict}));
        }
    }
}

TEST_F(CheckupModuleTest, RunGivesNothingWhenTheCheckupFails) {
    std::vector<std::shared_ptr<ModuleScript>> scripts;
    Shown shown;
    CheckupModule failing({}, std::make_unique<FailingCheckup>(), shown.notifier(),
                          config::CHECKUP_CONFIG());
    // run() turns a failed checkup into an empty optional, whereas run_report() returns a report
    // with its error set.
    EXPECT_FALSE(failing.run().has_value());
    // Finding a problem is not a failure: the report still comes back, with the warning counted as
    // one issue.
    CheckupModule working({}, service_of({{"warning", false}}, &scripts), shown.notifier(),
                          config::CHECKUP_CONFIG());
    const std::optional<CheckupReport> report = working.run();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->issues_found, 1);
}

// A notification that cannot be shown is logged and changes nothing else.
TEST_F(CheckupModuleTest, NotificationFailureIsOnlyLogged) {
    struct Case {
        const char* name;
        CheckupModule::Notifier notifier;
        QString logged;
    };
    // A notifier can fail in two ways, by returning an error text or by throwing. Both must end in
    // the same kind of log line.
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
        // The repair has to fail here. Had it worked, the run would have nothing to announce and
        // the broken notifier would not be called.
        CheckupModule module({}, service_of({{"error", false}}, &scripts), c.notifier,
                             config::CHECKUP_CONFIG());
        const std::optional<CheckupReport> report = module.run();
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->issues_found, 1);
        EXPECT_EQ(checkup_exit_status(report), 1);
        // The notification error comes last, which shows that the verdict is logged before the
        // notification is attempted.
        EXPECT_EQ(new_log_lines(),
                  (QStringList{
                      QStringLiteral("INFO Executando checkup"),
                      QStringLiteral("WARNING Checkup concluído - 1 problema(s), 0 corrigido(s)"),
                      c.logged}));
    }
}

TEST_F(CheckupModuleTest, ConsoleEntryArguments) {
    struct Made {
        bool silent;
        bool check_only;
        // Comparing two optionals with == needs this operator for the value inside.
        bool operator==(const Made& o) const {
            return silent == o.silent && check_only == o.check_only;
        }
    };
    struct Case {
        QStringList arguments;
        const char* status_found;  // what the one module's check finds
        int status;
        std::optional<Made> made;  // absent: no module may be made
        int executions;
    };
    // Status 0 means no problem or a request for help, 1 a problem found and 2 a usage error. The
    // flags take no value, so "--silent=yes" is refused. A successful repair does not lower the
    // status: "--silent" with "needs_update" repairs once and still ends with 1.
    const Case cases[] = {
        {{"checkup"}, "ok", 0, Made{false, false}, 0},
        {{"checkup", "--silent"}, "ok", 0, Made{true, false}, 0},
        {{"checkup", "--silent"}, "needs_update", 1, Made{true, false}, 1},
        {{"checkup", "--check-only"}, "ok", 0, Made{false, true}, 0},
        {{"checkup", "--check-only"}, "needs_update", 1, Made{false, true}, 0},
        {{"checkup", "--silent", "--check-only"}, "error", 1, Made{true, true}, 0},
        {{"checkup", "--bogus"}, "ok", 2, std::nullopt, 0},
        {{"checkup", "--silent=yes"}, "ok", 2, std::nullopt, 0},
        {{"checkup", "extra"}, "ok", 2, std::nullopt, 0},
        {{"checkup", "--help-all"}, "ok", 2, std::nullopt, 0},
        // Qt's own options are this program's usage errors.
        {{"checkup", "-reverse"}, "ok", 2, std::nullopt, 0},
        {{"checkup", "-platform", "xcb"}, "ok", 2, std::nullopt, 0},
        {{"checkup", "-style", "Fusion"}, "ok", 2, std::nullopt, 0},
        {{"checkup", "--help"}, "ok", 0, std::nullopt, 0},
        {{"checkup", "-h", "--check-only"}, "ok", 0, std::nullopt, 0},
        // The help option wins over a usage error anywhere on the line.
        {{"checkup", "--bogus", "--help"}, "ok", 0, std::nullopt, 0},
        {{"checkup", "-h", "extra"}, "ok", 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        std::optional<Made> made;
        std::vector<std::shared_ptr<ModuleScript>> scripts;
        // The entry calls this factory once it has accepted the arguments. `made` is set only
        // here, so it stays empty for help and usage errors and shows that no module was built.
        const int status = checkup_console_main(c.arguments, [&](const CheckupOptions& options) {
            made = Made{options.silent, options.check_only};
            return std::make_unique<CheckupModule>(
                options, service_of({{c.status_found, true}}, &scripts),
                [](const Notification&) { return std::optional<std::string>(); },
                config::CHECKUP_CONFIG());
        });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(made, c.made);
        // Without a module `scripts` stays empty, so the sum is 0 for refused arguments.
        int executions = 0;
        for (const auto& script : scripts) {
            executions += script->executed;
        }
        EXPECT_EQ(executions, c.executions);
    }
}

// A program that cannot start (no data folder, no log) ends with 1 and says why.
TEST_F(CheckupModuleTest, ConsoleEntryWhenTheModuleCannotBeMade) {
    ::testing::internal::CaptureStderr();
    // The factory's exception must not escape the entry. Its explicit return type is needed
    // because a body that only throws would be deduced as void.
    const int status = checkup_console_main(
        {"checkup", "--check-only"}, [](const CheckupOptions&) -> std::unique_ptr<CheckupModule> {
            throw std::runtime_error("Não foi possível criar a pasta /x/logs: negado");
        });
    // Ends the capture and restores stderr. Status 1 is also what a found problem gives, so the
    // message is what tells a failed start apart.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("Não foi possível criar a pasta /x/logs: negado"), std::string::npos)
        << errors;
}

}  // namespace
