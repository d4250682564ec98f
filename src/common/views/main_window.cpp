/*
 * Builds the hub window and runs the jobs behind its three cards. A checkup runs on a worker
 * thread: _run_checkup locks two buttons and starts it, and the worker's finished signal brings
 * the report to _on_checkup_finished, which unlocks them, updates the status line and opens a
 * result dialog. Solutions and the installer are instead called directly on the GUI thread, and
 * what they throw ends in the log and an error dialog. The constructor's order matters: the
 * minimum size is measured from the finished cards and menu bar.
 */
#include "common/views/main_window.h"
#include "common/feature_module.h"

#include "common/accessibility.h"
#include "common/content_scroll_area.h"
#include "common/services/logger.h"
#include "common/services/solutions_service.h"
#include "common/theme.h"
#include "common/views/dialogs.h"
#include "common/views/solutions_dialog.h"
#include "config.h"
#include "modules/app_installer/main.h"
#include "modules/checkup/threads/checkup_thread.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// A style sheet without a selector, like the ones on the containers below, also reaches the
// widgets inside, so each label states its own transparent background and missing border.
QString label_style(const QString& color) {
    return QStringLiteral("color: %1; background: transparent; border: none;").arg(color);
}

// A state other than the three tested here, "idle" included, gets the muted colour; a misspelt
// state therefore shows as idle and raises no error.
QString dot_color(const QString& state) {
    if (state == QStringLiteral("running")) {
        return Colors::WARNING;
    }
    if (state == QStringLiteral("ok")) {
        return Colors::SUCCESS;
    }
    if (state == QStringLiteral("error")) {
        return Colors::DANGER;
    }
    return Colors::TEXT_MUTED;
}

// The module is a temporary that lives until execute() returns, so nothing may keep a pointer to
// it afterwards.
void open_app_installer(QWidget* parent) {
    app_installer::AppInstallerModule().execute(parent);
}

}  // namespace

ActionCard::ActionCard(const QString& icon, const QString& title, const QString& description,
                       const QString& button_text, const QString& button_style, QWidget* parent)
    : Card(parent) {
    // Expanding both ways lets the cards fill the row and share one height, which the stretch
    // above the button relies on.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 26, 28, 26);
    layout->setSpacing(10);

    auto* icon_label = new QLabel(icon, this);
    icon_label->setFont(Fonts::title(20));
    icon_label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    accessibility::mark_decorative(icon_label);
    layout->addWidget(icon_label);

    auto* title_label = new QLabel(title, this);
    title_label->setFont(Fonts::heading(14));
    title_label->setStyleSheet(label_style(Colors::TEXT_PRIMARY));
    layout->addWidget(title_label);

    auto* description_label = new BodyLabel(description, this);
    description_label->setStyleSheet(label_style(Colors::TEXT_SECONDARY));
    layout->addWidget(description_label);

    // Takes up the spare height above the button, so that buttons of neighbouring cards line up
    // even when their descriptions wrap to different numbers of lines.
    layout->addStretch();

    // Only the exact text "success" selects the other button class; every other value falls back
    // to the primary one.
    if (button_style == QStringLiteral("success")) {
        button = new SuccessButton(button_text, this);
    } else {
        button = new PrimaryButton(button_text, this);
    }
    button->setMinimumHeight(42);
    // The button's own text is short, so a screen reader that lands on it also gets the card's
    // description.
    button->setAccessibleDescription(description);
    layout->addWidget(button);
}

// The factory makes a new worker on every call, and _run_checkup calls it once per checkup and
// takes ownership of the result.
MainWindow::MainWindow(QWidget* parent)
    : MainWindow(
          solutions_service(), [] { return new CheckupThread(true); }, open_app_installer, parent) {
}

MainWindow::MainWindow(SolutionsService& solutions, CheckupThreadFactory make_checkup_thread,
                       InstallerLauncher open_installer, QWidget* parent)
    : QMainWindow(parent),
      logger_(get_logger(QStringLiteral("MainWindow"))),
      solutions_(solutions),
      make_checkup_thread_(std::move(make_checkup_thread)),
      open_installer_(std::move(open_installer)) {
    // A queued connection keeps a copy of the report in an event, so the type is registered with
    // Qt before a worker can be connected.
    qRegisterMetaType<CheckupReport>("CheckupReport");
    _build_ui();
    _build_menu();
    _fit_minimum_size();
    logger_.info(QStringLiteral("Aplicação iniciada — versão %1").arg(config::APP_VERSION));
}

MainWindow::~MainWindow() {
    _release_checkup_thread();
}

