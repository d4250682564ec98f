// The startup worker's signal sequence, progress values, outcomes and early stop, with fake
// feature modules in place of the registered ones.

#include "modules/checkup/startup/startup_checkup_thread.h"
#include "config.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// How one fake module behaves; shared by every instance its factory creates.
struct Behaviour {
    std::string status = "ok";  // empty: the result carries no status
    std::string reported_id;    // module the result names; empty: the entry's own id
    bool check_throws = false;
    // Hits just the first creation. A second call to the same factory succeeds, so a case can fail
    // during the check and still reach the repair.
    bool first_creation_throws = false;
    bool execute_result = true;
    bool execute_throws = false;
    // Atomic because the worker thread counts while the test thread reads. The atomics also make
    // the struct neither copyable nor movable.
    std::atomic<int> creations{0};
    std::atomic<int> checks{0};
    std::atomic<int> executes{0};
};

// Holds its Behaviour by reference, so the counts add up across instances, and the Behaviour must
// outlive the worker that calls the fake.
class FakeModule : public FeatureModule {
public:
    FakeModule(Behaviour& behaviour, QString id) : behaviour_(behaviour), id_(std::move(id)) {}

    CheckResult check() override {
        // Counted before the throw, so a check that fails still shows in the total.
        ++behaviour_.checks;
        if (behaviour_.check_throws) {
            throw std::runtime_error("falha simulada na verificação");
        }
        CheckResult result;
        // A filled reported_id lets the result point at a module that is not in the list of
        // entries.
        result.module =
            behaviour_.reported_id.empty() ? id_ : QString::fromStdString(behaviour_.reported_id);
        // With an empty status the field keeps what a fresh CheckResult holds, which is how the
        // no_status case is made.
        if (!behaviour_.status.empty()) {
            result.status = QString::fromStdString(behaviour_.status);
        }
        result.message = QStringLiteral("mensagem de teste");
        return result;
    }

    bool execute() override {
        // Counted first here too: the repair_throws case expects one execute although the call
        // ends in an exception.
        ++behaviour_.executes;
        if (behaviour_.execute_throws) {
            throw std::runtime_error("falha simulada na correção");
        }
        return behaviour_.execute_result;
    }

private:
    Behaviour& behaviour_;
    QString id_;
};

// The factory keeps a reference to the behaviour but its own copy of the id, because it is called
// after this function has returned and the id parameter may be gone by then.
CheckupEntry fake_entry(const QString& id, const QString& name, Behaviour& behaviour) {
    CheckupEntry entry;
    entry.id = id;
    entry.name = name;
    entry.module = [&behaviour, id]() -> std::unique_ptr<FeatureModule> {
        // The increment stands left of the && so that each creation is counted. It yields 0 on the
        // first call alone: with first_creation_throws set, call one throws and call two, which
        // sees 1, returns a module.
        if (behaviour.creations++ == 0 && behaviour.first_creation_throws) {
            throw std::runtime_error("módulo indisponível");
        }
        return std::make_unique<FakeModule>(behaviour, id);
    };
    return entry;
}

// Runs the worker to its end and returns every signal it emitted, in order, as
// "signal(arguments)" texts.
QStringList run_worker(QList<CheckupEntry> entries) {
    StartupCheckupThread worker(std::make_unique<CheckupService>(std::move(entries)));
    QStringList received;
    // Lives on the test thread, which makes the lambdas run there and not on the worker. Declared
    // after the list, it is destroyed before it, so no connection outlives the list it writes to.
    QObject context;
    QObject::connect(&worker, &StartupCheckupThread::checking_module, &context,
                     [&](const QString& name, int p) {
                         received << QStringLiteral("checking(%1, %2)").arg(name).arg(p);
                     });
    QObject::connect(&worker, &StartupCheckupThread::fixing_module, &context,
                     [&](const QString& name, int p) {
                         received << QStringLiteral("fixing(%1, %2)").arg(name).arg(p);
                     });
    QObject::connect(&worker, &StartupCheckupThread::finished_success, &context,
                     [&](const QString& m) { received << QStringLiteral("success(%1)").arg(m); });
    QObject::connect(&worker, &StartupCheckupThread::finished_partial, &context,
                     [&](int fixed, int total) {
                         received << QStringLiteral("partial(%1, %2)").arg(fixed).arg(total);
                     });
    QObject::connect(&worker, &StartupCheckupThread::finished_error, &context,
                     [&](const QString& m) { received << QStringLiteral("error(%1)").arg(m); });
    // Started after all the connections are made, so the first signal cannot be missed.
    worker.start();
    // wait() does not run the event loop, so the signals queue up in the order they were emitted.
    // The expectation is not fatal: after 20 seconds without an end the test is marked failed and
    // the function goes on.
    EXPECT_TRUE(worker.wait(20000));
    // The connections are queued (the worker emits on its own thread): deliver them here.
    QCoreApplication::processEvents();
    return received;
}

