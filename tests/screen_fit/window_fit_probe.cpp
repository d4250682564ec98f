// Builds every window and dialog of one program as it starts them (high-DPI scaling, style,
// fonts, window fit), shows each in turn and names every text that does not fit the room its
// label or button is given, and every window that is not wholly inside the screen's available
// area. Prints one line per fault; the exit status is 1 when there is any.
//   window_fit_probe app|startup|start-failure [<folder>]
//   window_fit_probe app-moved|startup-moved [<folder>]
//   window_fit_probe wallpaper <file>
// The "-moved" modes check each window once more after moving it to the second screen, and
// once more back on the first: run on two screens of different scales (QT_SCREEN_SCALE_FACTORS).
// With a folder, a picture of each window as checked is saved there, to be looked at.
// The boxes built from Qt's own message and progress boxes are brought up as the user brings
// them up (the wizards' "Cancelar", a download that fails, an installer that is refused, a start
// that fails), checked, and closed with Escape.
// Run on a display whose DPI sets the scaling (tests/screen_fit/screen_fit_test.cpp). The
// wallpaper mode repairs the information wallpaper as the main program does (in its scaled
// process) and copies the picture it made to <file>.

#include "common/screen_fit.h"
#include "common/services/logger.h"
#include "common/services/solutions_service.h"
#include "common/start_failure.h"
#include "common/theme.h"
#include "common/translations.h"
#include "common/views/dialogs.h"
#include "common/views/main_window.h"
#include "common/views/solutions_dialog.h"
#include "config.h"
#include "modules/app_installer/views/app_card.h"
#include "modules/app_installer/views/app_grid.h"
#include "modules/app_installer/views/apps_dialog.h"
#include "modules/app_installer/views/download_progress_dialog.h"
#include "modules/checkup/startup/startup_feedback.h"
#include "modules/network_troubleshoot/views/wizard_window.h"
#include "modules/proxy_setup/views/wizard_window.h"
#include "modules/wallpaper/config.h"
#include "modules/wallpaper/main.h"
#include "support/check_results.h"
#include "support/ui_driving.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

QStringList faults;
QString picture_folder;
// Where the "-moved" modes move each window, once it is shown where it opens.
QScreen* other_screen = nullptr;

QString describe(const QWidget* widget, const QString& text) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) {
        name += QLatin1Char('#') + widget->objectName();
    }
    return QStringLiteral("%1 \"%2\"").arg(name, text.simplified());
}

void fault(const QString& window, const QString& what) {
    faults << QStringLiteral("%1: %2").arg(window, what);
}

bool is_rich(const QLabel* label) {
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The room a label's text needs on one line per paragraph, as the label lays it out.
QSize unwrapped_text_size(const QLabel* label) {
    const QString text = label->text();
    if (is_rich(label)) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        return document.size().toSize();
    }
    return label->fontMetrics().size(0, text);
}

// The width a wrapping label's text takes when wrapped at `width`: more than `width` where a
// word is longer than a line.
int wrapped_text_width(const QLabel* label, int width) {
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    if (is_rich(label)) {
        document.setHtml(label->text());
    } else {
        document.setPlainText(label->text());
    }
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);  // as the label wraps: never inside a word
    document.setDefaultTextOption(option);
    document.setTextWidth(width);
    return static_cast<int>(document.idealWidth());
}

// The largest size of the style's own icon that a message box shows.
QSize largest_message_box_icon(const QMessageBox* box) {
    const std::pair<QMessageBox::Icon, QStyle::StandardPixmap> icons[] = {
        {QMessageBox::Information, QStyle::SP_MessageBoxInformation},
        {QMessageBox::Warning, QStyle::SP_MessageBoxWarning},
        {QMessageBox::Critical, QStyle::SP_MessageBoxCritical},
        {QMessageBox::Question, QStyle::SP_MessageBoxQuestion}};
    QSize largest;
    for (const auto& [icon, standard] : icons) {
        if (box->icon() == icon) {
            for (const QSize& size :
                 box->style()->standardIcon(standard, nullptr, box).availableSizes()) {
                largest = largest.expandedTo(size);
            }
        }
    }
    return largest;
}

