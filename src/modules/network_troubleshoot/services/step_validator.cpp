/*
 * Keeps the wizard's position, counted from 1, and a separate set of completed steps. next_step()
 * and previous_step() move by one after can_proceed_to_next() or can_go_back() agrees; a refused
 * move returns false and changes nothing. Marking and moving are independent, so a caller that
 * wants the step recorded has to call mark_step_complete() itself.
 */
#include "modules/network_troubleshoot/services/step_validator.h"

#include "common/services/logger.h"

namespace network_troubleshoot {

namespace {

QString answer_text(bool answer) {
    return answer ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

StepValidator::StepValidator(int total_steps)
    : total_steps_(total_steps), logger_(get_logger(QStringLiteral("StepValidator"))) {}

bool StepValidator::validate_step(int step) const {
    // With three steps, 1 to 3 pass while 0 and 4 are refused.
    if (step < 1 || step > total_steps_) {
        logger_.warning(QStringLiteral("Etapa inválida: %1").arg(step));
        return false;
    }
    return true;
}

bool StepValidator::mark_step_complete(int step) {
    if (!validate_step(step)) {
        return false;
    }
    // The steps form a set, so marking one again after going back changes nothing.
    completed_steps_.insert(step);
    logger_.info(QStringLiteral("Etapa %1 marcada como concluída").arg(step));
    return true;
}

bool StepValidator::can_proceed_to_next() const {
    const bool answer = current_step_ < total_steps_;
    logger_.debug(QStringLiteral("Pode avançar para próxima etapa: %1").arg(answer_text(answer)));
    return answer;
}

bool StepValidator::can_go_back() const {
    const bool answer = current_step_ > 1;
    logger_.debug(QStringLiteral("Pode voltar para etapa anterior: %1").arg(answer_text(answer)));
    return answer;
}

bool StepValidator::next_step() {
    if (!can_proceed_to_next()) {
        return false;
    }
    ++current_step_;
    logger_.info(QStringLiteral("Avançou para etapa %1").arg(current_step_));
    return true;
}

bool StepValidator::previous_step() {
    if (!can_go_back()) {
        return false;
    }
    // Completed marks survive a move back: after 2 to 1, step 1 still counts as completed.
    --current_step_;
    logger_.info(QStringLiteral("Voltou para etapa %1").arg(current_step_));
    return true;
}

QPair<int, int> StepValidator::get_progress() const {
    return {current_step_, total_steps_};
}

bool StepValidator::is_step_completed(int step) const {
    return completed_steps_.contains(step);
}

void StepValidator::reset() {
    // The total is kept; only the position and the marks return to their starting values.
    completed_steps_.clear();
    current_step_ = 1;
    logger_.info(QStringLiteral("Validador resetado"));
}

}  // namespace network_troubleshoot
