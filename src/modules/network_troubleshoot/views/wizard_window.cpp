#include "modules/network_troubleshoot/views/wizard_window.h"

#include "common/services/logger.h"
#include "common/theme.h"
#include "common/views/dialogs.h"
#include "common/widgets.h"
#include "modules/network_troubleshoot/config.h"
#include "modules/network_troubleshoot/views/step_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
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
    auto* title = new QLabel(WINDOW_TITLE, header);
    title->setFont(Fonts::heading(14));
    title->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::HEADER_TEXT));
    title_row->addWidget(title);
    title_row->addStretch();
    _step_label = new QLabel(header);
    _step_label->setFont(Fonts::caption(9));
    _step_label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::TEXT_MUTED));
    title_row->addWidget(_step_label);
    header_layout->addLayout(title_row);

    _step_indicator = new StepIndicator(config::STEP_COUNT, header);
    header_layout->addWidget(_step_indicator);
    root->addWidget(header);

    _content_stack = new QStackedWidget(this);
    _content_stack->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::BACKGROUND));
    auto* step3 = new Step3Widget();
    _step_widgets = {new Step1Widget(), new Step2Widget(), step3};
    for (BaseStepWidget* page : _step_widgets) {
        _content_stack->addWidget(page);
    }
    connect(step3, &Step3Widget::test_completed, this, &WizardWindow::_on_test_completed);
    root->addWidget(_content_stack, 1);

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
    _back_btn->setMinimumWidth(110);
    connect(_back_btn, &QPushButton::clicked, this, &WizardWindow::_go_back);
    footer_layout->addWidget(_back_btn);
    footer_layout->addStretch();

    _cancel_btn = new GhostDangerButton(QStringLiteral("Cancelar"), footer);
    _cancel_btn->setMinimumWidth(110);
    connect(_cancel_btn, &QPushButton::clicked, this, &WizardWindow::_confirm_cancel);
    footer_layout->addWidget(_cancel_btn);

    _next_btn = new PrimaryButton(QStringLiteral("Próximo →"), footer);
    // Enter moves the wizard on from any page, as in the usual wizards.
    _next_btn->setDefault(true);
    _next_btn->setMinimumWidth(130);
    connect(_next_btn, &QPushButton::clicked, this, &WizardWindow::_go_next);
    footer_layout->addWidget(_next_btn);
    root->addWidget(footer);

    _update_ui();
}

void WizardWindow::_update_ui() {
    const auto [current, total] = _validator.get_progress();
    _step_label->setText(QStringLiteral("Etapa %1 de %2").arg(current).arg(total));
    _step_indicator->set_current(current);
    _content_stack->setCurrentIndex(current - 1);
    _back_btn->setEnabled(_validator.can_go_back());
    if (current == total) {
        _next_btn->setText(QStringLiteral("Concluir"));
        BaseStepWidget* page = _step_widgets.value(current - 1);
        _next_btn->setEnabled(page && page->is_complete());
    } else {
        _next_btn->setText(QStringLiteral("Próximo →"));
        _next_btn->setEnabled(true);
    }
    _logger.debug(QStringLiteral("UI atualizada para etapa %1/%2").arg(current).arg(total));
}

void WizardWindow::_go_next() {
    const auto [current, total] = _validator.get_progress();
    if (current == total) {
        _finish();
        return;
    }
    _validator.mark_step_complete(current);
    if (_validator.next_step()) {
        _update_ui();
        _logger.info(QStringLiteral("Avançou para etapa %1").arg(_validator.current_step()));
    }
}

void WizardWindow::_go_back() {
    if (_validator.previous_step()) {
        _update_ui();
    }
}

void WizardWindow::_on_test_completed(bool online) {
    _test_result = online;
    _update_ui();
}

void WizardWindow::_finish() {
    if (_test_result) {
        ResultDialogs::show_info(this, QStringLiteral("Conexão Restabelecida"),
                                 QStringLiteral("A conexão de internet foi restabelecida com "
                                                "sucesso!\nO problema foi resolvido."),
                                 QStringLiteral("✅"));
    } else {
        ResultDialogs::show_info(this, QStringLiteral("Suporte Necessário"),
                                 QStringLiteral("A conexão não foi restabelecida após o "
                                                "diagnóstico.\nPor favor, abra um chamado para o "
                                                "suporte técnico."),
                                 QStringLiteral("🎫"));
    }
    accept();
}

void WizardWindow::_confirm_cancel() {
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Cancelar Wizard"),
                              QStringLiteral("Deseja cancelar o wizard de diagnóstico?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        reject();
    }
}

}  // namespace network_troubleshoot
