#include "modules/checkup/startup/startup_feedback.h"

#include "common/accessibility.h"
#include "common/support_contact.h"
#include "common/theme.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPolygon>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString NO_PROBLEM_MESSAGE = QStringLiteral("Sistema verificado com sucesso!");

// The body's margins and the gaps between its lines.
constexpr int BODY_LEFT = 24;
constexpr int BODY_TOP = 18;
constexpr int BODY_RIGHT = 24;
constexpr int BODY_BOTTOM = 20;
constexpr int DETAIL_GAP = 4;
constexpr int PROGRESS_GAP = 16;
constexpr int PHASE_GAP = 12;
constexpr int PROGRESS_HEIGHT = 8;
constexpr int TEXT_WIDTH = StartupFeedbackWindow::WIDTH - BODY_LEFT - BODY_RIGHT;

int wrapped_height(const QFontMetrics& metrics, const QString& text) {
    return metrics.boundingRect(QRect(0, 0, TEXT_WIDTH, 1 << 20), Qt::TextWordWrap, text).height();
}

// `text` followed by `end` when that takes at most `room` pixels of height, else the longest
// start of `text`, cut after a word and marked with "…", that still leaves room for `end`.
QString fit_to_room(const QFontMetrics& metrics, int room, const QString& text,
                    const QString& end) {
    if (wrapped_height(metrics, text + end) <= room) {
        return text + end;
    }
    const auto cut_at = [&](int length) {
        QString start = text.left(length);
        const int blank = start.lastIndexOf(QLatin1Char(' '));
        if (blank > 0 && length < text.size() && !text.at(length).isSpace()) {
            start.truncate(blank);
        }
        return start.trimmed() + QStringLiteral("…") + end;
    };
    int fits = 0, too_long = text.size();
    while (too_long - fits > 1) {
        const int middle = (fits + too_long) / 2;
        (wrapped_height(metrics, cut_at(middle)) <= room ? fits : too_long) = middle;
    }
    return cut_at(fits);
}

QString label_style(const QString& color) {
    return QStringLiteral("color: %1; background: transparent;").arg(color);
}

QString accent_style(const QString& color) {
    return QStringLiteral(
               "background-color: %1; border-bottom-left-radius: 12px; "
               "border-bottom-right-radius: 12px;")
        .arg(color);
}

QRect primary_screen_area() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

StartupFeedbackWindow::StartupFeedbackWindow() : QWidget(nullptr) {
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setFixedSize(WIDTH, HEIGHT);
    // No title bar shows it: this names the window for screen readers and window lists.
    setWindowTitle(QStringLiteral("Tarvo-Ombral  —  Verificação Automática"));
    _build_ui();
    _round_corners();

    // No drop shadow: an opaque window cannot draw one outside itself, and inside it the
    // shadow lay under opaque content, seen nowhere, while its blur was paid on every repaint
    // (about a tenth of the time to the first frame).

    _position();
}

QRect StartupFeedbackWindow::final_geometry(const QRect& available_area) {
    return QRect(available_area.x() + available_area.width() - WIDTH - RIGHT_GAP,
                 available_area.y() + available_area.height() - HEIGHT - TASKBAR_ROOM, WIDTH,
                 HEIGHT);
}

void StartupFeedbackWindow::_build_ui() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(_build_header());
    root->addWidget(_build_body(), 1);

    accent_bar_ = new QWidget(this);
    accent_bar_->setObjectName(QStringLiteral("sfAccent"));
    accent_bar_->setFixedHeight(ACCENT_HEIGHT);
    root->addWidget(accent_bar_);

    _set_accent(Colors::PRIMARY);
}

