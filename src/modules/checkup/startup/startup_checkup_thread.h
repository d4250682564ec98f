#pragma once

// The startup program's worker: checks every module of the checkup registry, then repairs what
// needs repair, reporting each step and exactly one outcome through its signals.

#include "modules/checkup/services/checkup_service.h"

#include <QString>
#include <QThread>

#include <memory>

class Logger;

class StartupCheckupThread : public QThread {
    Q_OBJECT

public:
    // Builds its own CheckupService (the registered modules) on the calling thread.
    explicit StartupCheckupThread(QObject* parent = nullptr);
    // Uses the given service instead (tests give one with fake modules).
    explicit StartupCheckupThread(std::unique_ptr<CheckupService> service,
                                  QObject* parent = nullptr);
    ~StartupCheckupThread() override;

    // Ends the run early for a program that is closing: asks the run to stop before its next
    // module call and waits up to `timeout_ms` for the call in progress to finish. Returns true
    // when the thread has ended. No outcome signal follows an interrupted run.
    bool stop(unsigned long timeout_ms);

signals:
    void checking_module(const QString& module_name, int progress);
    void fixing_module(const QString& module_name, int progress);
    void finished_success(const QString& message);
    void finished_partial(int fixed, int total);
    void finished_error(const QString& message);

protected:
    void run() override;

private:
    void _run_checkup();
    // Throws out of the run when the program asked it to stop.
    void _stop_if_asked() const;
    // Every module's check, a failing one as an "error" result.
    QList<CheckResult> _check_all();
    CheckResult _check(const CheckupEntry& entry) const;
    // Repairs the problems that a repair can mend; how many it mended.
    int _repair_all(const QList<CheckResult>& problems);
    bool _repair(const CheckupEntry& entry) const;
    // Logs and signals the run's one outcome once repairs were tried.
    void _report_repairs(int repaired, int problem_count);

    std::unique_ptr<CheckupService> service_;
    const Logger& logger_;
};
