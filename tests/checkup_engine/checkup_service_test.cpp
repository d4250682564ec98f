/*
 * Drives CheckupService with scripted modules and checks what it reports, how often it creates and
 * runs a module, and what it logs. A ModuleScript is shared between the test and the modules made
 * from its entry, so its counters can still be read after a run. The fixture keeps a position in
 * the service's log, and new_log_lines() returns what came after it and moves it on; a test that
 * compares log lines must therefore first read away earlier ones. The last test covers the printed
 * summary, which needs no service.
 */
#include "modules/checkup/services/checkup_service.h"

#include "config.h"
#include "fake_modules.h"
#include "log_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const QString kLogger = QStringLiteral("Tarvo_Ombral.CheckupService");

// Remembers how many of the service's log lines were already there. Starting from the present
// count, not from zero, keeps lines written before the test out of its comparisons.
class CheckupServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::load();
        seen_ = log_lines(kLogger).size();
    }

    // Log lines of the service written since the last call.
    QStringList new_log_lines() {
        // With seen_ at 3 and 8 lines in all, this returns the last 5 and sets seen_ to 8, so a
        // second call straight after returns an empty list.
        const QStringList all = log_lines(kLogger);
        const QStringList fresh = all.mid(seen_);
        seen_ = all.size();
        return fresh;
    }

private:
    int seen_ = 0;
};

using Fixes = std::vector<std::pair<QString, bool>>;

// One row of the table: the first members script the module and the call, the ones after the
// marker are what must come out.
struct Outcome {
    const char* name;
    std::function<CheckResult()> check;
    std::function<bool()> execute;
    // How many creations of the module throw before one succeeds. With 1 the check fails but the
    // repair gets a working module; with 2 the repair's creation fails as well.
    int failing_constructions;
    bool auto_fix;
    // expected
    std::vector<CheckResult> checks;
    // Counts every result that is not ok, including warnings and results without a status, even
    // when no repair is tried for them.
    int issues;
    Fixes fixes;
    // Counts attempts, including those that throw: the row whose construction keeps failing
    // expects 2 creations and 0 executions.
    int constructions;
    int executions;
    QStringList log;
};

// Puts the lines of one checked module between the opening and closing lines of a run. A repair,
// when there is one, is logged after the closing line, which is why rows append fix_log to this.
QStringList check_log(const QStringList& middle) {
    return QStringList{QStringLiteral("INFO === Iniciando Checkup ==="),
                       QStringLiteral("INFO Verificando: Papel de Parede")} +
           middle + QStringList{QStringLiteral("INFO === Checkup Concluído ===")};
}

// The first record begins with a line break of its own, which belongs to the expected text. An
// empty middle is valid: a run whose only issue is a warning still logs the repair frame around
// nothing.
QStringList fix_log(int issues, const QStringList& middle) {
    return QStringList{QStringLiteral("INFO \n%1 problema(s) encontrado(s). Aplicando correções...")
                           .arg(issues),
                       QStringLiteral("INFO === Corrigindo Problemas ===")} +
           middle + QStringList{QStringLiteral("INFO === Correções Concluídas ===")};
}

const QString W = QStringLiteral("wallpaper");

