/*
 * Assembles the wizard dialog and drives it through its three pages. StepController holds the
 * position, and _update_ui derives the header, the visible page and the Back and Next buttons from
 * it, so each move changes the controller first and then refreshes. While a page works, its
 * signals lock the footer, and its completion signal unlocks it. The last verdict is kept in
 * _verify_ok and selects the closing message.
 */
#include "modules/proxy_setup/views/wizard_window.h"

#include "common/accessibility.h"
#include "common/services/logger.h"
#include "common/support_contact.h"
#include "common/theme.h"
#include "common/views/dialogs.h"
#include "common/views/wizard_frame.h"
#include "common/widgets.h"
#include "modules/proxy_setup/config.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace proxy_setup {

ProxyWizardWindow::ProxyWizardWindow(QWidget* parent)
    : QDialog(parent),
      logger_(get_logger(QStringLiteral("ProxyWizardWindow"))),
      _controller(STEP_COUNT) {
    _build_ui();
    logger_.info(QStringLiteral("Wizard de proxy iniciado"));
}

void ProxyWizardWindow::_build_ui() {
    setWindowTitle(QStringLiteral("Configuração de Proxy"));
    setMinimumSize(680, 580);
    resize(760, 640);
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(Colors::BACKGROUND));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    _step_indicator = new StepIndicator(STEP_COUNT);
    // QMap returns its values in key order, so the titles arrive as steps 1, 2 and 3.
    _step_indicator->set_step_titles(STEP_TITLES.values());
    const WizardHeader header =
        make_wizard_header(QStringLiteral("Configuração de Proxy"), _step_indicator, this);
    _step_label = header.step_label;
    root->addWidget(header.widget);

    // Pages
    content_stack = new QStackedWidget(this);
    content_stack->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::BACKGROUND));
    // Created without a parent; the stack takes ownership when they are added. The order of adding
    // matters, because _update_ui shows step n at index n - 1.
    _step1 = new Step1Widget();
    _step2 = new Step2Widget();
    _step3 = new Step3Widget();
    content_stack->addWidget(_step1);
    content_stack->addWidget(_step2);
    content_stack->addWidget(_step3);
    connect(_step2, &Step2Widget::apply_completed, this, &ProxyWizardWindow::_on_apply_completed);
    connect(_step3, &Step3Widget::verify_completed, this, &ProxyWizardWindow::_on_verify_completed);
    // The casts give both pointers one type, which the braced list needs. The first page has no
    // action of its own and is left out.
    for (BaseStepWidget* page :
         {static_cast<BaseStepWidget*>(_step2), static_cast<BaseStepWidget*>(_step3)}) {
        connect(page, &BaseStepWidget::action_started, this,
                &ProxyWizardWindow::_on_action_started);
    }
    root->addWidget(content_stack, 1);
    scroll_pages_with_keys(this, content_stack);

    const WizardFooter footer = make_wizard_footer(this);
    _back_btn = footer.back;
    _cancel_btn = footer.cancel;
    _next_btn = footer.next;
    connect(_back_btn, &QPushButton::clicked, this, &ProxyWizardWindow::_go_back);
    connect(_cancel_btn, &QPushButton::clicked, this, &ProxyWizardWindow::_confirm_cancel);
    connect(_next_btn, &QPushButton::clicked, this, &ProxyWizardWindow::_go_next);
    root->addWidget(footer.widget);

    // Both calls need the pages and the footer buttons to exist, so they come last. The refresh
    // goes first, so that focus is sought on the page that is already showing.
    _update_ui();
    _focus_page();
}

void ProxyWizardWindow::_focus_page() {
    focus_first_control(_current_widget(), _next_btn);
}

BaseStepWidget* ProxyWizardWindow::_current_widget() const {
    switch (_controller.current_step) {
        case 1:
            return _step1;
        case 2:
            return _step2;
        default:
            return _step3;
    }
}

