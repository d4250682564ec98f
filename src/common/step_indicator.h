#pragma once

#include <QStringList>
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
    // The steps' titles, for what a screen reader says of each circle.
    void set_step_titles(const QStringList& titles);

    // "Etapa 2 de 3: {title}, atual" (or "concluída", "pendente").
    static QString spoken_step(int step, int total, const QString& title, int current);

private:
    void _rebuild();

    const int _total;
    int _current = 1;
    QStringList _titles;
    QHBoxLayout* _layout = nullptr;
};
