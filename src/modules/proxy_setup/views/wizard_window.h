#pragma once

// The proxy setup wizard: dark header with the step indicator, the three pages, and the footer.

#include "common/step_indicator.h"
#include "modules/proxy_setup/views/step_widgets.h"

#include <QDialog>
#include <QWidget>

class Logger;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace proxy_setup {

// The feature's own name for the shared step row.
class StepIndicator : public WizardStepIndicator {
    Q_OBJECT

public:
    using WizardStepIndicator::WizardStepIndicator;
};

class ProxyWizardWindow : public QDialog {
    Q_OBJECT

public:
    explicit ProxyWizardWindow(QWidget* parent = nullptr);

private:
    void _build_ui();
    BaseStepWidget* _current_widget() const;
    void _update_ui();
    // After a page change: the page's first control, else "Próximo".
    void _focus_page();
    void _go_next();
    void _go_back();
    void _on_action_started();
    void _on_action_finished();
    void _on_apply_completed(bool success);
    void _on_verify_completed(bool correct);
    void _finish();
    void _confirm_cancel();

    const Logger& logger_;
    StepController _controller;
    bool _verify_ok = false;

    Step1Widget* _step1 = nullptr;
    Step2Widget* _step2 = nullptr;
    Step3Widget* _step3 = nullptr;
    QStackedWidget* content_stack = nullptr;
    QLabel* _step_label = nullptr;
    StepIndicator* _step_indicator = nullptr;
    QPushButton* _back_btn = nullptr;
    QPushButton* _cancel_btn = nullptr;
    QPushButton* _next_btn = nullptr;
};

}  // namespace proxy_setup
