/*
 * Joins the pages, the footer and the navigation state in one dialog. A StepValidator holds the
 * position; the back and next handlers move it, and _update_ui() then sets the indicator, visible
 * page and buttons from it. While the third page tests the connection, _on_action_started() locks
 * the footer; _on_test_completed() unlocks it and keeps the outcome, which picks the closing
 * message. The dialog ends through accept() in _finish() or reject() after a confirmed cancel.
 */
#include "modules/network_troubleshoot/views/wizard_window.h"

#include "common/accessibility.h"
#include "common/services/logger.h"
#include "common/support_contact.h"
#include "common/theme.h"
#include "common/views/dialogs.h"
#include "common/views/wizard_frame.h"
#include "common/widgets.h"
#include "modules/network_troubleshoot/config.h"
#include "modules/network_troubleshoot/views/step_widgets.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace network_troubleshoot {

namespace {

const QString WINDOW_TITLE = QStringLiteral("Verificação de Cabos de Rede");

}  // namespace

WizardWindow::WizardWindow(QWidget* parent)
    : QDialog(parent), _logger(get_logger(QStringLiteral("WizardWindow"))) {
    _build_ui();
    _logger.info(QStringLiteral("Wizard de troubleshooting iniciado"));
}

void WizardWindow::_build_ui() {
    setWindowTitle(WINDOW_TITLE);
    setMinimumSize(680, 620);
    resize(780, 680);
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(Colors::BACKGROUND));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    _step_indicator = new StepIndicator(config::STEP_COUNT);
    // QMap::values() returns the titles in ascending key order, so they line up with steps 1, 2
    // and 3.
    _step_indicator->set_step_titles(config::STEP_TITLES().values());
    const WizardHeader header = make_wizard_header(WINDOW_TITLE, _step_indicator, this);
    _step_label = header.step_label;
    root->addWidget(header.widget);

    _content_stack = new QStackedWidget(this);
    _content_stack->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::BACKGROUND));
    // Kept in a variable of its own type because its signals are connected below.
    auto* step3 = new Step3Widget();
    // The order matters: step n is found at index n - 1, both in this list and in the stack filled
    // from it. A new page also needs STEP_COUNT raised, or the navigation would stop before it.
    _step_widgets = {new Step1Widget(), new Step2Widget(), step3};
    for (BaseStepWidget* page : _step_widgets) {
        // Adding a page makes the stack its parent and owner; _step_widgets only keeps pointers
        // for lookup.
        _content_stack->addWidget(page);
    }
    connect(step3, &Step3Widget::test_completed, this, &WizardWindow::_on_test_completed);
    connect(step3, &BaseStepWidget::action_started, this, &WizardWindow::_on_action_started);
    root->addWidget(_content_stack, 1);
    scroll_pages_with_keys(this, _content_stack);

    const WizardFooter footer = make_wizard_footer(this);
    _back_btn = footer.back;
    _cancel_btn = footer.cancel;
    _next_btn = footer.next;
    connect(_back_btn, &QPushButton::clicked, this, &WizardWindow::_go_back);
    connect(_cancel_btn, &QPushButton::clicked, this, &WizardWindow::_confirm_cancel);
    connect(_next_btn, &QPushButton::clicked, this, &WizardWindow::_go_next);
    root->addWidget(footer.widget);

    // Both calls need the header, the pages and the footer buttons to exist, so they come at the
    // end.
    _update_ui();
    _focus_page();
}

void WizardWindow::_focus_page() {
    focus_first_control(_content_stack->currentWidget(), _next_btn);
}

void WizardWindow::_update_ui() {
    const auto [current, total] = _validator.get_progress();
    _step_label->setText(QStringLiteral("Etapa %1 de %2").arg(current).arg(total));
    _step_indicator->set_current(current);
    // Steps count from 1 and the stack from 0, so step 3 shows index 2.
    _content_stack->setCurrentIndex(current - 1);
    _back_btn->setEnabled(_validator.can_go_back());
    if (current == total) {
        _next_btn->setText(QStringLiteral("Concluir"));
        BaseStepWidget* page = _step_widgets.value(current - 1);
        // value() gives null for an index outside the list, which leaves the button disabled. On
        // the last page the button waits for a test outcome; the page keeps that outcome, so going
        // back and returning does not lock it again.
        _next_btn->setEnabled(page && page->is_complete());
    } else {
        _next_btn->setText(QStringLiteral("Próximo →"));
        _next_btn->setEnabled(true);
    }
    // The button's text has just been set for this step, so its accessible name has to follow it.
    accessibility::name_after_text(_next_btn, _next_btn->text());
    _next_btn->setAccessibleDescription(QString());  // an earlier outcome no longer applies
    _logger.debug(QStringLiteral("UI atualizada para etapa %1/%2").arg(current).arg(total));
}

void WizardWindow::_go_next() {
    const auto [current, total] = _validator.get_progress();
    // The last step ends the wizard instead of moving, so it is not added to the completed set.
    if (current == total) {
        _finish();
        return;
    }
    // current was read before the move, so this marks the page being left, not the one about to
    // show.
    _validator.mark_step_complete(current);
    if (_validator.next_step()) {
        _update_ui();
        _focus_page();
        _logger.info(QStringLiteral("Avançou para etapa %1").arg(_validator.current_step()));
    }
}

void WizardWindow::_go_back() {
    // On the first step the move is refused and nothing is redrawn, so focus stays where it was.
    if (_validator.previous_step()) {
        _update_ui();
        _focus_page();
    }
}

void WizardWindow::_on_action_started() {
    // Nothing in the footer takes a click or a key while the test runs, so nothing pressed
    // meanwhile moves the wizard on or closes it before the user sees the outcome.
    for (QPushButton* button : {_back_btn, _cancel_btn, _next_btn}) {
        button->setEnabled(false);
    }
}

void WizardWindow::_on_test_completed(bool online) {
    // A repeated test replaces the earlier outcome, so the closing message follows the last one.
    _test_result = online;
    // _update_ui() does not touch the cancel button, so it has to be enabled here; the call below
    // restores the back and next buttons from the current step.
    _cancel_btn->setEnabled(true);
    _update_ui();
    // Enter now moves on, rather than running the test again.
    if (_next_btn->isEnabled()) {
        focus_after_outcome(_next_btn, _content_stack->currentWidget());
    }
}

void WizardWindow::_finish() {
    if (_test_result) {
        ResultDialogs::show_info(this, QStringLiteral("Conexão Restabelecida"),
                                 QStringLiteral("A conexão de internet foi restabelecida com "
                                                "sucesso!\nO problema foi resolvido."),
                                 QStringLiteral("✅"));
    } else {
        ResultDialogs::show_info(this, QStringLiteral("Suporte Necessário"),
                                 with_support_contact(QStringLiteral(
                                     "A conexão não foi restabelecida após o diagnóstico.\nPor "
                                     "favor, abra um chamado para o suporte técnico.")),
                                 QStringLiteral("🎫"));
    }
    // Both outcomes are accepted: the result says the user completed the wizard, not that the
    // connection works again.
    accept();
}

void WizardWindow::_confirm_cancel() {
    // If the user declines, nothing changes and the wizard stays on the same step.
    if (confirm_wizard_cancel(this, QStringLiteral("Deseja cancelar o wizard de diagnóstico?"))) {
        reject();
    }
}

}  // namespace network_troubleshoot
