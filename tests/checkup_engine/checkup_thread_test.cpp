/*
 * Runs a CheckupThread around a CheckupService and checks the report its finished signal delivers.
 * run_worker turns an event loop on the calling thread until that report arrives, waits for the
 * worker to end, then hands back the report with the receiving thread and the number of
 * deliveries. The service comes from scripted entries, from a subclass that throws, or from the
 * worker's own default constructor.
 */
#include "modules/checkup/threads/checkup_thread.h"

#include "config.h"
#include "fake_modules.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

class CheckupThreadTest : public ::testing::Test {
protected:
    // config::load() creates the log and app folders and may be repeated, so running it before
    // each test does no harm.
    void SetUp() override { config::load(); }
};

struct Delivery {
    CheckupReport report;
    QThread* thread = nullptr;
    // Stays 0 when the wait times out and exceeds 1 when a report is sent twice, so tests compare
    // it with exactly 1.
    int count = 0;
};

// Starts the worker with a receiver living on this (the window) thread and runs this thread's
// event loop, as the window does, until the report is delivered. (A QSignalSpy would record the
// signal on the worker's thread, and a report emitted before its wait() began would be missed.)
Delivery run_worker(CheckupThread& worker) {
    Delivery delivery;
    QEventLoop loop;
    // Passing the loop as context object makes Qt queue the call to the thread that owns the loop.
    // Without it the lambda would run on the emitting thread and write to delivery there.
    QObject::connect(&worker, &CheckupThread::finished, &loop,
                     [&delivery, &loop](const CheckupReport& report) {
                         delivery.report = report;
                         delivery.thread = QThread::currentThread();
                         ++delivery.count;
                         loop.quit();
                     });
    // Bounds the wait to ten seconds: with no report the loop still ends, and the count of 0 fails
    // the test instead of hanging it.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    worker.start();
    loop.exec();
    // The report can arrive while the thread is still finishing, and a QThread must not be
    // destroyed while it runs.
    EXPECT_TRUE(worker.wait(10000));
    // A second report, if any, is counted too.
    QCoreApplication::processEvents();
    return delivery;
}

TEST_F(CheckupThreadTest, ReportArrivesOnTheWindowThread) {
    auto script = std::make_shared<ModuleScript>();
    // Atomic because the worker's thread stores it while the test's thread reads it.
    std::atomic<QThread*> checked_on{nullptr};
    script->check = [&checked_on] {
        checked_on = QThread::currentThread();
        return result(QStringLiteral("wallpaper"), QStringLiteral("needs_update"),
                      QStringLiteral("desatualizado"));
    };
    auto service = std::make_unique<CheckupService>(QList<CheckupEntry>{
        scripted_entry(QStringLiteral("wallpaper"), QStringLiteral("Papel de Parede"), script)});
    CheckupThread worker(std::move(service), true);
    const Delivery delivery = run_worker(worker);

    EXPECT_EQ(delivery.count, 1);
    EXPECT_EQ(delivery.thread, QCoreApplication::instance()->thread());
    EXPECT_NE(checked_on.load(), QCoreApplication::instance()->thread());
    EXPECT_FALSE(delivery.report.error.has_value());
    ASSERT_EQ(delivery.report.checks.size(), 1);
    EXPECT_EQ(delivery.report.checks[0].status, QStringLiteral("needs_update"));
    EXPECT_EQ(delivery.report.issues_found, 1);
    // The script's default execute returns true, and that result is filed under the module's id.
    EXPECT_EQ(delivery.report.fixes_applied.value(QStringLiteral("wallpaper")), true);
}

TEST_F(CheckupThreadTest, KeepsAutoFixOff) {
    auto script = std::make_shared<ModuleScript>();
    // The error status counts as an issue, so with fixing on there would be something to run; the
    // zero executions below therefore come from the false passed to the worker.
    script->check = [] { return result(QStringLiteral("wallpaper"), QStringLiteral("error")); };
    CheckupThread worker(
        std::make_unique<CheckupService>(QList<CheckupEntry>{scripted_entry(
            QStringLiteral("wallpaper"), QStringLiteral("Papel de Parede"), script)}),
        false);
    const Delivery delivery = run_worker(worker);
    EXPECT_EQ(delivery.report.issues_found, 1);
    EXPECT_TRUE(delivery.report.fixes_applied.empty());
    EXPECT_EQ(script->executed, 0);
}

// Throws before any report exists, so whatever the worker delivers must be built from the
// exception. The empty entry list is enough because the override never looks at it.
class FailingCheckup : public CheckupService {
public:
    FailingCheckup() : CheckupService(QList<CheckupEntry>{}) {}
    CheckupReport run_full_checkup(bool) override {
        throw std::runtime_error("registro corrompido");
    }
};

TEST_F(CheckupThreadTest, FailedCheckupBecomesTheErrorReport) {
    CheckupThread worker(std::make_unique<FailingCheckup>(), true);
    const Delivery delivery = run_worker(worker);
    EXPECT_EQ(delivery.count, 1);
    // The text of what() arrives unchanged as the error, while the other fields keep their empty
    // state.
    EXPECT_EQ(delivery.report.error, QStringLiteral("registro corrompido"));
    EXPECT_EQ(delivery.report.issues_found, 0);
    EXPECT_TRUE(delivery.report.fixes_applied.empty());
    EXPECT_TRUE(delivery.report.checks.isEmpty());
    EXPECT_FALSE(delivery.report.timestamp.has_value());
}

// The default worker builds its service with the built-in registry when it is created.
TEST_F(CheckupThreadTest, DefaultWorkerRunsTheBuiltInRegistry) {
    CheckupThread worker;
    const Delivery delivery = run_worker(worker);
    EXPECT_EQ(delivery.count, 1);
    EXPECT_FALSE(delivery.report.error.has_value());
}

}  // namespace
