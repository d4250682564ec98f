#pragma once

#include "common/feature_module.h"
#include "modules/checkup/services/checkup_service.h"

#include <QThread>

#include <memory>

// Runs one full checkup off the window thread; the report arrives through `finished`.
class CheckupThread : public QThread {
    Q_OBJECT

public:
    explicit CheckupThread(bool auto_fix = true, QObject* parent = nullptr);
    // Uses the given service (tests give one with fake modules).
    CheckupThread(std::unique_ptr<CheckupService> service, bool auto_fix,
                  QObject* parent = nullptr);

signals:
    // Carries the report, or the error report when the checkup itself failed. A signal of its
    // own, distinct from QThread::finished.
    void finished(const CheckupReport& report);

protected:
    void run() override;

private:
    bool auto_fix_;
    std::unique_ptr<CheckupService> service_;
};
