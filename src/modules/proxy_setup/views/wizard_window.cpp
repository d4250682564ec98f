#include "modules/proxy_setup/views/wizard_window.h"

#include "common/services/logger.h"
#include "common/theme.h"
#include "common/views/dialogs.h"
#include "common/widgets.h"
#include "modules/proxy_setup/config.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QMessageBox>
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

    // Header
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("wizardHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral("QWidget#wizardHeader { background-color: %1; "
                                         "border-bottom: 1px solid %2; }")
                              .arg(Colors::HEADER_BG, Colors::HEADER_SURFACE));
    auto* header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(32, 16, 32, 0);
    header_layout->setSpacing(6);

    auto* title_row = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Configuração de Proxy"), header);
    title->setObjectName(QStringLiteral("wizardTitle"));
    title->setFont(Fonts::heading(14));
    title->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::HEADER_TEXT));
    title_row->addWidget(title);
    title_row->addStretch(1);
    _step_label = new QLabel(header);
    _step_label->setObjectName(QStringLiteral("stepCounter"));
    _step_label->setFont(Fonts::caption(9));
    _step_label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::TEXT_MUTED));
    title_row->addWidget(_step_label);
    header_layout->addLayout(title_row);

    _step_indicator = new StepIndicator(STEP_COUNT, header);
    header_layout->addWidget(_step_indicator);
    root->addWidget(header);

    // Pages
    content_stack = new QStackedWidget(this);
    content_stack->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::BACKGROUND));
    _step1 = new Step1Widget();
    _step2 = new Step2Widget();
    _step3 = new Step3Widget();
    content_stack->addWidget(_step1);
    content_stack->addWidget(_step2);
    content_stack->addWidget(_step3);
    connect(_step2, &Step2Widget::apply_completed, this, &ProxyWizardWindow::_on_apply_completed);
    connect(_step3, &Step3Widget::verify_completed, this, &ProxyWizardWindow::_on_verify_completed);
    root->addWidget(content_stack, 1);

    // Footer
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("wizardFooter"));
    footer->setAttribute(Qt::WA_StyledBackground, true);
    footer->setFixedHeight(68);
    footer->setStyleSheet(QStringLiteral("QWidget#wizardFooter { background-color: %1; "
                                         "border-top: 1px solid %2; }")
                              .arg(Colors::SURFACE, Colors::BORDER));
    auto* footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(24, 14, 24, 14);
    footer_layout->setSpacing(10);

    _back_btn = new SecondaryButton(QStringLiteral("← Voltar"), footer);
    _back_btn->setObjectName(QStringLiteral("backButton"));
    _back_btn->setMinimumWidth(110);
    connect(_back_btn, &QPushButton::clicked, this, &ProxyWizardWindow::_go_back);
    footer_layout->addWidget(_back_btn);
    footer_layout->addStretch(1);

    _cancel_btn = new GhostDangerButton(QStringLiteral("Cancelar"), footer);
    _cancel_btn->setObjectName(QStringLiteral("cancelButton"));
    _cancel_btn->setMinimumWidth(110);
    connect(_cancel_btn, &QPushButton::clicked, this, &ProxyWizardWindow::_confirm_cancel);
    footer_layout->addWidget(_cancel_btn);

    _next_btn = new PrimaryButton(QStringLiteral("Próximo →"), footer);
    // Enter moves the wizard on from any page, as in the usual wizards.
    _next_btn->setDefault(true);
    _next_btn->setObjectName(QStringLiteral("nextButton"));
    _next_btn->setMinimumWidth(130);
    connect(_next_btn, &QPushButton::clicked, this, &ProxyWizardWindow::_go_next);
    footer_layout->addWidget(_next_btn);
    root->addWidget(footer);

    _update_ui();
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

void ProxyWizardWindow::_update_ui() {
    const auto [current, total] = _controller.get_progress();
    _step_label->setText(QStringLiteral("Etapa %1 de %2").arg(current).arg(total));
    _step_indicator->set_current(current);
    content_stack->setCurrentIndex(current - 1);
    _back_btn->setEnabled(_controller.can_go_back());
    if (current == total) {
        _next_btn->setText(QStringLiteral("Concluir"));
        _next_btn->setEnabled(_current_widget()->is_complete());
    } else {
        _next_btn->setText(QStringLiteral("Próximo →"));
        _next_btn->setEnabled(true);
    }
}

void ProxyWizardWindow::_go_next() {
    if (!_controller.can_proceed_to_next()) {
        _finish();
        return;
    }
    if (_controller.next_step()) {
        _update_ui();
    }
}

void ProxyWizardWindow::_go_back() {
    if (_controller.previous_step()) {
        _update_ui();
    }
}

void ProxyWizardWindow::_on_apply_completed(bool) {
    _update_ui();
}

void ProxyWizardWindow::_on_verify_completed(bool correct) {
    _verify_ok = correct;
    _update_ui();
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
            QStringLiteral("O wizard foi concluído, mas a verificação não confirmou o proxy.\nSe o "
                           "problema persistir, abra um chamado para o suporte técnico."),
            QStringLiteral("🎫"));
    }
    accept();
}

void ProxyWizardWindow::_confirm_cancel() {
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Cancelar Wizard"),
                              QStringLiteral("Deseja cancelar a configuração de proxy?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        reject();
    }
}

}  // namespace proxy_setup