QWidget* StartupFeedbackWindow::_build_header() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sfHeader"));
    header->setFixedHeight(HEADER_HEIGHT);
    header->setStyleSheet(QStringLiteral("QWidget#sfHeader { background-color: %1; "
                                         "border-top-left-radius: 12px; "
                                         "border-top-right-radius: 12px; }")
                              .arg(Colors::HEADER_BG));
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(20, 0, 12, 0);
    header_layout->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Tarvo-Ombral  —  Verificação Automática"), header);
    title->setObjectName(QStringLiteral("sfTitle"));
    title->setFont(Fonts::heading(10));
    title->setStyleSheet(label_style(Colors::HEADER_TEXT));
    header_layout->addWidget(title, 1);

    auto* close_button = new QPushButton(QStringLiteral("✕"), header);
    close_button->setObjectName(QStringLiteral("sfCloseButton"));
    close_button->setFixedSize(28, 28);
    close_button->setCursor(Qt::PointingHandCursor);
    close_button->setAccessibleName(QStringLiteral("Fechar"));
    close_button->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: %1; "
                       "font-size: 13px; border-radius: 14px; }"
                       "QPushButton:hover { background: %2; color: %3; }")
            .arg(Colors::HEADER_SUBTITLE, Colors::HEADER_SURFACE, Colors::DANGER));
    connect(close_button, &QPushButton::clicked, this, &StartupFeedbackWindow::_dismiss);
    header_layout->addWidget(close_button);
    return header;
}

QWidget* StartupFeedbackWindow::_build_body() {
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("sfBody"));
    body->setStyleSheet(
        QStringLiteral("QWidget#sfBody { background-color: %1; }").arg(Colors::SURFACE));
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(BODY_LEFT, BODY_TOP, BODY_RIGHT, BODY_BOTTOM);
    body_layout->setSpacing(0);

    status_label_ = new QLabel(QStringLiteral("Iniciando verificação do sistema..."), body);
    status_label_->setObjectName(QStringLiteral("sfStatus"));
    status_label_->setTextFormat(Qt::PlainText);
    status_label_->setFont(Fonts::subheading(11));
    status_label_->setWordWrap(true);
    status_label_->setStyleSheet(label_style(Colors::TEXT_PRIMARY));
    body_layout->addWidget(status_label_);
    body_layout->addSpacing(DETAIL_GAP);

    detail_label_ = new QLabel(body);
    // Module names and error messages land here: shown as they are, never taken for markup.
    detail_label_->setObjectName(QStringLiteral("sfDetail"));
    detail_label_->setTextFormat(Qt::PlainText);
    detail_label_->setFont(Fonts::caption(9));
    detail_label_->setWordWrap(true);
    detail_label_->setStyleSheet(label_style(Colors::TEXT_MUTED));
    body_layout->addWidget(detail_label_);
    body_layout->addSpacing(PROGRESS_GAP);

    progress_bar_ = new QProgressBar(body);
    progress_bar_->setObjectName(QStringLiteral("sfProgress"));
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_bar_->setTextVisible(false);
    progress_bar_->setAccessibleName(QStringLiteral("Progresso da verificação"));
    progress_bar_->setFixedHeight(PROGRESS_HEIGHT);
    body_layout->addWidget(progress_bar_);
    body_layout->addSpacing(PHASE_GAP);

    phase_label_ = new QLabel(QStringLiteral("Aguarde..."), body);
    phase_label_->setObjectName(QStringLiteral("sfPhase"));
    phase_label_->setFont(Fonts::caption(9));
    phase_label_->setWordWrap(false);
    phase_label_->setStyleSheet(label_style(Colors::PRIMARY));
    body_layout->addWidget(phase_label_);
    return body;
}

// The header's and the accent strip's rounded corners are cut out of the window itself, so the
// desktop shows there. A window shape needs no compositing (unlike a translucent window, whose
// see-through pixels turn black without a compositor), so it works on every desktop.
void StartupFeedbackWindow::_round_corners() {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, WIDTH, HEIGHT), CORNER_RADIUS, CORNER_RADIUS);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void StartupFeedbackWindow::_position() {
    move(final_geometry(primary_screen_area()).topLeft());
}

void StartupFeedbackWindow::_set_progress_color(const QString& color) {
    progress_bar_->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; border-radius: 4px; background-color: %1; }"
                       "QProgressBar::chunk { background-color: %2; border-radius: 4px; }")
            .arg(Colors::BORDER, color));
}

void StartupFeedbackWindow::_set_accent(const QString& color) {
    _set_progress_color(color);
    accent_bar_->setStyleSheet(accent_style(color));
}

void StartupFeedbackWindow::_set_state(const QString& status, const QString& detail, int progress,
                                       const QString& phase, const QString& color,
                                       const QString& detail_end) {
    status_label_->setText(status);
    accessibility::show_text(phase_label_, phase);
    // After the lines around it, whose heights set its room.
    _show_detail(detail, detail_end);
    phase_label_->setStyleSheet(label_style(color));
    // The bar repaints at once when its value changes, so it gets its new colour first.
    _set_accent(color);
    progress_bar_->setValue(progress);
}

