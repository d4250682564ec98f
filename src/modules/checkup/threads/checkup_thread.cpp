/*
 * Makes one service call on a worker thread and emits its report, turning an exception into a
 * report that carries the error text.
 */
#include "modules/checkup/threads/checkup_thread.h"

#include <exception>
#include <utility>

namespace {

void register_report_type() {
    qRegisterMetaType<CheckupReport>("CheckupReport");
}

}  // namespace

CheckupThread::CheckupThread(bool auto_fix, QObject* parent)
    : CheckupThread(std::make_unique<CheckupService>(), auto_fix, parent) {}

CheckupThread::CheckupThread(std::unique_ptr<CheckupService> service, bool auto_fix,
                             QObject* parent)
    : QThread(parent), auto_fix_(auto_fix), service_(std::move(service)) {
    register_report_type();
}

void CheckupThread::run() {
    // The signal is emitted outside this try, so an exception from a directly connected slot isn't
    // mistaken for a failed checkup.
    const auto checkup = [this] {
        try {
            return service_->run_full_checkup(auto_fix_);
        } catch (...) {
            CheckupReport failed;
            failed.error = current_exception_text();
            return failed;
        }
    };
    emit finished(checkup());
}