// A picture is drawn from at least as many pixels as the screen shows it with, where its art
// has them: a message box's icon is the style's, which on Windows is the system's stock icon in
// every size, while Qt's own style carries it in one size only.
void check_picture(const QString& window, const QLabel* label) {
    const QPixmap picture = label->pixmap(Qt::ReturnByValue);
    const qreal screen_ratio = label->devicePixelRatioF();
    const auto* box = qobject_cast<const QMessageBox*>(label->window());
    if (box && label->objectName() == QStringLiteral("qt_msgboxex_icon_label") &&
        largest_message_box_icon(box).width() <= picture.width()) {
        return;
    }
    if (!picture.isNull() && picture.devicePixelRatio() < screen_ratio) {
        fault(window, QStringLiteral("%1 shows a picture made for %2 on a screen of %3")
                          .arg(describe(label, QStringLiteral("picture")))
                          .arg(picture.devicePixelRatio())
                          .arg(screen_ratio));
    }
}

void check_label(const QString& window, const QLabel* label) {
    check_picture(window, label);
    if (label->text().isEmpty()) {
        return;
    }
    const QRect room = label->contentsRect().marginsRemoved(
        QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
    if (label->wordWrap()) {
        // The text may take as many lines as it needs, but all of them must show.
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height()) {
            fault(window, QStringLiteral("%1 needs %2 px of height, has %3")
                              .arg(describe(label, label->text()))
                              .arg(needed)
                              .arg(label->height()));
        }
        const int widest = wrapped_text_width(label, room.width());
        if (widest > room.width()) {
            fault(window, QStringLiteral("%1 has a word of %2 px on lines of %3")
                              .arg(describe(label, label->text()))
                              .arg(widest)
                              .arg(room.width()));
        }
        return;
    }
    const QSize needed = unwrapped_text_size(label);
    if (needed.width() > room.width() || needed.height() > room.height()) {
        fault(window, QStringLiteral("%1 needs %2x%3 px, has %4x%5")
                          .arg(describe(label, label->text()))
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(room.width())
                          .arg(room.height()));
    }
}

void check_push_button(const QString& window, const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    option.features = button->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    QSize needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    if (!button->icon().isNull()) {
        needed.rwidth() += button->iconSize().width() + 4;
    }
    if (needed.width() > room.width() || needed.height() > room.height()) {
        fault(window, QStringLiteral("%1 needs %2x%3 px, has %4x%5")
                          .arg(describe(button, button->text()))
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(room.width())
                          .arg(room.height()));
    }
}

void check_other_button(const QString& window, const QAbstractButton* button) {
    const QSize needed = button->sizeHint();
    if (needed.width() > button->width() || needed.height() > button->height()) {
        fault(window, QStringLiteral("%1 needs %2x%3 px, has %4x%5")
                          .arg(describe(button, button->text()))
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(button->width())
                          .arg(button->height()));
    }
}

// The widget lies inside each of its parents up to the window, except where a scroll area
// shows part of what it holds.
void check_inside_parents(const QString& window, const QWidget* widget, const QString& text) {
    QRect rect = widget->rect();
    for (const QWidget* child = widget; !child->isWindow(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        rect.translate(child->pos());
        if (qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())) {
            return;
        }
        if (!parent->rect().contains(rect)) {
            fault(window, QStringLiteral("%1 reaches beyond %2")
                              .arg(describe(widget, text), describe(parent, QString())));
            return;
        }
    }
}

void check_window(QWidget* window, const QString& name) {
    QApplication::processEvents();
    std::printf("%s: %d,%d %dx%d\n", name.toUtf8().constData(), window->x(), window->y(),
                window->width(), window->height());
    if (!picture_folder.isEmpty()) {
        QString file = name;
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        const QString path = picture_folder + QLatin1Char('/') + file + QStringLiteral(".png");
        if (!window->grab().save(path)) {
            fault(name, QStringLiteral("its picture could not be saved as ") + path);
        }
    }
    const QRect area = window->screen()->availableGeometry();
    if (!area.contains(window->frameGeometry())) {
        fault(name, QStringLiteral("window at %1,%2 %3x%4 is not inside the screen's %5x%6")
                        .arg(window->frameGeometry().x())
                        .arg(window->frameGeometry().y())
                        .arg(window->frameGeometry().width())
                        .arg(window->frameGeometry().height())
                        .arg(area.width())
                        .arg(area.height()));
    }
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && label->window() == window) {
            check_label(name, label);
            check_inside_parents(name, label, label->text());
        }
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->window() != window) {
            continue;
        }
        check_inside_parents(name, button, button->text());
        if (const auto* push = qobject_cast<const QPushButton*>(button)) {
            check_push_button(name, push);
        } else {
            check_other_button(name, button);
        }
    }
}

// Checks the window and each page of its page stack, if it has one.
void check_pages(QWidget* window, const QString& name) {
    auto* pages = window->findChild<QStackedWidget*>();
    if (!pages) {
        check_window(window, name);
        return;
    }
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        check_window(window, QStringLiteral("%1, page %2").arg(name).arg(page + 1));
    }
}