// The window keeps its size: a detail too long for the room left to it is cut, `detail_end`
// (the support contact) stays whole, and the tooltip and screen readers give the whole text.
void StartupFeedbackWindow::_show_detail(const QString& detail, const QString& detail_end) {
    detail_label_->ensurePolished();
    const QString whole = detail + detail_end;
    const QString shown =
        fit_to_room(detail_label_->fontMetrics(), _detail_room(), detail, detail_end);
    const QString full_text = shown == whole ? QString() : whole;
    detail_label_->setToolTip(full_text);
    detail_label_->setAccessibleName(full_text);
    detail_label_->setText(shown);
}

// The height left to the detail line by the status line as it wraps now and the lines below.
int StartupFeedbackWindow::_detail_room() const {
    status_label_->ensurePolished();
    phase_label_->ensurePolished();
    return HEIGHT - HEADER_HEIGHT - ACCENT_HEIGHT - BODY_TOP - BODY_BOTTOM -
           status_label_->heightForWidth(TEXT_WIDTH) - DETAIL_GAP - PROGRESS_GAP - PROGRESS_HEIGHT -
           PHASE_GAP - phase_label_->sizeHint().height();
}

void StartupFeedbackWindow::show_checking(const QString& module_name, int progress) {
    _set_state(QStringLiteral("Verificando sistema..."),
               QStringLiteral("Analisando: %1").arg(module_name), progress,
               QStringLiteral("🔍  Fase 1 de 2 — Verificação"), Colors::PRIMARY);
}

void StartupFeedbackWindow::show_fixing(const QString& module_name, int progress) {
    _set_state(QStringLiteral("Corrigindo problemas encontrados..."),
               QStringLiteral("Aplicando correção: %1").arg(module_name), progress,
               QStringLiteral("🔧  Fase 2 de 2 — Correção"), Colors::WARNING);
}

void StartupFeedbackWindow::show_success(const QString& message) {
    // After repairs the worker reports how many problems it corrected; saying that nothing was
    // found would be wrong then, so any other message replaces the detail line.
    const bool nothing_found = message.isEmpty() || message == NO_PROBLEM_MESSAGE;
    _set_state(
        NO_PROBLEM_MESSAGE,
        nothing_found ? QStringLiteral("Nenhum problema encontrado. Tudo em ordem.") : message, 100,
        QStringLiteral("✓  Concluído"), Colors::SUCCESS);
    _close_after(SUCCESS_CLOSE_MS);
}

void StartupFeedbackWindow::show_partial_success(int fixed, int total) {
    _set_state(
        QStringLiteral("%1 de %2 problema(s) corrigido(s) automaticamente.").arg(fixed).arg(total),
        QStringLiteral("Os demais requerem atenção manual. Abra o Tarvo-Ombral para detalhes."),
        100, QStringLiteral("\u26A0  Concluído com avisos"), Colors::WARNING);
    _close_after(PARTIAL_CLOSE_MS);
}

void StartupFeedbackWindow::show_error(const QString& message) {
    _set_state(
        QStringLiteral("Erro durante a verificação automática."),
        message.isEmpty() ? QStringLiteral("Verifique os logs para mais detalhes.") : message, 100,
        QStringLiteral("✗  Falha"), Colors::DANGER, with_support_contact(QString()));
    _close_after(ERROR_CLOSE_MS);
}

void StartupFeedbackWindow::_close_after(int delay_ms) {
    // Each outcome gets its own timer; an earlier one keeps running.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("sfCloseTimer"));
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the window must stay for the whole delay.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(delay_ms);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        _dismiss();
    });
    timer->start();
}

void StartupFeedbackWindow::_dismiss() {
    close();
    emit closed();
}

void StartupFeedbackWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QRect end = final_geometry(primary_screen_area());
    const QRect start = end.translated(0, SLIDE_DISTANCE);
    if (slide_animation_) {
        slide_animation_->stop();
        slide_animation_->deleteLater();
    }
    slide_animation_ = new QPropertyAnimation(this, "geometry", this);
    slide_animation_->setDuration(SLIDE_DURATION_MS);
    slide_animation_->setStartValue(start);
    slide_animation_->setEndValue(end);
    slide_animation_->start();
}
