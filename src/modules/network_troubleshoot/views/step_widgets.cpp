/*
 * Builds the wizard's three pages on a shared frame and runs the connectivity test on the last
 * one. Each page's constructor calls _build_ui(), which lays out title, illustration and
 * instruction and then lets the page add its own content. On the third page a click starts
 * _run_test(), which pings in the background and passes the answer to _show_test_result(); that
 * stores it, shows it and emits test_completed. The page and its running test share an atomic flag
 * that the destructor sets.
 */
#include "modules/network_troubleshoot/views/step_widgets.h"

#include "common/accessibility.h"
#include "common/background_task.h"
#include "common/support_contact.h"
#include "common/theme.h"
#include "common/views/wizard_frame.h"
#include "common/widgets.h"
#include "modules/network_troubleshoot/config.h"
#include "modules/network_troubleshoot/services/network_checker.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace network_troubleshoot {

BaseStepWidget::BaseStepWidget(int step_number, QWidget* parent)
    : QWidget(parent), _step_number(step_number) {}

// By default a page puts no condition on finishing; Step3Widget overrides this.
bool BaseStepWidget::is_complete() const {
    return true;
}

void BaseStepWidget::_build_ui() {
    QVBoxLayout* layout = make_step_page_body(this);
    QWidget* content = layout->parentWidget();
    // A step without a configured title falls back to its number, so step 4 would read "Etapa 4".
    layout->addWidget(make_step_title(
        config::STEP_TITLES().value(_step_number, QStringLiteral("Etapa %1").arg(_step_number)),
        content));

    _image_label = new QLabel(content);
    _image_label->setAlignment(Qt::AlignCenter);
    _image_label->setMinimumHeight(180);
    _image_label->setMaximumHeight(220);
    _image_label->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; border: 1.5px dashed "
                       "%2; border-radius: 8px; color: %3; font-size: "
                       "12pt; }")
            .arg(Colors::BORDER, Colors::BORDER_HOVER, Colors::TEXT_MUTED));
    // The picture has to be loaded first, because _describe_image() decides by whether the label
    // holds one.
    _load_image();
    _describe_image();
    layout->addWidget(_image_label);

    // A step missing from the map gives an empty string, and then no label is added, so no blank
    // gap is left in the page.
    const QString instruction = config::STEP_INSTRUCTIONS().value(_step_number);
    if (!instruction.isEmpty()) {
        layout->addWidget(new BodyLabel(instruction, content));
    }

    _add_custom_content(layout);
    // The stretch comes last and takes the spare height, which keeps the content together at the
    // top.
    layout->addStretch(1);
}

void BaseStepWidget::_load_image() {
    const QString path = config::STEP_IMAGES().value(_step_number);
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        const QPixmap picture(path);
        if (!picture.isNull()) {
            // The drawing is made at twice the size shown: on a scaled display it is scaled
            // to the screen's own pixels, so it stays sharp up to 200 %. Not shown yet, the label
            // reports the highest ratio of all screens: the picture stays sharp on whichever
            // screen the window is moved to.
            const qreal ratio = _image_label->devicePixelRatioF();
            // At a ratio of 1.5 the picture is fitted into 690 × 300 device pixels, keeping its
            // proportions, so it may fill only one of the two dimensions.
            QPixmap shown = picture.scaled(QSize(460, 200) * ratio, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation);
            // Without the ratio the label would count device pixels as layout pixels and show the
            // picture 1.5 times too large in that example. With it, the picture takes at most 460
            // × 200.
            shown.setDevicePixelRatio(ratio);
            _image_label->setPixmap(shown);
        }
        return;
    }
    _image_label->setText(QStringLiteral("[Imagem — Etapa %1]").arg(_step_number));
}

// What each illustration shows, for a screen reader; the stand-in text of a missing picture
// says nothing worth reading.
void BaseStepWidget::_describe_image() {
    static const QMap<int, QString> descriptions{
        {1, QStringLiteral("Ilustração: o computador ligado ao roteador por um cabo de rede")},
        {2, QStringLiteral("Ilustração: o modem desligado da tomada; aguarde 30 segundos e mais "
                           "2 minutos depois de religá-lo")},
        {3, QStringLiteral("Ilustração: o computador testando a conexão com a internet")},
    };
    // ReturnByValue yields a null pixmap when none was set, so this asks whether _load_image()
    // found a usable picture.
    if (!_image_label->pixmap(Qt::ReturnByValue).isNull()) {
        _image_label->setAccessibleName(descriptions.value(_step_number));
    } else {
        accessibility::mark_decorative(_image_label);
    }
}

// Empty rather than pure virtual, so a page with nothing to add needs no override.
void BaseStepWidget::_add_custom_content(QVBoxLayout*) {}

QCheckBox* BaseStepWidget::_make_checkbox(const QString& text) const {
    // Created without a parent; it gets one, and with it an owner, when it is added to a layout
    // installed on a widget.
    auto* box = new QCheckBox(text);
    box->setFont(Fonts::body(10));
    return box;
}

// Builds one checkbox per item, under a heading if the label is not empty. The card has no parent
// when returned, so the caller must add it to a layout or otherwise take ownership.
Card* BaseStepWidget::_make_checklist_card(const QString& label, const QStringList& items) const {
    auto* card = new Card();
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    if (!label.isEmpty()) {
        auto* heading = new QLabel(label, card);
        heading->setFont(Fonts::heading(10));
        heading->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(Colors::TEXT_PRIMARY));
        layout->addWidget(heading);
    }
    for (const QString& item : items) {
        layout->addWidget(_make_checkbox(item));
    }
    return card;
}