// Can be called at any time to bring the widgets in line with the controller. On step 2 of 3 it
// shows "Etapa 2 de 3" and page index 1, with Back enabled. It does not touch Cancel, so whoever
// disables that button must enable it again.
void ProxyWizardWindow::_update_ui() {
    const auto [current, total] = _controller.get_progress();
    _step_label->setText(QStringLiteral("Etapa %1 de %2").arg(current).arg(total));
    _step_indicator->set_current(current);
    content_stack->setCurrentIndex(current - 1);
    _back_btn->setEnabled(_controller.can_go_back());
    if (current == total) {
        _next_btn->setText(QStringLiteral("Concluir"));
        // Only the last step waits for its action: "Concluir" stays disabled until a verification
        // has ended, whatever its verdict. Steps 1 and 2 let the user move on at once.
        _next_btn->setEnabled(_current_widget()->is_complete());
    } else {
        _next_btn->setText(QStringLiteral("Próximo →"));
        _next_btn->setEnabled(true);
    }
    accessibility::name_after_text(_next_btn, _next_btn->text());
    _next_btn->setAccessibleDescription(QString());  // an earlier outcome no longer applies
}

// The same button serves "Próximo" and "Concluir"; on the last step, where the controller cannot
// advance, the click ends the wizard.
void ProxyWizardWindow::_go_next() {
    if (!_controller.can_proceed_to_next()) {
        _finish();
        return;
    }
    if (_controller.next_step()) {
        _update_ui();
        _focus_page();
    }
}

void ProxyWizardWindow::_go_back() {
    if (_controller.previous_step()) {
        _update_ui();
        _focus_page();
    }
}

void ProxyWizardWindow::_on_action_started() {
    // Nothing in the footer takes a click or a key while the page's action runs, so nothing
    // pressed meanwhile moves the wizard on or closes it before the user sees the outcome.
    for (QPushButton* button : {_back_btn, _cancel_btn, _next_btn}) {
        button->setEnabled(false);
    }
}

void ProxyWizardWindow::_on_action_finished() {
    // Cancel is restored by hand, while the refresh works out Back and Next again from the step
    // and the page's stored result.
    _cancel_btn->setEnabled(true);
    _update_ui();
    // Enter now moves on, rather than running the action again.
    if (_next_btn->isEnabled()) {
        focus_after_outcome(_next_btn, _current_widget());
    }
}

void ProxyWizardWindow::_on_apply_completed(bool) {
    _on_action_finished();
}

void ProxyWizardWindow::_on_verify_completed(bool correct) {
    // Recorded before the footer is unlocked, so _finish has the verdict of the latest check by
    // the time "Concluir" can be clicked.
    _verify_ok = correct;
    _on_action_finished();
}

void ProxyWizardWindow::_finish() {
    if (_verify_ok) {
        ResultDialogs::show_info(
            this, QStringLiteral("Proxy Configurado"),
            QStringLiteral("O proxy foi configurado com sucesso!\n\nServidor: ") + PROXY_SERVER,
            QStringLiteral("✅"));
    } else {
        ResultDialogs::show_info(
            this, QStringLiteral("Verificação Incompleta"),
            with_support_contact(QStringLiteral(
                "O wizard foi concluído, mas a verificação não confirmou o proxy.\nSe o "
                "problema persistir, abra um chamado para o suporte técnico.")),
            QStringLiteral("🎫"));
    }
    // Both branches end as accepted, so ProxySetupModule::execute returns true even when the proxy
    // was not confirmed.
    accept();
}

// Declining the question leaves the wizard on its current step; confirming rejects the dialog,
// which makes execute return false. Settings already applied are not rolled back.
void ProxyWizardWindow::_confirm_cancel() {
    if (confirm_wizard_cancel(this, QStringLiteral("Deseja cancelar a configuração de proxy?"))) {
        reject();
    }
}

}  // namespace proxy_setup
