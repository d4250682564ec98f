/*
 * Builds the wizard's three pages and keeps count of the current step. The base page lays out the
 * title and instruction, then asks the derived page for its own content. The apply and verify
 * pages follow one cycle: announce the start, lock their button, run ProxyService in the
 * background, then store and show the outcome before emitting the completion signal. The wizard
 * window relies on that order, because its slot asks the page whether it is complete.
 */
#include "modules/proxy_setup/views/step_widgets.h"

#include "common/accessibility.h"
#include "common/background_task.h"
#include "common/breakable_text.h"
#include "common/theme.h"
#include "common/views/wizard_frame.h"
#include "common/widgets.h"
#include "modules/proxy_setup/config.h"
#include "modules/proxy_setup/services/proxy_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace proxy_setup {

namespace {

// Plain text without a box. Setting it replaces the whole style sheet, so the coloured box of an
// earlier result disappears when a new run starts.
QString running_style() {
    return QStringLiteral("color: %1; background: transparent;").arg(Colors::PRIMARY);
}

QLabel* make_result_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("resultLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Reserves room for the result while the label is still empty, so a short message does not
    // shift the widgets below it.
    label->setMinimumHeight(60);
    label->setFont(Fonts::body(10));
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

// The detail, breakable on screen, read as written.
void show_detail(QLabel* label, const QString& text) {
    // If breakable changed the text, the original becomes the accessible name, so a screen reader
    // does not read the altered version. Otherwise the name is cleared, which also removes the one
    // left by an earlier detail, and Qt falls back to the label's text.
    const QString shown = breakable(text);
    label->setText(shown);
    label->setAccessibleName(shown == text ? QString() : text);
}

}  // namespace

QString result_style(bool success) {
    const QString& color = success ? Colors::SUCCESS : Colors::DANGER;
    const QString& surface = success ? Colors::SUCCESS_SURFACE : Colors::DANGER_SURFACE;
    const QString& border = success ? Colors::SUCCESS_BORDER : Colors::DANGER_BORDER;
    return QStringLiteral(
               "color: %1; background-color: %2; border: 1.5px solid %3; border-radius: 6px; "
               "padding: 12px; font-weight: bold;")
        .arg(color, surface, border);
}

// ---------------------------------------------------------------------------------------------

BaseStepWidget::BaseStepWidget(int step_number, QWidget* parent)
    : QWidget(parent), _step_number(step_number) {}

// Calls the virtual _add_custom_content, so it must not move into the BaseStepWidget constructor:
// while that runs, the derived override is not yet in effect and the page would get only the empty
// default.
void BaseStepWidget::_build_ui() {
    QVBoxLayout* layout = make_step_page_body(this);
    // The layout sits on an inner content widget rather than on the page itself, so the title and
    // instruction take that widget as their parent.
    QWidget* content = layout->parentWidget();
    // A step number without an entry falls back to a generic title, so step 4 would show "Etapa
    // 4".
    layout->addWidget(make_step_title(
        STEP_TITLES.value(_step_number, QStringLiteral("Etapa %1").arg(_step_number)), content));

    const QString instruction = STEP_INSTRUCTIONS.value(_step_number);
    if (!instruction.isEmpty()) {
        auto* instruction_label = new BodyLabel(instruction, content);
        instruction_label->setObjectName(QStringLiteral("stepInstruction"));
        layout->addWidget(instruction_label);
    }

    _add_custom_content(layout);
    // The stretch takes the spare height and keeps the content at the top of the page.
    layout->addStretch(1);
}

void BaseStepWidget::_add_custom_content(QVBoxLayout*) {}

// Returns a row without a parent; the caller must add it to a layout, whose widget then owns it.
QWidget* BaseStepWidget::_make_info_row(const QString& label, const QString& value) {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("infoRow"));
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* label_widget = new QLabel(label, row);
    label_widget->setObjectName(QStringLiteral("infoLabel"));
    label_widget->setFont(Fonts::body(10));
    label_widget->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::TEXT_SECONDARY));
    // The same fixed width in every row lines up the values in one column.
    label_widget->setFixedWidth(80);
    layout->addWidget(label_widget);

    auto* value_widget = new QLabel(value, row);
    // The value is shown literally, so characters that look like markup are not interpreted as
    // rich text.
    value_widget->setTextFormat(Qt::PlainText);
    value_widget->setObjectName(QStringLiteral("infoValue"));
    value_widget->setFont(Fonts::heading(10));
    value_widget->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::TEXT_PRIMARY));
    layout->addWidget(value_widget, 1);
    return row;
}

