/*
 * Draws one numbered circle per step with a connector between neighbours, and builds the phrase a
 * screen reader gets for each. A change of the current step or of the titles goes through
 * _rebuild(), which throws away the whole row and creates it again from _total, _current and
 * _titles. No circle is updated in place, so a pointer to one must not be kept across these calls.
 */
#include "common/step_indicator.h"

#include "common/accessibility.h"
#include "common/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>

WizardStepIndicator::WizardStepIndicator(int total_steps, QWidget* parent)
    : QWidget(parent), _total(total_steps) {
    setObjectName(QStringLiteral("stepIndicator"));
    setAccessibleName(QStringLiteral("Etapas"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(52);
    // A sheet without a selector also reaches the child widgets, which is why circles and
    // connectors set backgrounds of their own.
    setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::HEADER_BG));
    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(32, 0, 32, 0);
    _layout->setSpacing(0);
    _rebuild();
}

// Steps count from 1 and the value is not clamped: with three steps, 4 marks every circle as done.
void WizardStepIndicator::set_current(int step) {
    _current = step;
    _rebuild();
}

void WizardStepIndicator::set_step_titles(const QStringList& titles) {
    _titles = titles;
    _rebuild();
}

QString WizardStepIndicator::spoken_step(int step, int total, const QString& title, int current) {
    const QString state = step < current    ? QStringLiteral("concluída")
                          : step == current ? QStringLiteral("atual")
                                            : QStringLiteral("pendente");
    const QString place = QStringLiteral("Etapa %1 de %2").arg(step).arg(total);
    return title.isEmpty() ? QStringLiteral("%1, %2").arg(place, state)
                           : QStringLiteral("%1: %2, %3").arg(place, title, state);
}

void WizardStepIndicator::_rebuild() {
    // Taking an item out of the layout leaves its widget alive as a child of this one, so both are
    // deleted.
    while (QLayoutItem* item = _layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 1; i <= _total; ++i) {
        const bool done = i < _current;
        const bool current = i == _current;

        auto* circle = new QLabel(done ? QStringLiteral("✓") : QString::number(i), this);
        circle->setObjectName(QStringLiteral("stepCircle"));
        // A 28 pixel square with the 14 pixel radius below gives a full circle.
        circle->setFixedSize(28, 28);
        circle->setAlignment(Qt::AlignCenter);
        circle->setFont(Fonts::caption(8));
        // Titles count from 0, steps from 1. value() returns an empty string past the end of the
        // list, so a short list simply leaves the title out of the phrase.
        circle->setAccessibleName(spoken_step(i, _total, _titles.value(i - 1), _current));
        if (done || current) {
            circle->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: white; "
                                                 "border-radius: 14px; font-weight: bold; }")
                                      .arg(done ? Colors::SUCCESS : Colors::PRIMARY));
        } else {
            circle->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; "
                                                 "border-radius: 14px; }")
                                      .arg(Colors::HEADER_SURFACE, Colors::TEXT_MUTED));
        }
        _layout->addWidget(circle);

        if (i < _total) {
            auto* line = new QFrame(this);
            line->setObjectName(QStringLiteral("stepConnector"));
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(2);
            accessibility::mark_decorative(line);
            // A connector follows the step on its left: at step 2 of 3 the first is green and the
            // second dim.
            line->setStyleSheet(QStringLiteral("background-color: %1; border: none;")
                                    .arg(done ? Colors::SUCCESS : Colors::HEADER_SURFACE));
            _layout->addWidget(line, 1);
        }
    }
}