std::vector<Outcome> outcomes() {
    // Captures the result by value, so the returned function keeps its own copy after the locals
    // of outcomes() are gone.
    const auto returns = [](CheckResult r) { return [r] { return r; }; };
    const auto yes = [] { return true; };
    const auto no = [] { return false; };
    const CheckResult ok =
        result(W, QStringLiteral("ok"), QStringLiteral("Papel de parede em dia"));
    const CheckResult stale =
        result(W, QStringLiteral("needs_update"), QStringLiteral("Papel de parede desatualizado"));
    const CheckResult broken =
        result(W, QStringLiteral("error"), QStringLiteral("Arquivo ausente"));
    const CheckResult warn = result(W, QStringLiteral("warning"), QStringLiteral("Tela pequena"));
    // A result whose module id matches no registered entry, to show that a repair looks up the id
    // in the result and not the entry that produced it.
    const CheckResult elsewhere =
        result(QStringLiteral("outro"), QStringLiteral("needs_update"), QStringLiteral("x"));
    const CheckResult anonymous =
        result(std::nullopt, QStringLiteral("error"), QStringLiteral("y"));
    const CheckResult no_status = result(W, std::nullopt, std::nullopt);
    // No module returns this one: the service builds it when creation throws, with the entry's id
    // as module, error as status and the exception's text as message.
    const CheckResult construct_error =
        result(W, QStringLiteral("error"), QStringLiteral("falha ao criar"));

    // Only needs_update and error lead to a repair; warning and a missing status count as issues
    // and stop there. A repaired row expects two constructions, one for the check and a new one
    // for the repair. An id that is not found is recorded as false without a further construction.
    // An exception from execute also becomes false and still counts as one execution; what is
    // thrown as 42 is no std::exception and has no text, hence "erro desconhecido".
    return {
        {"ok",
         returns(ok),
         yes,
         0,
         true,
         {ok},
         0,
         {},
         1,
         0,
         check_log({"INFO   Status: ok", "INFO   Papel de parede em dia"})},
        {"needs_update repaired",
         returns(stale),
         yes,
         0,
         true,
         {stale},
         1,
         {{W, true}},
         2,
         1,
         check_log({"INFO   Status: needs_update", "INFO   Papel de parede desatualizado"}) +
             fix_log(1, {"INFO Corrigindo: wallpaper",
                         "INFO   ✓ Papel de Parede corrigido com sucesso"})},
        {"error, repair reports false",
         returns(broken),
         no,
         0,
         true,
         {broken},
         1,
         {{W, false}},
         2,
         1,
         check_log({"INFO   Status: error", "INFO   Arquivo ausente"}) +
             fix_log(
                 1, {"INFO Corrigindo: wallpaper", "ERROR   ✗ Falha ao corrigir Papel de Parede"})},
        {"warning counted, never repaired",
         returns(warn),
         yes,
         0,
         true,
         {warn},
         1,
         {},
         1,
         0,
         check_log({"INFO   Status: warning", "INFO   Tela pequena"}) + fix_log(1, {})},
        {"construction fails once, repair creates it again",
         returns(ok),
         yes,
         1,
         true,
         {construct_error},
         1,
         {{W, true}},
         2,
         1,
         check_log({"ERROR Erro ao verificar Papel de Parede: falha ao criar"}) +
             fix_log(1, {"INFO Corrigindo: wallpaper",
                         "INFO   ✓ Papel de Parede corrigido com sucesso"})},
        {"construction always fails",
         returns(ok),
         yes,
         2,
         true,
         {construct_error},
         1,
         {{W, false}},
         2,
         0,
         check_log({"ERROR Erro ao verificar Papel de Parede: falha ao criar"}) +
             fix_log(1, {"INFO Corrigindo: wallpaper",
                         "ERROR Erro ao corrigir wallpaper: falha ao criar"})},
        {"check throws, execute throws something unknown",
         []() -> CheckResult { throw std::runtime_error("disco indisponível"); },
         []() -> bool { throw 42; },
         0,
         true,
         {result(W, QStringLiteral("error"), QStringLiteral("disco indisponível"))},
         1,
         {{W, false}},
         2,
         1,
         check_log({"ERROR Erro ao verificar Papel de Parede: disco indisponível"}) +
             fix_log(1, {"INFO Corrigindo: wallpaper",
                         "ERROR Erro ao corrigir wallpaper: erro desconhecido"})},
        {"execute throws",
         returns(stale),
         []() -> bool { throw std::logic_error("sem permissão"); },
         0,
         true,
         {stale},
         1,
         {{W, false}},
         2,
         1,
         check_log({"INFO   Status: needs_update", "INFO   Papel de parede desatualizado"}) +
             fix_log(1, {"INFO Corrigindo: wallpaper",
                         "ERROR Erro ao corrigir wallpaper: sem permissão"})},
        {"result names no registered module",
         returns(elsewhere),
         yes,
         0,
         true,
         {elsewhere},
         1,
         {{QStringLiteral("outro"), false}},
         1,
         0,
         check_log({"INFO   Status: needs_update", "INFO   x"}) +
             fix_log(1, {"INFO Corrigindo: outro", "ERROR   ✗ Módulo 'outro' não encontrado"})},
        {"result without module",
         returns(anonymous),
         yes,
         0,
         true,
         {anonymous},
         1,
         {{QStringLiteral("unknown"), false}},
         1,
         0,
         check_log({"INFO   Status: error", "INFO   y"}) +
             fix_log(1, {"INFO Corrigindo: unknown", "ERROR   ✗ Módulo 'unknown' não encontrado"})},
        {"result without status is a problem, not repaired",
         returns(no_status),
         yes,
         0,
         true,
         {no_status},
         1,
         {},
         1,
         0,
         check_log({"INFO   Status: unknown", "INFO   "}) + fix_log(1, {})},
        {"auto_fix off",
         returns(stale),
         yes,
         0,
         false,
         {stale},
         1,
         {},
         1,
         0,
         check_log({"INFO   Status: needs_update", "INFO   Papel de parede desatualizado"})},
    };
}