// ---------------------------------------------------------------------------------------------

Step1Widget::Step1Widget(QWidget* parent) : BaseStepWidget(1, parent) {
    _build_ui();
}

// Shows the same constants that ProxyService writes, so the card and the applied settings cannot
// drift apart. For a host "h" the rows read "h", "3128" and "h:3128".
void Step1Widget::_add_custom_content(QVBoxLayout* layout) {
    layout->addWidget(new InfoBanner(
        QStringLiteral("Este assistente irá configurar automaticamente o proxy de rede neste "
                       "computador.\nNenhuma ação manual é necessária — basta seguir os passos."),
        QStringLiteral("info")));

    auto* card = new Card();
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(20, 16, 20, 16);
    card_layout->setSpacing(10);
    auto* header = new QLabel(QStringLiteral("Configurações que serão aplicadas"), card);
    header->setFont(Fonts::heading(10));
    header->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::TEXT_PRIMARY));
    card_layout->addWidget(header);
    card_layout->addWidget(_make_info_row(QStringLiteral("Servidor:"), PROXY_HOST));
    card_layout->addWidget(_make_info_row(QStringLiteral("Porta:"), QString::number(PROXY_PORT)));
    card_layout->addWidget(_make_info_row(QStringLiteral("Endereço:"), PROXY_SERVER));
    layout->addWidget(card);

    layout->addWidget(new InfoBanner(
        QStringLiteral(
            "⚠️  Após configurar o proxy, o tráfego de rede será roteado pelo servidor "
            "acima.\nClique em 'Próximo' para aplicar as configurações."),
        QStringLiteral("warning")));
}

// ---------------------------------------------------------------------------------------------

Step2Widget::Step2Widget(QWidget* parent) : BaseStepWidget(2, parent) {
    _build_ui();
    _apply_result.reset();
}

// Runs from _build_ui inside the constructor, and creates the button and label that _run_apply and
// _show_apply_result use without a null check.
void Step2Widget::_add_custom_content(QVBoxLayout* layout) {
    _apply_btn = new SuccessButton(QStringLiteral("▶  Aplicar Proxy Agora"));
    _apply_btn->setObjectName(QStringLiteral("applyButton"));
    _apply_btn->setMinimumHeight(46);
    connect(_apply_btn, &QPushButton::clicked, this, &Step2Widget::_run_apply);
    layout->addWidget(_apply_btn);

    _result_label = make_result_label(nullptr);
    layout->addWidget(_result_label);

    layout->addWidget(new InfoBanner(
        QStringLiteral("📋  O proxy será configurado nas Configurações de Internet "
                       "do Windows\ne nas configurações de sistema (netsh winhttp)."),
        QStringLiteral("info")));
}

// Signals the start first, so the window locks its footer before the work is queued. The page's
// own button is disabled as well, which keeps a second click from starting a parallel write.
void Step2Widget::_run_apply() {
    emit action_started();
    _apply_btn->setEnabled(false);
    accessibility::show_text(_result_label, QStringLiteral("Aplicando configurações de proxy..."));
    _result_label->setStyleSheet(running_style());

    // The registry write and netsh run on a pool thread; the page stays painted meanwhile.
    background_task::run<bool>(
        this, [] { return ProxyService().apply_proxy(); },
        [this](bool success) { _show_apply_result(success); });
}

void Step2Widget::_show_apply_result(bool success) {
    // Stored before the signal below, since is_complete tests only whether a value is present. A
    // failed attempt therefore also counts as complete: the optional holds false, but has_value is
    // true.
    _apply_result = success;
    if (success) {
        accessibility::show_text(
            _result_label, QStringLiteral("✓  Proxy configurado com sucesso!\n") + PROXY_SERVER);
    } else {
        accessibility::show_text(
            _result_label,
            QStringLiteral("✗  Falha ao aplicar as configurações de proxy.\nVerifique se o "
                           "aplicativo possui permissões suficientes."));
    }
    _result_label->setStyleSheet(result_style(success));
    show_in_page(_result_label);
    _apply_btn->setEnabled(true);
    // A disabled button cannot take focus, so it is enabled first. Focus returns here before the
    // signal, and the window's slot may then move it on to the footer; in the reverse order this
    // line would take it back.
    _apply_btn->setFocus();
    emit apply_completed(success);
}