void set_screen(QWidget* window, QScreen* screen) {
    window->winId();  // a window of its own, even if never shown
    window->windowHandle()->setScreen(screen);
}

// Each X screen of the test's server is a display of its own, so the window is made again there
// and shown again, as a window dragged onto another monitor shows at once. A dialog shows on
// its owner's screen: the owner goes with it.
void move_to(QWidget* window, QScreen* screen) {
    if (window->parentWidget()) {
        set_screen(window->parentWidget()->window(), screen);
    }
    set_screen(window, screen);
    window->show();
    ui_driving::run_events_for(200);
    if (window->screen() != screen) {
        fault(window->windowTitle(),
              QStringLiteral("could not be moved to %1").arg(screen->name()));
    }
}

// Shows the window and checks it where it opens; in the "-moved" modes also on the other
// screen, and back where it opened.
void check_shown(QWidget* window, const QString& name) {
    window->show();
    ui_driving::run_events_for(400);  // past the logon window's slide-in
    check_pages(window, name);
    if (other_screen) {
        QScreen* first = window->screen();
        move_to(window, other_screen);
        check_pages(window, name + QStringLiteral(", moved to the second screen"));
        move_to(window, first);
        check_pages(window, name + QStringLiteral(", moved back"));
    }
    window->hide();
}

// Checks a shown box, then closes it with Escape as the keyboard closes it.
void check_and_escape(QWidget* box, const QString& name) {
    ui_driving::run_events_for(100);
    check_window(box, name);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &escape);
    if (box->isVisible()) {
        fault(name, QStringLiteral("Escape does not close the box"));
        box->close();
    }
}

// Polls, while modal loops run, for the modal box that `is_box` picks out, and hands it to
// check_and_escape() once. Tells whether it came.
class BoxWatch {
public:
    BoxWatch(const QString& name, std::function<bool(QWidget*)> is_box)
        : name_(name), is_box_(std::move(is_box)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* box = QApplication::activeModalWidget();
            if (box && is_box_(box)) {
                poll_.stop();
                seen_ = true;
                check_and_escape(box, name_);
            }
        });
        poll_.start(20);
    }
    ~BoxWatch() {
        if (!seen_) {
            fault(name_, QStringLiteral("the box never showed"));
        }
    }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

private:
    QString name_;
    std::function<bool(QWidget*)> is_box_;
    QTimer poll_;
    bool seen_ = false;
};

// Runs `open`, which brings up a modal box and returns once it is closed, and checks that box.
void check_modal_box(const QString& name, const std::function<bool(QWidget*)>& is_box,
                     const std::function<void()>& open) {
    const BoxWatch watch(name, is_box);
    open();
}

std::function<bool(QWidget*)> message_box_titled(const QString& title) {
    return [title](QWidget* window) {
        return qobject_cast<QMessageBox*>(window) && window->windowTitle() == title;
    };
}

// The solutions' wizards, each made as the main window makes it.
std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> wizards(
    QWidget* parent) {
    return {
        {"network wizard",
         [parent] { return std::make_unique<network_troubleshoot::WizardWindow>(parent); }},
        {"proxy wizard",
         [parent] { return std::make_unique<proxy_setup::ProxyWizardWindow>(parent); }},
    };
}

void check_cancel_questions(QWidget* parent) {
    for (const auto& [name, make] : wizards(parent)) {
        std::unique_ptr<QDialog> wizard = make();
        wizard->show();
        ui_driving::run_events_for(100);
        auto* cancel = wizard->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        check_modal_box(QStringLiteral("%1, cancel question").arg(QString::fromUtf8(name)),
                        message_box_titled(QStringLiteral("Cancelar Wizard")),
                        [cancel] { cancel->click(); });
        if (!wizard->isVisible()) {
            fault(QString::fromUtf8(name),
                  QStringLiteral("Escape on the cancel question closed it"));
        }
    }
}

// The first card in view whose installer is (or is not) in the applications folder.
app_installer::AppCard* card_with_installer(const app_installer::AppsDialog& dialog, bool present) {
    const app_installer::AppGrid* grid = dialog.grid();
    for (int i = 0; i < grid->count(); ++i) {
        app_installer::AppCard* card = grid->card_at(i / 4, i % 4);
        if (card && card->app().is_available() == present) {
            return card;
        }
    }
    return nullptr;
}

