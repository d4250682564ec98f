#pragma once

// The three-step network troubleshooting wizard: a dark header with the step counter and the
// step indicator, the page stack, and a footer with Back, Cancel and Next.

#include "common/step_indicator.h"
#include "modules/network_troubleshoot/services/step_validator.h"

#include <QDialog>
#include <QList>
#include <QWidget>

class Logger;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace network_troubleshoot {

class BaseStepWidget;

// The feature's own name for the shared step row.
class StepIndicator : public WizardStepIndicator {
    Q_OBJECT

public:
    using WizardStepIndicator::WizardStepIndicator;
};

class WizardWindow : public QDialog {
    Q_OBJECT

public:
    explicit WizardWindow(QWidget* parent = nullptr);

    const StepValidator& validator() const { return _validator; }
    bool test_result() const { return _test_result; }
    const QList<BaseStepWidget*>& step_widgets() const { return _step_widgets; }
    QStackedWidget* content_stack() const { return _content_stack; }
    QLabel* step_label() const { return _step_label; }
    StepIndicator* step_indicator() const { return _step_indicator; }
    QPushButton* back_button() const { return _back_btn; }
    QPushButton* cancel_button() const { return _cancel_btn; }
    QPushButton* next_button() const { return _next_btn; }

private:
    void _build_ui();
    void _update_ui();
    // After a page change: the page's first control, else "Próximo".
    void _focus_page();
    void _go_next();
    void _go_back();
    void _on_action_started();
    void _on_test_completed(bool online);
    void _finish();
    void _confirm_cancel();

    const Logger& _logger;
    StepValidator _validator;
    bool _test_result = false;
    QList<BaseStepWidget*> _step_widgets;
    QStackedWidget* _content_stack = nullptr;
    QLabel* _step_label = nullptr;
    StepIndicator* _step_indicator = nullptr;
    QPushButton* _back_btn = nullptr;
    QPushButton* _cancel_btn = nullptr;
    QPushButton* _next_btn = nullptr;
};

}  // namespace network_troubleshoot