// ---------------------------------------------------------------------------------------------

Step3Widget::Step3Widget(QWidget* parent) : BaseStepWidget(3, parent) {
    _build_ui();
    _verify_result.reset();
}

// The result label carries the verdict and the detail label below it the server that was found.
// Both stay empty until the first run.
void Step3Widget::_add_custom_content(QVBoxLayout* layout) {
    _verify_btn = new SuccessButton(QStringLiteral("🔍  Verificar Configuração"));
    _verify_btn->setObjectName(QStringLiteral("verifyButton"));
    _verify_btn->setMinimumHeight(46);
    connect(_verify_btn, &QPushButton::clicked, this, &Step3Widget::_run_verify);
    layout->addWidget(_verify_btn);

    _result_label = make_result_label(nullptr);
    layout->addWidget(_result_label);

    _detail_label = new QLabel();
    _detail_label->setObjectName(QStringLiteral("detailLabel"));
    // It shows the server read from the user's settings.
    _detail_label->setTextFormat(Qt::PlainText);
    _detail_label->setAlignment(Qt::AlignCenter);
    _detail_label->setWordWrap(true);
    _detail_label->setFont(Fonts::caption(9));
    _detail_label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::TEXT_MUTED));
    layout->addWidget(_detail_label);
}

// Follows the same cycle as the apply step, and also clears the detail so that the server from an
// earlier check does not stand next to "Verificando...".
void Step3Widget::_run_verify() {
    emit action_started();
    _verify_btn->setEnabled(false);
    accessibility::show_text(_result_label, QStringLiteral("Verificando..."));
    _result_label->setStyleSheet(running_style());
    show_detail(_detail_label, QString());

    // Two separate reads of the settings, in this order, on a pool thread.
    background_task::run<Verification>(
        this,
        [] {
            // The service is created inside the task, so no object is shared with the GUI thread.
            // Both answers travel back together in one Verification value.
            const ProxyService service;
            Verification verification;
            verification.correct = service.is_correct_proxy_set();
            verification.current = service.get_current_proxy();
            return verification;
        },
        [this](const Verification& verification) { _show_verification(verification); });
}

void Step3Widget::_show_verification(const Verification& verification) {
    const bool correct = verification.correct;
    const QString& current = verification.current;
    // Holds a value after a negative verdict too, which lets the user finish the wizard with a
    // proxy that was not confirmed.
    _verify_result = correct;

    if (correct) {
        accessibility::show_text(_result_label,
                                 QStringLiteral("✓  Proxy configurado corretamente!"));
        show_detail(_detail_label, QStringLiteral("Proxy ativo: ") + current);
    } else {
        accessibility::show_text(
            _result_label,
            QStringLiteral("✗  Proxy não está configurado corretamente.\nVolte ao passo anterior "
                           "e tente aplicar novamente."));
        // An empty current value means off, unset or unreadable and is shown as "nenhum". With the
        // proxy off and a host "h", the line reads "Proxy atual: nenhum | Esperado: h:3128".
        // Passing both values in one arg call keeps a "%2" in the stored server from being
        // replaced.
        show_detail(_detail_label,
                    QStringLiteral("Proxy atual: %1 | Esperado: %2")
                        .arg(current.isEmpty() ? QStringLiteral("nenhum") : current, PROXY_SERVER));
    }
    _result_label->setStyleSheet(result_style(correct));
    // The detail first, so that the verdict above it shows whatever room is left.
    show_in_page(_detail_label);
    show_in_page(_result_label);
    _verify_btn->setEnabled(true);
    _verify_btn->setFocus();
    // Emitted last, once the result is stored and the button has focus, because the window reads
    // is_complete and may move the focus in response.
    emit verify_completed(correct);
}

// ---------------------------------------------------------------------------------------------

StepController::StepController(int total) : total_steps(total) {}

// Leaves the position unchanged and returns false on the last step. With three steps, calls from
// step 1 give 2, then 3, then false.
bool StepController::next_step() {
    if (!can_proceed_to_next()) {
        return false;
    }
    ++current_step;
    return true;
}

// The mirror of next_step: on step 1 it returns false, so the position never drops below 1.
bool StepController::previous_step() {
    if (!can_go_back()) {
        return false;
    }
    --current_step;
    return true;
}

}  // namespace proxy_setup
