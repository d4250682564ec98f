/*
 * Checks the validator that tracks the current step and the set of completed steps of a three-step
 * sequence. The two pieces of state are independent: moving never marks a step, and marking never
 * moves. Moves and marks report success through their return value and write a log line, which the
 * tests compare exactly. A log cursor is created just before the calls of interest, so that
 * earlier lines stay out of the comparison.
 */
#include "modules/network_troubleshoot/services/step_validator.h"
#include "network_test_support.h"

#include <gtest/gtest.h>

#include <QSet>

#include <vector>

using network_test::LogCursor;
using network_troubleshoot::StepValidator;

// Progress is the pair of current step and total. Going forward is allowed at once, although step
// 1 has not been marked complete.
TEST(StepValidator, StartsOnStepOneOfThree) {
    StepValidator validator;
    EXPECT_EQ(validator.get_progress(), qMakePair(1, 3));
    EXPECT_FALSE(validator.can_go_back());
    EXPECT_TRUE(validator.can_proceed_to_next());
    EXPECT_TRUE(validator.completed_steps().isEmpty());
}

// The rows form one continuous walk on a single validator, so their order matters: each row starts
// from the step the previous one reached. The refused moves, Back on 1 and Next on 3, return
// false, keep the step and log nothing.
TEST(StepValidator, MovesAlongTheChainAndStopsAtBothEnds) {
    enum Move { Next, Back };
    struct Case {
        Move move;
        bool moved;
        int step;
        QString line;  // info line written by the move; empty when none
    };
    const std::vector<Case> walk = {
        {Back, false, 1, ""},
        {Next, true, 2, "INFO - Avançou para etapa 2"},
        {Next, true, 3, "INFO - Avançou para etapa 3"},
        {Next, false, 3, ""},
        {Back, true, 2, "INFO - Voltou para etapa 2"},
        {Back, true, 1, "INFO - Voltou para etapa 1"},
        {Back, false, 1, ""},
    };
    StepValidator validator;
    for (const Case& c : walk) {
        // A new cursor per row limits the comparison to the line written by this move.
        LogCursor log;
        const bool moved = c.move == Next ? validator.next_step() : validator.previous_step();
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(validator.get_progress(), qMakePair(c.step, 3));
        // An empty expectation means no line at all, which differs from a list holding one empty
        // string.
        EXPECT_EQ(log.lines("StepValidator"),
                  c.line.isEmpty() ? QStringList() : QStringList({c.line}));
        EXPECT_TRUE(validator.completed_steps().isEmpty());  // moving never marks
    }
}

TEST(StepValidator, MarkingRefusesStepsOutsideTheRange) {
    StepValidator validator;
    // 0 and 4 are the nearest values outside 1 to 3.
    for (int step : {0, 4, -1}) {
        LogCursor log;
        EXPECT_FALSE(validator.validate_step(step));
        EXPECT_FALSE(validator.mark_step_complete(step));
        // Two identical warnings, one from each call: a refused mark warns once, not twice.
        EXPECT_EQ(log.lines("StepValidator"),
                  QStringList({QStringLiteral("WARNING - Etapa inválida: %1").arg(step),
                               QStringLiteral("WARNING - Etapa inválida: %1").arg(step)}));
    }
    EXPECT_TRUE(validator.completed_steps().isEmpty());
    EXPECT_EQ(validator.get_progress(), qMakePair(1, 3));  // marking never moves
}

// Step 3 is accepted while the validator still stands on step 1 and step 2 is unmarked, so marking
// does not depend on order. Four calls give only two lines, since validating a good step is
// silent.
TEST(StepValidator, MarkingAcceptsTheFirstAndTheLastStep) {
    StepValidator validator;
    LogCursor log;
    for (int step : {1, 3}) {
        EXPECT_TRUE(validator.validate_step(step));
        EXPECT_TRUE(validator.mark_step_complete(step));
    }
    EXPECT_EQ(validator.completed_steps(), QSet<int>({1, 3}));
    EXPECT_EQ(log.lines("StepValidator"), QStringList({"INFO - Etapa 1 marcada como concluída",
                                                       "INFO - Etapa 3 marcada como concluída"}));
}

// A repeated mark still returns true and logs again, but the set does not grow.
TEST(StepValidator, MarkingTwiceKeepsOneMemberAndLogsTwice) {
    StepValidator validator;
    LogCursor log;
    EXPECT_TRUE(validator.mark_step_complete(2));
    EXPECT_TRUE(validator.mark_step_complete(2));
    EXPECT_EQ(validator.completed_steps(), QSet<int>({2}));
    EXPECT_TRUE(validator.is_step_completed(2));
    EXPECT_FALSE(validator.is_step_completed(1));
    EXPECT_EQ(log.lines("StepValidator"), QStringList({"INFO - Etapa 2 marcada como concluída",
                                                       "INFO - Etapa 2 marcada como concluída"}));
}

TEST(StepValidator, BackKeepsMarksAndResetClearsThem) {
    StepValidator validator;
    // Marks 1 and moves to 2, then marks 2 and moves to 3, so two steps back lead to step 1 with
    // both marks kept.
    for (int i = 0; i < 2; ++i) {
        validator.mark_step_complete(validator.current_step());
        validator.next_step();
    }
    validator.previous_step();
    validator.previous_step();
    EXPECT_EQ(validator.get_progress(), qMakePair(1, 3));
    EXPECT_EQ(validator.completed_steps(), QSet<int>({1, 2}));

    // Returns to step 3 so that the reset has both a position and marks to undo.
    validator.next_step();
    validator.next_step();
    LogCursor log;
    validator.reset();
    EXPECT_EQ(validator.get_progress(), qMakePair(1, 3));
    EXPECT_TRUE(validator.completed_steps().isEmpty());
    EXPECT_EQ(validator.total_steps(), 3);
    EXPECT_EQ(log.lines("StepValidator"), QStringList({"INFO - Validador resetado"}));
}