// Does nothing before the first checkup. Otherwise it blocks the calling thread until the worker
// is done, and leaves checkup_thread_ null.
void MainWindow::_release_checkup_thread() {
    if (!checkup_thread_) {
        return;
    }
    // Its report has no window left to go to; the wait lets the run end in order.
    disconnect(checkup_thread_.get(), nullptr, this, nullptr);
    // The wait comes before the reset, so that the worker object outlives its own run().
    checkup_thread_->wait();
    checkup_thread_.reset();
}

void MainWindow::_build_ui() {
    setWindowTitle(QStringLiteral("%1 v%2").arg(config::APP_NAME, config::APP_VERSION));
    setGeometry(100, 100, 880, 580);
    // A provisional floor: _fit_minimum_size raises it when the cards need more, and never goes
    // below these two values.
    setMinimumSize(720, 500);

    auto* central = new QWidget(this);
    central->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::BACKGROUND));
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(_build_header(central));
    // Scrolls only where the screen leaves the window less room than the cards need.
    root->addWidget(new ContentScrollArea(_build_cards(central), central), 1);
    root->addWidget(_build_footer());
    setCentralWidget(central);
    // The button exists only once _build_cards has run, so the starting focus is set last.
    checkup_card_->button->setFocus();
}

QWidget* MainWindow::_build_header(QWidget* central) {
    auto* header_wrapper = new QWidget(central);
    header_wrapper->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::BACKGROUND));
    auto* header_layout = new QVBoxLayout(header_wrapper);
    header_layout->setContentsMargins(20, 14, 20, 0);
    header_layout->setSpacing(0);
    header_layout->addWidget(
        new HeaderBar(config::APP_NAME, QStringLiteral("Quelvane"), header_wrapper));
    return header_wrapper;
}

QWidget* MainWindow::_build_cards(QWidget* central) {
    auto* content = new QWidget(central);
    content->setStyleSheet(QStringLiteral("background-color: %1;").arg(Colors::BACKGROUND));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(32, 28, 32, 28);
    content_layout->setSpacing(20);

    auto* question = new QLabel(QStringLiteral("O que você quer fazer hoje?"), content);
    question->setFont(Fonts::heading(15));
    question->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::TEXT_PRIMARY));
    content_layout->addWidget(question);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(20);
    checkup_card_ = new ActionCard(
        QStringLiteral("🔍"), QStringLiteral("Rodar Checkup"),
        QStringLiteral("Verifica o estado atual do sistema e corrige problemas automaticamente, "
                       "como papel de parede incorreto."),
        QStringLiteral("Iniciar Checkup"), QStringLiteral("primary"), content);
    solutions_card_ = new ActionCard(
        QStringLiteral("🔧"), QStringLiteral("Executar Solução"),
        QStringLiteral("Selecione um wizard de diagnóstico guiado para resolver problemas de "
                       "rede, impressora e outros."),
        QStringLiteral("Ver Soluções"), QStringLiteral("success"), content);
    installer_card_ = new ActionCard(
        QStringLiteral("📦"), QStringLiteral("Instalar Aplicativos"),
        QStringLiteral("Instale os principais programas do ambiente de trabalho com um único "
                       "clique, sem precisar acessar sites externos."),
        QStringLiteral("Ver Aplicativos"), QStringLiteral("primary"), content);
    // Equal stretch shares the width evenly as far as the cards' minimum widths allow. At a
    // content width of 880, 64 go to the side margins and 40 to the two gaps, which leaves 776, or
    // about 258 for each card.
    for (ActionCard* card : {checkup_card_, solutions_card_, installer_card_}) {
        cards->addWidget(card, 1);
    }
    connect(checkup_card_->button, &QPushButton::clicked, this, &MainWindow::_run_checkup);
    connect(solutions_card_->button, &QPushButton::clicked, this, &MainWindow::_show_solutions);
    connect(installer_card_->button, &QPushButton::clicked, this, &MainWindow::_open_app_installer);
    content_layout->addLayout(cards);
    content_layout->addStretch();
    return content;
}

QWidget* MainWindow::_build_footer() {
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("mainFooter"));
    footer->setFixedHeight(40);
    // The id selector keeps the top border on the footer itself; without it the widgets inside
    // would be given one too.
    footer->setStyleSheet(
        QStringLiteral("QWidget#mainFooter { background-color: %1; border-top: 1px solid %2; }")
            .arg(Colors::SURFACE, Colors::BORDER));

    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);

    status_dot_ = new QLabel(QStringLiteral("●"), footer);
    status_dot_->setStyleSheet(label_style(Colors::SUCCESS));
    // Its colour says what the status text beside it says.
    accessibility::mark_decorative(status_dot_);
    layout->addWidget(status_dot_);

    status_label_ = new QLabel(QStringLiteral("Pronto"), footer);
    status_label_->setFont(Fonts::caption(9));
    status_label_->setStyleSheet(label_style(Colors::TEXT_SECONDARY));
    layout->addWidget(status_label_);

    layout->addStretch();

    auto* version = new QLabel(QStringLiteral("v%1").arg(config::APP_VERSION), footer);
    version->setFont(Fonts::caption(9));
    version->setStyleSheet(label_style(Colors::TEXT_MUTED));
    layout->addWidget(version);
    return footer;
}