// Compares member by member, so a failure names the one that differs. The members are optional, so
// no value and an empty text count as different.
void expect_same(const CheckResult& actual, const CheckResult& expected) {
    EXPECT_EQ(actual.module, expected.module);
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.message, expected.message);
    EXPECT_EQ(actual.current, expected.current);
    EXPECT_EQ(actual.expected, expected.expected);
}

TEST_F(CheckupServiceTest, OutcomeTable) {
    for (const Outcome& c : outcomes()) {
        SCOPED_TRACE(c.name);
        // Drops what earlier rows may have left, so that the next read holds only the line from
        // creating the service.
        new_log_lines();
        auto script = std::make_shared<ModuleScript>();
        script->check = c.check;
        script->execute = c.execute;
        script->failing_constructions = c.failing_constructions;
        CheckupService service({scripted_entry(W, QStringLiteral("Papel de Parede"), script)});
        // Besides checking the line, this read moves the position past it; otherwise it would turn
        // up in the comparison at the end of the row.
        EXPECT_EQ(new_log_lines(),
                  QStringList{QStringLiteral("INFO Carregados 1 módulos de checkup")});

        const CheckupReport report = service.run_full_checkup(c.auto_fix);

        EXPECT_FALSE(report.error.has_value());
        // The service leaves the timestamp unset, as it does the error when single modules fail:
        // those failures are results, not a failed checkup.
        EXPECT_FALSE(report.timestamp.has_value());
        // Fatal, because the loop below indexes the report's list by the expected length.
        ASSERT_EQ(report.checks.size(), static_cast<int>(c.checks.size()));
        for (size_t i = 0; i < c.checks.size(); ++i) {
            expect_same(report.checks[static_cast<int>(i)], c.checks[i]);
        }
        EXPECT_EQ(report.issues_found, c.issues);
        // Compares the pairs as a sequence, so the order of the repairs counts as well as their
        // values.
        EXPECT_EQ(report.fixes_applied.entries(), c.fixes);
        EXPECT_EQ(script->constructed, c.constructions);
        EXPECT_EQ(script->executed, c.executions);
        // Read last, so it covers both the check and the repair, in the order they were logged.
        EXPECT_EQ(new_log_lines(), c.log);
    }
}

TEST_F(CheckupServiceTest, CurrentAndExpectedPassThroughUntouched) {
    auto script = std::make_shared<ModuleScript>();
    CheckResult detailed = result(W, QStringLiteral("needs_update"), QStringLiteral("m"));
    detailed.current = QStringLiteral("C:\\Windows\\Web\\img0.jpg");
    detailed.expected = QStringLiteral("wallpaper_generated.png");
    script->check = [detailed] { return detailed; };
    CheckupService service({scripted_entry(W, QStringLiteral("Papel de Parede"), script)});
    // Repairs are switched off, so the result is compared exactly as the check returned it.
    const CheckupReport report = service.run_full_checkup(false);
    ASSERT_EQ(report.checks.size(), 1);
    expect_same(report.checks[0], detailed);
}

TEST_F(CheckupServiceTest, EmptyRegistryLogsOnlyTheFrame) {
    // The list type is spelled out to choose the constructor that takes entries; the one without
    // arguments loads the built-in registry.
    CheckupService service(QList<CheckupEntry>{});
    // Discards the line about loaded modules, so that only the run itself is compared.
    new_log_lines();
    const CheckupReport report = service.run_full_checkup();
    EXPECT_TRUE(report.checks.isEmpty());
    EXPECT_EQ(report.issues_found, 0);
    EXPECT_TRUE(report.fixes_applied.empty());
    EXPECT_EQ(new_log_lines(), (QStringList{QStringLiteral("INFO === Iniciando Checkup ==="),
                                            QStringLiteral("INFO === Checkup Concluído ===")}));
}

// Disabled entries are not checked, but a repair still finds them.
TEST_F(CheckupServiceTest, DisabledEntrySkippedByChecksFoundByRepairs) {
    auto off = std::make_shared<ModuleScript>();
    // Would report an error if it were run, so a disabled entry that slipped into the checks would
    // show up as a second result.
    off->check = [] { return result(QStringLiteral("off"), QStringLiteral("error")); };
    auto on = std::make_shared<ModuleScript>();
    on->check = [] { return result(QStringLiteral("on"), QStringLiteral("ok")); };
    CheckupService service(
        {scripted_entry(QStringLiteral("off"), QStringLiteral("Desligado"), off, false),
         scripted_entry(QStringLiteral("on"), QStringLiteral("Ligado"), on)});
    const QList<CheckResult> results = service.run_checks();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].module, QStringLiteral("on"));
    // The disabled module is not even created, let alone checked.
    EXPECT_EQ(off->constructed, 0);

    // Calls the repair directly with a result made by hand, because run_checks() gives none for a
    // disabled entry.
    const RepairMap fixes =
        service.fix_issues({result(QStringLiteral("off"), QStringLiteral("error"))});
    // The script for this module sets no execute, so the true comes from the default of
    // ModuleScript.
    EXPECT_EQ(fixes.entries(), (Fixes{{QStringLiteral("off"), true}}));
    EXPECT_EQ(off->executed, 1);
}