void check_download_boxes(QWidget* parent) {
    app_installer::AppsDialog dialog(parent);
    dialog.show();
    ui_driving::run_events_for(200);

    QString longest_name;
    for (int i = 0; i < dialog.grid()->count(); ++i) {
        const QString name = dialog.grid()->entry(i).display_name();
        if (name.size() > longest_name.size()) {
            longest_name = name;
        }
    }
    const std::pair<const char*, std::int64_t> sizes[] = {{"size known", 7340032000},
                                                          {"size unknown", 0}};
    for (const auto& [state, total] : sizes) {
        app_installer::DownloadProgressDialog progress(longest_name, &dialog);
        progress.setWindowTitle(QStringLiteral("Baixando"));
        progress.setWindowModality(Qt::WindowModal);
        progress.show_transferred(total > 0 ? total / 3 : 7340032000 / 3, total);
        progress.setValue(33);
        check_shown(&progress,
                    QStringLiteral("download progress, %1").arg(QString::fromUtf8(state)));
    }

    // The installer is fetched from a loopback port where nobody listens.
    app_installer::AppCard* missing = card_with_installer(dialog, false);
    app_installer::AppCard* present = card_with_installer(dialog, true);
    if (!missing || !present) {
        fault(QStringLiteral("applications dialog"),
              QStringLiteral("needs a card with and one without its installer"));
        return;
    }
    check_modal_box(QStringLiteral("download failure"),
                    message_box_titled(QStringLiteral("Erro no download")),
                    [missing] { missing->install_button()->click(); });
    // The sample installer carries no signature: it is refused.
    check_modal_box(QStringLiteral("installer not started"),
                    message_box_titled(QStringLiteral("Não foi possível iniciar a instalação")),
                    [present] { present->install_button()->click(); });
}

void use_long_support_contact() {
    qputenv("TARVO_OMBRAL_SUPPORT_CONTACT",
            QStringLiteral("Central de Serviços de TI, ramal 4321 (segunda a sexta, 8h às 18h)")
                .toUtf8());
}

void copy_folder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
    }
}

void prepare_assets() {
    copy_folder(QStringLiteral(TARVO_SOURCE_DIR "/src/modules/network_troubleshoot/assets"),
                config::MODULES_DIR() + QStringLiteral("/network_troubleshoot/assets"));
    const QString sample = QStringLiteral(TARVO_SOURCE_DIR "/sample-assets");
    const QString apps = config::APPS_DIR();
    QDir().mkpath(apps);
    QFile::copy(sample + QStringLiteral("/catalog.csv"), apps + QStringLiteral("/catalog.csv"));
    QFile::copy(sample + QStringLiteral("/LeitorPDF-Setup.exe"),
                apps + QStringLiteral("/LeitorPDF-Setup.exe"));
}

// Checks each of the result dialogs, its name followed by `suffix`.
void check_result_dialogs(QWidget* parent, const QString& suffix) {
    const QList<CheckResult> checks = {
        problem(QStringLiteral("needs_update"),
                QStringLiteral("Papel de parede não está configurado corretamente")),
        problem(QStringLiteral("error"), QStringLiteral("Falha ao ler o registro"))};
    RepairMap repairs;
    repairs.set(QStringLiteral("a"), true);
    repairs.set(QStringLiteral("b"), false);
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> dialogs = {
        {"success dialog", [&] { return std::make_unique<SuccessDialog>(parent); }},
        {"issues dialog", [&] { return std::make_unique<IssuesDialog>(parent, checks, repairs); }},
        {"error dialog",
         [&] {
             return std::make_unique<ErrorDialog>(
                 parent, QStringLiteral("Não foi possível executar a solução."));
         }},
        {"information dialog",
         [&] {
             return std::make_unique<InfoDialog>(
                 parent, QStringLiteral("Papel de Parede Atualizado"),
                 QStringLiteral("O papel de parede foi gerado e configurado com sucesso!\nAs "
                                "informações do sistema estão visíveis na tela."),
                 QStringLiteral("🖼️"));
         }},
        {"about dialog",
         [&] {
             return std::make_unique<AboutDialog>(config::APP_NAME, config::APP_VERSION, parent);
         }},
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QWidget> dialog = make();
        check_shown(dialog.get(), QString::fromUtf8(name) + suffix);
    }
}

void check_app_windows() {
    QApplication::setFont(QFont(Fonts::FAMILY, 10));
    MainWindow main_window;
    check_shown(&main_window, QStringLiteral("main window"));

    SolutionsDialog picker(solutions_service().get_available_solutions(), &main_window);
    check_shown(&picker, QStringLiteral("solutions picker"));

    check_result_dialogs(&main_window, QString());

    std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"applications dialog",
         [&] { return std::make_unique<app_installer::AppsDialog>(&main_window); }},
    };
    for (const auto& [name, make] : wizards(&main_window)) {
        windows.emplace_back(name, make);
    }
    for (const auto& [name, make] : windows) {
        std::unique_ptr<QWidget> window = make();
        check_shown(window.get(), QString::fromUtf8(name));
    }
    // The error boxes end with the support contact where the build names one: the longest they
    // get.
    use_long_support_contact();
    check_result_dialogs(&main_window, QStringLiteral(", with the support contact"));
    check_cancel_questions(&main_window);
    check_download_boxes(&main_window);
}