// Never smaller than the cards need, so no title, description or button text is cut: the
// narrowest width the cards allow, and the height their wrapped descriptions take there.
void MainWindow::_fit_minimum_size() {
    // Measures the widget inside the scroll area, because a scroll area may be narrower than its
    // content. The lookup is not checked for null, so _build_ui must have run before.
    const QWidget* cards = centralWidget()->findChild<ContentScrollArea*>()->widget();
    const int min_width =
        std::max({720, minimumSizeHint().width(), cards->minimumSizeHint().width()});
    // Height depends on width here, so the width is settled first. If the cards need 760 and the
    // window hint is 700, the width is 760; with a menu bar of 22 and 510 for the central widget
    // at that width, the height is 532. The floor of 500 also covers heightForWidth() returning
    // -1.
    const int height = menuBar()->sizeHint().height() + centralWidget()->heightForWidth(min_width);
    setMinimumSize(min_width, std::max(500, height));
}

void MainWindow::_build_menu() {
    QMenu* settings = menuBar()->addMenu(QStringLiteral("Configurações"));
    about_action_ = settings->addAction(QStringLiteral("Sobre"));
    // The shortcut works from the whole window, also while the menu is closed.
    about_action_->setShortcut(QKeySequence(Qt::Key_F1));
    connect(about_action_, &QAction::triggered, this, &MainWindow::_show_about);
}

// The text and the dot's colour change in one call, so they cannot drift apart. The state itself
// is not stored; it only chooses the colour.
void MainWindow::_set_status(const QString& text, const QString& state) {
    status_label_->setText(text);
    status_dot_->setStyleSheet(label_style(dot_color(state)));
}

// Starts the worker and returns while it runs. The checkup and solutions buttons stay disabled
// until the report arrives, so neither job can be started from them meanwhile; the installer card
// stays usable.
void MainWindow::_run_checkup() {
    logger_.info(QStringLiteral("Iniciando checkup do sistema..."));
    // Disabling the focused button moves the focus on; it comes back with the report.
    QWidget* focused = focusWidget();
    // Has to be worked out before the buttons are disabled. The installer button is left out
    // because it stays enabled and keeps its focus.
    const bool on_disabled_button =
        focused == checkup_card_->button || focused == solutions_card_->button;
    checkup_card_->button->setEnabled(false);
    solutions_card_->button->setEnabled(false);
    focus_before_checkup_ = on_disabled_button ? focused : nullptr;
    // Read again after the disabling, to record where Qt moved the focus. If it went from the
    // checkup button to the installer button and is still there when the report arrives, the user
    // has not moved it, and it may go back.
    focus_during_checkup_ = focusWidget();
    _set_status(QStringLiteral("Executando checkup..."), QStringLiteral("running"));

    // The previous worker has delivered its report, but its run() may still be returning.
    _release_checkup_thread();
    checkup_thread_.reset(make_checkup_thread_());
    // Connected before start(), so that even a very short run cannot finish unheard. The queued
    // type makes the slot run from the window's own event loop, on the thread where widgets may be
    // touched and dialogs opened.
    connect(checkup_thread_.get(), &CheckupThread::finished, this,
            &MainWindow::_on_checkup_finished, Qt::QueuedConnection);
    checkup_thread_->start();
}

void MainWindow::_on_checkup_finished(const CheckupReport& report) {
    // The buttons are enabled first, because a disabled button cannot take back the focus that
    // _restore_focus_after_checkup may give it.
    checkup_card_->button->setEnabled(true);
    solutions_card_->button->setEnabled(true);
    _restore_focus_after_checkup();

    // When an error is set, the count and the lists in the report are not looked at, and no
    // summary is logged.
    if (report.error) {
        logger_.error(QStringLiteral("Erro durante checkup: %1").arg(*report.error));
        _set_status(QStringLiteral("Erro no checkup"), QStringLiteral("error"));
        ResultDialogs::show_error(this, *report.error);
        return;
    }

    const int issues = report.issues_found;
    const QString summary = QStringLiteral("Checkup concluído — %1 problema(s)").arg(issues);
    logger_.info(summary);
    // Only issues_found decides the outcome. With 2 issues the line reads "Checkup concluído — 2
    // problema(s)" in the danger colour even if repairs were applied; the repairs are passed on to
    // the dialog. The status is set before the dialog opens, so the window behind it is already up
    // to date.
    if (issues == 0) {
        _set_status(QStringLiteral("Sistema OK"), QStringLiteral("ok"));
        ResultDialogs::show_success(this);
    } else {
        _set_status(summary, QStringLiteral("error"));
        ResultDialogs::show_issues(this, report.checks, report.fixes_applied);
    }
}

