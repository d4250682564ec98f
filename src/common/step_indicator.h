#pragma once

#include <QWidget>

class QHBoxLayout;

// The wizards' row of numbered step circles joined by lines, on the dark header: done steps
// green with a check mark, the current one in the primary colour, pending ones dim.
class WizardStepIndicator : public QWidget {
    Q_OBJECT

public:
    explicit WizardStepIndicator(int total_steps, QWidget* parent = nullptr);

    void set_current(int step);
    int current() const { return _current; }

private:
    void _rebuild();

    const int _total;
    int _current = 1;
    QHBoxLayout* _layout = nullptr;
};