void check_startup_windows() {
    const std::vector<std::pair<const char*, std::function<void(StartupFeedbackWindow&)>>> states =
        {
            {"starting", [](StartupFeedbackWindow&) {}},
            {"checking",
             [](StartupFeedbackWindow& w) {
                 w.show_checking(QStringLiteral("Papel de Parede"), 10);
             }},
            {"repairing",
             [](StartupFeedbackWindow& w) {
                 w.show_fixing(QStringLiteral("Papel de Parede"), 50);
             }},
            {"success", [](StartupFeedbackWindow& w) { w.show_success(); }},
            {"partial", [](StartupFeedbackWindow& w) { w.show_partial_success(0, 1); }},
            {"error",
             [](StartupFeedbackWindow& w) {
                 w.show_error(QStringLiteral("Nenhum módulo disponível"));
             }},
        };
    for (const auto& [name, enter] : states) {
        StartupFeedbackWindow window;
        enter(window);
        check_shown(&window, QStringLiteral("logon window, %1").arg(QString::fromUtf8(name)));
    }
}

void print_scale() {
    std::printf("scale %.2f, screen %dx%d\n", QApplication::primaryScreen()->devicePixelRatio(),
                QApplication::primaryScreen()->availableGeometry().width(),
                QApplication::primaryScreen()->availableGeometry().height());
}

// The box of a program that cannot start, shown by the program's own start-failure path, which
// makes its application itself.
int check_start_failure_box(char* program) {
    use_long_support_contact();
    static std::unique_ptr<BoxWatch> watch;
    qAddPreRoutine([] {
        print_scale();
        watch = std::make_unique<BoxWatch>(QStringLiteral("start failure"),
                                           message_box_titled(config::APP_NAME));
    });
    report_start_failure(QStringLiteral("Não foi possível criar a pasta C:\\Users\\funcionario."
                                        "silva\\AppData\\Local\\Tarvo-Ombral\\logs: Acesso "
                                        "negado."),
                         program);
    watch.reset();
    for (const QString& line : faults) {
        std::printf("%s\n", line.toUtf8().constData());
    }
    return faults.isEmpty() ? 0 : 1;
}

bool repair_wallpaper(const QString& copy) {
    copy_folder(QStringLiteral(TARVO_SOURCE_DIR "/assets/images"),
                config::ASSETS_DIR() + QStringLiteral("/images"));
    wallpaper::WallpaperModule module;
    return module.execute() && QFile::copy(wallpaper::OUTPUT_PATH(), copy);
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool moved =
        mode == QStringLiteral("app-moved") || mode == QStringLiteral("startup-moved");
    const QString program = moved ? mode.chopped(6) : mode;
    if (program != QStringLiteral("app") && program != QStringLiteral("startup") &&
        program != QStringLiteral("start-failure") &&
        !(program == QStringLiteral("wallpaper") && argc == 3)) {
        std::fprintf(stderr,
                     "usage: window_fit_probe app|startup|start-failure|app-moved|startup-moved"
                     "|wallpaper <file>\n");
        return 2;
    }
    config::load();
    logger_service();
    enable_high_dpi_scaling();
    if (program != QStringLiteral("wallpaper") && argc == 3) {
        picture_folder = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(picture_folder);
    }
    if (program == QStringLiteral("start-failure")) {
        return check_start_failure_box(argv[0]);
    }
    QApplication application(argc, argv);
    keep_windows_on_screen(application);
    install_qt_translations(application);
    QApplication::setStyle(QStringLiteral("Fusion"));
    application.setStyleSheet(Styles::global_app());
    print_scale();
    if (moved) {
        if (QApplication::screens().size() < 2) {
            std::printf("%s needs a second screen\n", mode.toUtf8().constData());
            return 1;
        }
        other_screen = QApplication::screens().at(1);
    }

    if (program == QStringLiteral("wallpaper")) {
        return repair_wallpaper(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (program == QStringLiteral("app")) {
        prepare_assets();
        check_app_windows();
    } else {
        check_startup_windows();
    }
    for (const QString& line : faults) {
        std::printf("%s\n", line.toUtf8().constData());
    }
    return faults.isEmpty() ? 0 : 1;
}