// Unless the user has moved the focus meanwhile, it goes back to the button that had it when
// the checkup began (before the result dialog opens, so that the dialog returns it there).
void MainWindow::_restore_focus_after_checkup() {
    // focus_before_checkup_ is null when the focus was on neither disabled button, or when that
    // button has since been destroyed, as a QPointer clears itself. Then the focus stays where it
    // is.
    if (focus_before_checkup_ && focusWidget() == focus_during_checkup_) {
        focus_before_checkup_->setFocus(Qt::OtherFocusReason);
    }
    focus_before_checkup_ = nullptr;
    focus_during_checkup_ = nullptr;
}

// Lists, picks and runs a solution in one go on the GUI thread. The try block spans all the steps,
// since an exception must not leave a slot and enter Qt's event loop.
void MainWindow::_show_solutions() {
    try {
        logger_.info(QStringLiteral("Abrindo menu de soluções..."));
        const QList<SolutionEntry> solutions = solutions_.get_available_solutions();
        if (solutions.isEmpty()) {
            ResultDialogs::show_info(
                this, QStringLiteral("Nenhuma solução disponível"),
                QStringLiteral("Nenhuma solução de troubleshooting está disponível no momento."));
            return;
        }

        const QString id = _pick_solution(solutions);
        // On a cancelled picker the status line has already been reset by _pick_solution.
        if (id.isEmpty()) {
            return;
        }
        logger_.info(QStringLiteral("Executando solução: %1").arg(id));
        _set_status(QStringLiteral("Executando solução..."), QStringLiteral("running"));
        // Lets the new status be painted before execute_solution takes over the thread; otherwise
        // it might not show until the run is over.
        QCoreApplication::processEvents();
        _report_solution(id, solutions_.execute_solution(id));
    } catch (...) {
        // Asked for inside the handler, because the current exception exists only there.
        const QString text = current_exception_text();
        logger_.error(QStringLiteral("Erro ao abrir menu de soluções: %1").arg(text));
        ResultDialogs::show_error(this, text);
    }
}

QString MainWindow::_pick_solution(const QList<SolutionEntry>& solutions) {
    // Gone before the solution runs, so that screen readers do not find an empty picker beside
    // the wizard or the result dialog.
    SolutionsDialog dialog(solutions, this);
    if (dialog.exec() != QDialog::Accepted) {
        // Cancelling also replaces what an earlier run left in the status line, such as "Sistema
        // OK".
        _set_status(QStringLiteral("Pronto"), QStringLiteral("idle"));
        return {};
    }
    return dialog.get_selected_solution();
}

// The status line changes for every solution, but the box depends on the id. Success opens one
// only for wallpaper_fix; failure opens one for each id except network_troubleshoot, which leaves
// just the status text.
void MainWindow::_report_solution(const QString& id, bool succeeded) {
    if (succeeded) {
        _set_status(QStringLiteral("Solução executada com sucesso"), QStringLiteral("ok"));
        if (id == QStringLiteral("wallpaper_fix")) {
            ResultDialogs::show_info(
                this, QStringLiteral("Papel de Parede Atualizado"),
                QStringLiteral("O papel de parede foi gerado e configurado com sucesso!\nAs "
                               "informações do sistema estão visíveis na tela."),
                QStringLiteral("🖼️"));
        }
        return;
    }
    _set_status(QStringLiteral("Erro ao executar solução"), QStringLiteral("error"));
    // The error dialog itself sends the user to the logs, below the message.
    if (id == QStringLiteral("wallpaper_fix")) {
        ResultDialogs::show_error(
            this, QStringLiteral("Não foi possível gerar ou configurar o papel de parede."));
    } else if (id != QStringLiteral("network_troubleshoot")) {
        ResultDialogs::show_error(this, QStringLiteral("Não foi possível executar a solução."));
    }
}

void MainWindow::_open_app_installer() {
    logger_.info(QStringLiteral("Abrindo instalador de aplicativos..."));
    try {
        // An empty launcher throws std::bad_function_call here, which the handler below reports
        // like other failures.
        open_installer_(this);
    } catch (...) {
        const QString text = current_exception_text();
        logger_.error(QStringLiteral("Erro ao abrir instalador: %1").arg(text));
        ResultDialogs::show_error(this, text);
    }
}

void MainWindow::_show_about() {
    AboutDialog dialog(config::APP_NAME, config::APP_VERSION, this);
    dialog.exec();
}

// Closing is accepted even while a checkup runs; the wait for the worker happens in the
// destructor.
void MainWindow::closeEvent(QCloseEvent* event) {
    logger_.info(QStringLiteral("Encerrando aplicação..."));
    event->accept();
}
