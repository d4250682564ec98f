#pragma once

// Navigation state of the troubleshooting wizard: the step on screen and the steps the user has
// left by moving forward. Knows nothing of pages or widgets.

#include "modules/network_troubleshoot/config.h"

#include <QPair>
#include <QSet>

class Logger;

namespace network_troubleshoot {

class StepValidator {
public:
    explicit StepValidator(int total_steps = config::STEP_COUNT);

    bool validate_step(int step) const;
    bool mark_step_complete(int step);
    bool can_proceed_to_next() const;
    bool can_go_back() const;
    bool next_step();
    bool previous_step();
    QPair<int, int> get_progress() const;
    bool is_step_completed(int step) const;
    void reset();

    int current_step() const { return current_step_; }
    int total_steps() const { return total_steps_; }
    const QSet<int>& completed_steps() const { return completed_steps_; }

private:
    int current_step_ = 1;
    int total_steps_;
    QSet<int> completed_steps_;
    const Logger& logger_;
};

}  // namespace network_troubleshoot
