#pragma once

// The registry of checkable feature modules and the check-then-repair run.

#include "common/feature_module.h"

#include <QList>

class Logger;

class CheckupService {
public:
    // Registers the built-in modules.
    CheckupService();
    // Starts from the given registry instead (tests and tools).
    explicit CheckupService(QList<CheckupEntry> modules);
    virtual ~CheckupService() = default;

    QList<CheckupEntry> modules;
    // The registry's entry for a module id, or nothing.
    const CheckupEntry* entry(const QString& id) const;

    QList<CheckResult> run_checks();
    RepairMap fix_issues(const QList<CheckResult>& results);
    // Failures outside the two operations above propagate to the caller as exceptions.
    // Virtual so that callers' tests can stand in a checkup that fails as a whole.
    virtual CheckupReport run_full_checkup(bool auto_fix = true);

private:
    void _register_modules();
    const Logger& logger_;
};

// The console summary of a report: the "RESUMO DO CHECKUP" block, one item per line.
QString checkup_summary(const CheckupReport& report);