Step1Widget::Step1Widget(QWidget* parent) : BaseStepWidget(1, parent) {
    _build_ui();
}

void Step1Widget::_add_custom_content(QVBoxLayout* layout) {
    // No pointer to these boxes is kept: the ticks guide the user and have no effect on moving
    // forward.
    layout->addWidget(_make_checklist_card(QStringLiteral("Confirme os itens abaixo:"),
                                           {QStringLiteral("Cabo conectado ao computador e ao "
                                                           "roteador"),
                                            QStringLiteral("Cabo sem danos visíveis"),
                                            QStringLiteral("Roteador/modem ligado e com luzes "
                                                           "acesas")}));
}

Step2Widget::Step2Widget(QWidget* parent) : BaseStepWidget(2, parent) {
    _build_ui();
}

void Step2Widget::_add_custom_content(QVBoxLayout* layout) {
    layout->addWidget(new InfoBanner(QStringLiteral("1. Desligue o modem/roteador da tomada\n"
                                                    "2. Aguarde 30 segundos\n"
                                                    "3. Ligue novamente o equipamento\n"
                                                    "4. Aguarde aproximadamente 2 minutos para "
                                                    "inicialização completa"),
                                     QStringLiteral("info")));
    // The text quotes the label of the footer's next button, so the two have to change together.
    layout->addWidget(
        new InfoBanner(QStringLiteral("⏱️  Após realizar os passos acima, clique em "
                                      "'Próximo' para testar a conectividade."),
                       QStringLiteral("warning")));
}

Step3Widget::Step3Widget(QWidget* parent) : BaseStepWidget(3, parent) {
    _build_ui();
    _test_result.reset();
}

// Runs from _build_ui() in the constructor body, after the members' nullptr initialisers, so the
// two pointers set here stay set and are ready before any click.
void Step3Widget::_add_custom_content(QVBoxLayout* layout) {
    _test_btn = new SuccessButton(QStringLiteral("▶  Testar Conexão"));
    _test_btn->setMinimumHeight(46);
    connect(_test_btn, &QPushButton::clicked, this, &Step3Widget::_run_test);
    layout->addWidget(_test_btn);

    _result_label = new QLabel();
    _result_label->setObjectName(QStringLiteral("resultLabel"));
    // Plain text keeps Qt from guessing the format, so the outcome and any contact details in it
    // are never read as markup.
    _result_label->setTextFormat(Qt::PlainText);
    _result_label->setAlignment(Qt::AlignCenter);
    _result_label->setWordWrap(true);
    _result_label->setMinimumHeight(60);
    _result_label->setFont(Fonts::body(10));
    _result_label->setStyleSheet(QStringLiteral("background: transparent;"));
    layout->addWidget(_result_label);
}

// Only raises the flag and does not wait for the test. The running task holds its own shared_ptr,
// so the flag outlives the page.
Step3Widget::~Step3Widget() {
    *_page_gone = true;
}

// Any outcome counts, a failed one included: the user must have run the test, not passed it,
// before finishing.
bool Step3Widget::is_complete() const {
    return _test_result.has_value();
}

// false covers both a failed test and none at all; is_complete() tells them apart.
bool Step3Widget::get_test_result() const {
    return _test_result.value_or(false);
}

void Step3Widget::_run_test() {
    // Sent before the work starts, so that the window can lock its footer. The page disables its
    // own button, which keeps a second test from starting while one is running.
    emit action_started();
    _test_btn->setEnabled(false);
    accessibility::show_text(_result_label, QStringLiteral("Testando conectividade..."));
    _result_label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::PRIMARY));

    // The pings run on a pool thread; the page stays painted meanwhile.
    background_task::run<bool>(
        this,
        [page_gone = _page_gone] {
            // This part runs off the GUI thread and the page may be destroyed meanwhile, so it
            // captures the flag and not this, and touches no widget.
            NetworkChecker::Settings settings;
            settings.stop = page_gone;
            return NetworkChecker(std::move(settings)).check_internet_connectivity();
        },
        [this](bool online) { _show_test_result(online); });
}

void Step3Widget::_show_test_result(bool online) {
    // Stored before the signal at the end, because the window's slot calls is_complete() to decide
    // whether finishing is allowed.
    _test_result = online;

    accessibility::show_text(
        _result_label, online
                           ? QStringLiteral("✓  Conexão restabelecida! O problema foi resolvido.")
                           : with_support_contact(QStringLiteral(
                                 "✗  A conexão ainda não foi restabelecida.\nÉ necessário "
                                 "abrir um chamado para o suporte.")));
    const QString color = online ? Colors::SUCCESS : Colors::DANGER;
    const QString surface = online ? Colors::SUCCESS_SURFACE : Colors::DANGER_SURFACE;
    const QString border = online ? Colors::SUCCESS_BORDER : Colors::DANGER_BORDER;
    _result_label->setStyleSheet(QStringLiteral("color: %1; background-color: %2; border: 1.5px "
                                                "solid %3; border-radius: 6px; padding: 12px; "
                                                "font-weight: bold;")
                                     .arg(color, surface, border));
    // Comes after the text and the style, since both can change the label's height.
    show_in_page(_result_label);

    // Has to precede setFocus(): a disabled widget cannot take the keyboard focus.
    _test_btn->setEnabled(true);
    // Disabling it sent the keyboard focus elsewhere; give it back for a second test.
    _test_btn->setFocus();
    // Emitted last because the window may answer by moving the focus to its footer; a later
    // setFocus() here would take it back.
    emit test_completed(online);
}

}  // namespace network_troubleshoot