// The map keeps the order of first attempt; a later outcome for the same module replaces the
// earlier one in place. Each repair creates a fresh module.
TEST_F(CheckupServiceTest, RepairMapOrderAndReplacement) {
    auto a = std::make_shared<ModuleScript>();
    int attempts = 0;
    // Fails first and then succeeds: ++attempts > 1 is 1 > 1 at the first call and 2 > 1 at the
    // second. The counter is a local held by reference, so the script must not be run after this
    // test ends.
    a->execute = [&attempts] { return ++attempts > 1; };
    auto b = std::make_shared<ModuleScript>();
    b->execute = [] { return false; };
    CheckupService service({scripted_entry(QStringLiteral("a"), QStringLiteral("A"), a),
                            scripted_entry(QStringLiteral("b"), QStringLiteral("B"), b)});
    // Module a comes up twice with b in between, which separates replacing in place from adding at
    // the end. The warning for c is not attempted, so it does not appear in the map, and no lookup
    // of the unregistered id takes place.
    const RepairMap fixes = service.fix_issues({
        result(QStringLiteral("a"), QStringLiteral("needs_update")),
        result(QStringLiteral("b"), QStringLiteral("error")),
        result(QStringLiteral("c"), QStringLiteral("warning")),
        result(QStringLiteral("a"), QStringLiteral("error")),
    });
    // The first outcome for a was false and is now true, still in first position; removing and
    // adding it again would have given b, a.
    EXPECT_EQ(fixes.entries(), (Fixes{{QStringLiteral("a"), true}, {QStringLiteral("b"), false}}));
    // One creation for each of the two attempts, with no check run before them.
    EXPECT_EQ(a->constructed, 2);
    EXPECT_EQ(b->constructed, 1);
}

TEST_F(CheckupServiceTest, BuiltInRegistryIsLoggedWithoutError) {
    // Without arguments the service uses the built-in registry. The expected count comes from the
    // service itself, so the test still holds when a module is added or removed.
    CheckupService service;
    EXPECT_EQ(
        new_log_lines(),
        QStringList{
            QStringLiteral("INFO Carregados %1 módulos de checkup").arg(service.modules.size())});
    // An entry without something callable here could not be turned into a module, and the failure
    // would otherwise appear only once a checkup reached it.
    for (const CheckupEntry& entry : service.modules) {
        EXPECT_TRUE(static_cast<bool>(entry.module)) << entry.id.toStdString();
    }
}

TEST(CheckupSummary, Texts) {
    CheckupReport none;
    // With no repairs the text ends after the two counts, without the status heading. Comparing
    // the whole text here lets the cases below look at the ending alone.
    EXPECT_EQ(checkup_summary(none),
              QStringLiteral("\n"
                             "==================================================\n"
                             "RESUMO DO CHECKUP\n"
                             "==================================================\n"
                             "Problemas encontrados: 0\n"
                             "Correções aplicadas: 0\n"));

    CheckupReport repaired;
    repaired.issues_found = 1;
    repaired.fixes_applied.set(QStringLiteral("wallpaper"), true);
    EXPECT_TRUE(
        checkup_summary(repaired).endsWith(QStringLiteral("Problemas encontrados: 1\n"
                                                          "Correções aplicadas: 1\n"
                                                          "\n"
                                                          "Status das correções:\n"
                                                          "  ✓ wallpaper\n")));

    // Failed repairs count as applied corrections and are listed with a cross.
    CheckupReport mixed;
    // Three issues but two repair entries, so the second number is 2: it is the size of the map,
    // not the number of successes and not the number of issues. The list follows the order in
    // which the entries were set, wallpaper before outro.
    mixed.issues_found = 3;
    mixed.fixes_applied.set(QStringLiteral("wallpaper"), false);
    mixed.fixes_applied.set(QStringLiteral("outro"), true);
    EXPECT_TRUE(
        checkup_summary(mixed).endsWith(QStringLiteral("Problemas encontrados: 3\n"
                                                       "Correções aplicadas: 2\n"
                                                       "\n"
                                                       "Status das correções:\n"
                                                       "  ✗ wallpaper\n"
                                                       "  ✓ outro\n")));
}

}  // namespace