// Opens each expected sequence, the one for an empty registry included. It is sent through
// checking_module like a real check, with a text in place of a module name.
const QString LOADING = QStringLiteral("checking(Carregando módulos..., 10)");

struct SequenceCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold just
    // letters, digits and underscores.
    const char* name;
    // One fake module per entry: status, then flags (see make_behaviour).
    std::vector<const char*> modules;
    QStringList expected;
    // Paired with modules by index. The test loops over this list, so it must not be longer than
    // modules; an empty list checks no counts.
    std::vector<int> expected_executes;
};

// GoogleTest finds this overload through the argument's type and prints the case's name in place
// of its raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

// "status" alone, or "status:flag" with flag one of execute_false, execute_throws, check_throws,
// first_creation_throws, foreign_id, no_status.
void configure(Behaviour& behaviour, const std::string& outcome) {
    // Splits at the first colon. "ok" has none, so the whole text is the status and the defaults
    // stay; ":no_status" has it at 0, so the status becomes empty.
    const auto colon = outcome.find(':');
    behaviour.status = outcome.substr(0, colon);
    if (colon == std::string::npos) {
        return;
    }
    const std::string flag = outcome.substr(colon + 1);
    // Each field is set by comparing with its own flag, so one flag changes one thing:
    // "execute_false" turns execute_result off and leaves the throws off. A flag that matches
    // nothing changes nothing; no_status is such a label, since the empty status does the work.
    behaviour.execute_result = flag != "execute_false";
    behaviour.execute_throws = flag == "execute_throws";
    behaviour.check_throws = flag == "check_throws";
    behaviour.first_creation_throws = flag == "first_creation_throws";
    if (flag == "foreign_id") {
        behaviour.reported_id = "desconhecido";
    }
}

class WorkerSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(WorkerSequence, EmitsProgressThenExactlyOneOutcome) {
    const SequenceCase& c = GetParam();
    // Held through pointers because the fakes keep references: the vector may move its pointers as
    // it grows, but each Behaviour stays at its address.
    std::vector<std::unique_ptr<Behaviour>> behaviours;
    QList<CheckupEntry> entries;
    for (size_t i = 0; i < c.modules.size(); ++i) {
        behaviours.push_back(std::make_unique<Behaviour>());
        configure(*behaviours.back(), c.modules[i]);
        // The ids are wallpaper, m1, m2 and so on, with the names Papel de Parede, Módulo 1,
        // Módulo 2. The expected signals rely on this numbering.
        const QString id = i == 0 ? QStringLiteral("wallpaper") : QStringLiteral("m%1").arg(i);
        const QString name =
            i == 0 ? QStringLiteral("Papel de Parede") : QStringLiteral("Módulo %1").arg(i);
        entries << fake_entry(id, name, *behaviours.back());
    }

    // run_worker returns after waiting for the thread, so the execute counts read below are final.
    EXPECT_EQ(run_worker(entries), c.expected);
    for (size_t i = 0; i < c.expected_executes.size(); ++i) {
        EXPECT_EQ(behaviours[i]->executes.load(), c.expected_executes[i]) << "module " << i;
    }
}

// The expected numbers follow whole-number steps. Checks spread over 40 points from 10: with three
// modules the second shows 10 + 1 * 40 / 3 = 23 and the third 10 + 2 * 40 / 3 = 36. Repairs spread
// over 50 points from 50: three problems give 50, 66 and 83. The divisor is the count of problems,
// warnings included, so in warning_keeps_its_place the repair at index 1 of 2 shows 75. A problem
// that is not repaired still counts in the total of partial(fixed, total).
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WorkerSequence,
    ::testing::Values(
        SequenceCase{
            "one_ok",
            {"ok"},
            {LOADING, "checking(Papel de Parede, 10)", "success(Sistema verificado com sucesso!)"},
            {0}},
        SequenceCase{"needs_update_repaired",
                     {"needs_update"},
                     {LOADING, "checking(Papel de Parede, 10)", "fixing(Papel de Parede, 50)",
                      "success(1 problema(s) corrigido(s) com sucesso!)"},
                     {1}},
        SequenceCase{"repair_failed",
                     {"needs_update:execute_false"},
                     {LOADING, "checking(Papel de Parede, 10)", "fixing(Papel de Parede, 50)",
                      "partial(0, 1)"},
                     {1}},
        SequenceCase{"repair_throws",
                     {"error:execute_throws"},
                     {LOADING, "checking(Papel de Parede, 10)", "fixing(Papel de Parede, 50)",
                      "partial(0, 1)"},
                     {1}},
        SequenceCase{"warning_never_repaired",
                     {"warning"},
                     {LOADING, "checking(Papel de Parede, 10)", "partial(0, 1)"},
                     {0}},
        SequenceCase{"missing_status_is_a_problem_not_repaired",
                     {":no_status"},
                     {LOADING, "checking(Papel de Parede, 10)", "partial(0, 1)"},
                     {0}},
        SequenceCase{"check_throws_then_repaired_under_its_id",
                     {"ok:check_throws"},
                     {LOADING, "checking(Papel de Parede, 10)", "fixing(Papel de Parede, 50)",
                      "success(1 problema(s) corrigido(s) com sucesso!)"},
                     {1}},
        SequenceCase{"creation_throws_then_repaired",
                     {"ok:first_creation_throws"},
                     {LOADING, "checking(Papel de Parede, 10)", "fixing(Papel de Parede, 50)",
                      "success(1 problema(s) corrigido(s) com sucesso!)"},
                     {1}},
        SequenceCase{"result_naming_no_entry_is_skipped",
                     {"needs_update:foreign_id"},
                     {LOADING, "checking(Papel de Parede, 10)", "partial(0, 1)"},
                     {0}},
        SequenceCase{"four_modules_progress",
                     {"ok", "ok", "ok", "ok"},
                     {LOADING, "checking(Papel de Parede, 10)", "checking(Módulo 1, 20)",
                      "checking(Módulo 2, 30)", "checking(Módulo 3, 40)",
                      "success(Sistema verificado com sucesso!)"},
                     {0, 0, 0, 0}},
        SequenceCase{
            "three_problems_progress",
            {"needs_update", "error", "needs_update"},
            {LOADING, "checking(Papel de Parede, 10)", "checking(Módulo 1, 23)",
             "checking(Módulo 2, 36)", "fixing(Papel de Parede, 50)", "fixing(Módulo 1, 66)",
             "fixing(Módulo 2, 83)", "success(3 problema(s) corrigido(s) com sucesso!)"},
            {1, 1, 1}},
        // A skipped warning still takes its place among the problems.
        SequenceCase{"warning_keeps_its_place",
                     {"warning", "needs_update"},
                     {LOADING, "checking(Papel de Parede, 10)", "checking(Módulo 1, 30)",
                      "fixing(Módulo 1, 75)", "partial(1, 2)"},
                     {0, 1}},
        SequenceCase{"empty_registry", {}, {LOADING, "error(Nenhum módulo disponível)"}, {}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// Three problems take the three ways a repair can end: success, a false return and an exception.
// That gives the "1 de 3" in the closing lines.
TEST(StartupCheckupThread, LogsEachStepThroughItsLogger) {
    Behaviour repaired;
    repaired.status = "needs_update";
    Behaviour failing;
    failing.status = "error";
    failing.execute_result = false;
    Behaviour broken;
    // The status stays at its default "ok" but is never reported, because the exception comes
    // first; the failed check itself makes this a problem.
    broken.check_throws = true;
    broken.execute_throws = true;
    run_worker({fake_entry("wallpaper", "Papel de Parede", repaired),
                fake_entry("b", "Falho", failing), fake_entry("c", "Quebrado", broken)});

    // Read after run_worker has waited for the worker, so the closing lines are in the file by
    // now.
    const std::string log =
        test_env::read_file(QDir(config::LOGS_DIR()).filePath("tarvo_ombral.log").toStdString());
    // Each line is looked up by itself as a part of the file's text. What stands before it on its
    // line is ignored, and the order of the lines is not asserted.
    for (const char* line : {
             "Tarvo_Ombral.StartupCheckup - INFO - === Checkup Automático (Inicialização) ===",
             "Tarvo_Ombral.StartupCheckup - INFO - Verificando: Papel de Parede",
             "Tarvo_Ombral.StartupCheckup - INFO -   Status: needs_update",
             "Tarvo_Ombral.StartupCheckup - ERROR - Erro ao verificar Quebrado: falha simulada "
             "na verificação",
             "Tarvo_Ombral.StartupCheckup - INFO - Encontrados 3 problema(s). Aplicando "
             "correções...",
             "Tarvo_Ombral.StartupCheckup - INFO - Corrigindo: Papel de Parede",
             "Tarvo_Ombral.StartupCheckup - INFO -   ✓ Papel de Parede corrigido com sucesso",
             "Tarvo_Ombral.StartupCheckup - ERROR -   ✗ Falha ao corrigir Falho",
             "Tarvo_Ombral.StartupCheckup - ERROR -   ✗ Erro ao corrigir Quebrado: falha "
             "simulada na correção",
             "Tarvo_Ombral.StartupCheckup - INFO - ⚠ 1 de 3 problema(s) corrigidos",
             "Tarvo_Ombral.StartupCheckup - INFO - === Checkup Finalizado ===",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << "missing log line: " << line;
    }
}

// A module call that blocks until the test lets it go.
struct Gate {
    // Guards the three flags below. They are set and not cleared again, so a thread that starts to
    // wait late still sees what has happened.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // Set once the blocked call has been let through. The tests read it without the lock, so the
    // worker thread must have ended by then.
    bool completed = false;

    // Runs on the worker. It announces its arrival first and then waits; the wait gives up the
    // mutex, without which neither wait_entered nor release could go on.
    void pass() {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        // The condition covers a release that came before the wait as well as a wake-up without
        // one.
        changed.wait(lock, [this] { return released; });
        completed = true;
    }
    bool wait_entered() {
        std::unique_lock<std::mutex> lock(mutex);
        // Gives the value of entered when the time is up, so false means that no module call
        // arrived within ten seconds.
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

class GatedModule : public FeatureModule {
public:
    GatedModule(Gate& gate, std::atomic<int>& checks) : gate_(gate), checks_(checks) {}
    CheckResult check() override {
        // The counter is shared by all instances, so just the first check of the whole run blocks;
        // a further one would pass straight through and show up in the count.
        if (checks_++ == 0) {
            gate_.pass();
        }
        CheckResult result;
        result.module = QStringLiteral("wallpaper");
        // Reports a problem, so that without a stop the run would have a repair left to do.
        result.status = QStringLiteral("needs_update");
        return result;
    }
    bool execute() override { return true; }

private:
    Gate& gate_;
    std::atomic<int>& checks_;
};

TEST(StartupCheckupThread, StopLetsTheRunningCallFinishAndStartsNothingAfterIt) {
    Gate gate;
    std::atomic<int> checks{0};
    QList<CheckupEntry> entries;
    // The second entry exists to show that it is not reached: its check would raise the counter to
    // 2.
    for (const char* id : {"wallpaper", "segundo"}) {
        CheckupEntry entry;
        entry.id = QString::fromUtf8(id);
        entry.name = entry.id;
        entry.module = [&] { return std::make_unique<GatedModule>(gate, checks); };
        entries << entry;
    }
    StartupCheckupThread worker(std::make_unique<CheckupService>(entries));
    // A plain int is enough, because the context object makes the slots run on the test thread.
    int outcomes = 0;
    QObject context;
    QObject::connect(&worker, &StartupCheckupThread::finished_success, &context,
                     [&] { ++outcomes; });
    QObject::connect(&worker, &StartupCheckupThread::finished_partial, &context,
                     [&] { ++outcomes; });
    QObject::connect(&worker, &StartupCheckupThread::finished_error, &context, [&] { ++outcomes; });
    worker.start();
    // The gate is opened before the test gives up. Otherwise a module call that arrives late would
    // block for good and hold up the end of the worker.
    if (!gate.wait_entered()) {
        gate.release();
        FAIL() << "the module was never called";
    }

    // The bound expires while the module call still runs: the thread is left alone.
    EXPECT_FALSE(worker.stop(200));
    // The gate is still shut, so the worker is stuck inside check() and cannot have ended.
    EXPECT_TRUE(worker.isRunning());
    gate.release();
    EXPECT_TRUE(worker.stop(10000));

    // Delivers what the worker may have queued. Without this an outcome signal would go unseen and
    // the count of 0 would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(gate.completed);
    EXPECT_EQ(checks.load(), 1);
    EXPECT_EQ(outcomes, 0);
}

TEST(StartupCheckupThread, DestroyingARunningWorkerWaitsForIt) {
    Gate gate;
    std::atomic<int> checks{0};
    CheckupEntry entry;
    entry.id = QStringLiteral("wallpaper");
    entry.name = QStringLiteral("Papel de Parede");
    entry.module = [&] { return std::make_unique<GatedModule>(gate, checks); };
    // Declared outside the block so that it can be joined after the worker is destroyed. On the
    // early return it holds no thread, so its destructor has nothing to complain about.
    std::thread releaser;
    {
        StartupCheckupThread worker(std::make_unique<CheckupService>(QList<CheckupEntry>{entry}));
        worker.start();
        if (!gate.wait_entered()) {
            gate.release();
            FAIL() << "the module was never called";
        }
        // Opens the gate from a third thread, since the test thread is about to block in the
        // worker's destructor. The 300 ms let the destructor begin while the module call is still
        // held.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            gate.release();
        });
    }
    // The destructor returned only after the blocked call had completed.
    EXPECT_TRUE(gate.completed);
    // Joined before the gate goes out of scope, since the thread uses it; destroying a std::thread
    // that is still joinable would end the program.
    releaser.join();
}

}  // namespace
