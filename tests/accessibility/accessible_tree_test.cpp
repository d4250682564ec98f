// What a screen reader finds in every window, dialog and wizard page: the accessible tree that
// Qt hands to AT-SPI and UI Automation, walked in the process.

#include "app_installer/asset_server.h"
#include "app_installer/installer_fixtures.h"
#include "network/network_test_support.h"

#include "common/accessibility.h"
#include "common/services/solutions_service.h"
#include "common/start_failure.h"
#include "common/step_indicator.h"
#include "common/views/dialogs.h"
#include "common/views/main_window.h"
#include "common/views/solutions_dialog.h"
#include "common/widgets.h"
#include "modules/app_installer/views/app_card.h"
#include "modules/app_installer/views/app_grid.h"
#include "modules/app_installer/views/apps_dialog.h"
#include "modules/app_installer/views/download_progress_dialog.h"
#include "modules/checkup/startup/startup_feedback.h"
#include "modules/checkup/threads/checkup_thread.h"
#include "modules/network_troubleshoot/views/step_widgets.h"
#include "modules/network_troubleshoot/views/wizard_window.h"
#include "modules/proxy_setup/config.h"
#include "modules/proxy_setup/views/step_widgets.h"
#include "modules/proxy_setup/views/wizard_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Emoji, dingbats, arrows and bullets: what a screen reader would read out as "check mark",
// "right arrow" or worse.
bool has_decoration(const QString& text) {
    // Goes by whole code points: an emoji such as 🌐 (U+1F310) takes two QChars, and neither half
    // alone has the category of a symbol.
    for (const uint code_point : text.toUcs4()) {
        // The category finds emoji and dingbats but not the rest: → (U+2192) counts as a
        // mathematical symbol and • (U+2022) as punctuation, so arrows and the bullet are tested
        // by number.
        if (QChar::category(code_point) == QChar::Symbol_Other ||
            (code_point >= 0x2190 && code_point <= 0x21FF) || code_point == 0x2022) {
            return true;
        }
    }
    return false;
}

// What one walk gathers, in tree order. check_tree fails on entries in the first two lists and on
// repeats in the third; the tests look up the texts they expect in the names.
struct Tree {
    QStringList unnamed_focusable;  // where in the tree, and what
    QStringList decorated;          // names and descriptions with symbols in them
    QStringList install_buttons;    // names of the shown "Instalar" buttons
    QStringList names;              // every name of a shown object
};

// Visits the node first and then its children, adding to the caller's tree. The path starts with
// the caller's label and gains one class name per level, so that a failure says where the object
// sits. Returning early at an invisible node leaves out everything below it.
void walk(QAccessibleInterface* node, const QString& path, Tree& tree) {
    if (!node || !node->isValid()) {
        return;
    }
    const QAccessible::State state = node->state();
    if (state.invisible) {
        return;  // a hidden page or a card kept for reuse: nothing of it is read
    }
    const QString name = node->text(QAccessible::Name);
    const QString description = node->text(QAccessible::Description);
    const QString where = path + QStringLiteral(" > ") +
                          QString::fromLatin1(node->object()->metaObject()->className());
    // A name made only of spaces counts as no name, since nothing would be spoken for it.
    if (state.focusable && name.trimmed().isEmpty()) {
        tree.unnamed_focusable << where;
    }
    // Both texts are read aloud, so both are checked; an object with symbols in each is listed
    // twice.
    for (const QString& text : {name, description}) {
        if (has_decoration(text)) {
            tree.decorated << where + QStringLiteral(": ") + text;
        }
    }
    if (!name.isEmpty()) {
        tree.names << name;
    }
    // Goes by the spoken name and not by the widget's class, so a button counts once a screen
    // reader would announce it as an install button.
    if (node->role() == QAccessible::Button && name.startsWith(QStringLiteral("Instalar"))) {
        tree.install_buttons << name;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        walk(node->child(i), where, tree);
    }
}

// Walks the window's tree as it shows now and fails on what a screen reader could not tell.
Tree check_tree(QWidget* window, const QString& what) {
    QApplication::processEvents();  // widgets just added to a shown window show on the next turn
    Tree tree;
    walk(QAccessible::queryAccessibleInterface(window), what, tree);
    // These are expectations, not assertions: one walk reports every kind of problem, and the
    // caller still gets the tree for its own checks.
    EXPECT_EQ(tree.unnamed_focusable, QStringList()) << what.toStdString();
    EXPECT_EQ(tree.decorated, QStringList()) << what.toStdString();
    QStringList seen;
    for (const QString& name : tree.install_buttons) {
        // Two install buttons with the same name could not be told apart by ear. A name is looked
        // up before it is added, so the first use passes and each repeat fails.
        EXPECT_FALSE(seen.contains(name)) << what.toStdString() << ": " << name.toStdString();
        seen << name;
    }
    return tree;
}

void show(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    // Focus and key presses need an active window, and activation comes through the event loop, so
    // it has to be waited for.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

// Two entries have an emoji as icon and the last has none, so both kinds of card are walked. The
// order matters: the card tests use the same index for the card and for its entry here.
QList<SolutionEntry> three_solutions() {
    return {{"network_troubleshoot", "Problemas de Rede", "Diagnóstico de cabos e conexão", nullptr,
             true, QStringLiteral("🌐")},
            {"wallpaper_fix", "Papel de Parede", "Gera e aplica o papel de parede", nullptr, true,
             QStringLiteral("🖼️")},
            {"proxy_setup", "Configurar Proxy", "Aplica o proxy da organização", nullptr, true,
             std::nullopt}};
}

// Five applications, of which only the first two have their installer in place, so
// card_with_installer can find a card of either kind. The download address leads nowhere, so a
// download fails until a test sets another one.
void sample_catalogue() {
    write_catalog(
        "id,installer_filename\n"
        "notas_rapidas,NotasRapidas-Setup.exe\n"
        "leitor_pdf,LeitorPDF-Setup.exe\n"
        "compactador_arquivos,Compactador-Setup.exe\n"
        "terminal_remoto,TerminalRemoto-Setup.exe\n"
        "editor,EditorInstaller.msi\n");
    place_installer(sample_installer("NotasRapidas-Setup.exe"), "NotasRapidas-Setup.exe");
    place_installer(sample_installer("LeitorPDF-Setup.exe"), "LeitorPDF-Setup.exe");
    use_assets_base(QStringLiteral("file:///nonexistent-repository"));
}

TEST(AccessibleTree, EveryWindowAndDialogNamesItsControlsWithoutSymbols) {
    SolutionsService solutions{QList<SolutionEntry>{}};
    MainWindow main_window(
        solutions, [] { return new CheckupThread(true); }, [](QWidget*) {});
    show(&main_window);
    check_tree(&main_window, "janela principal");

    RepairMap fixes;
    // One module repaired and one not: the dialog's text is expected to count only the first.
    fixes.set(QStringLiteral("wallpaper"), true);
    fixes.set(QStringLiteral("outro"), false);
    CheckResult problem;
    problem.module = QStringLiteral("wallpaper");
    problem.status = QStringLiteral("needs_update");
    problem.message = QStringLiteral("Papel de parede desatualizado");
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.emplace_back(new SuccessDialog(nullptr));
    dialogs.emplace_back(new IssuesDialog(nullptr, {problem}, fixes));
    dialogs.emplace_back(new ErrorDialog(nullptr, QStringLiteral("registro indisponível")));
    dialogs.emplace_back(new InfoDialog(nullptr, QStringLiteral("Papel de Parede Atualizado"),
                                        QStringLiteral("O papel de parede foi gerado."),
                                        QStringLiteral("🖼️")));
    dialogs.emplace_back(new AboutDialog(QStringLiteral("Tarvo - Ombral"), "1.0.0"));
    dialogs.emplace_back(new SolutionsDialog(three_solutions()));
    for (const auto& dialog : dialogs) {
        show(dialog.get());
        const Tree tree = check_tree(dialog.get(), dialog->windowTitle());
        // No symbol-led text is read with its symbol, and the texts themselves are all there.
        if (dynamic_cast<IssuesDialog*>(dialog.get())) {
            EXPECT_TRUE(
                tree.names.contains(QStringLiteral("1 problema(s) corrigido(s) automaticamente.")));
            EXPECT_TRUE(tree.names.contains(QStringLiteral("Papel de parede desatualizado")));
        }
        // Only hidden, so that the next dialog can become active; the vector owns them until the
        // test ends.
        dialog->hide();
    }

    StartupFeedbackWindow startup;
    startup.show();
    // The same window goes through its states one after another, so anything left over from an
    // earlier state is walked as well.
    for (const auto& state : std::vector<std::function<void()>>{
             [&] { startup.show_checking(QStringLiteral("Papel de Parede"), 30); },
             [&] { startup.show_fixing(QStringLiteral("Papel de Parede"), 60); },
             [&] { startup.show_success(); }, [&] { startup.show_partial_success(1, 2); },
             [&] { startup.show_error(QStringLiteral("falhou")); }}) {
        state();
        const Tree tree = check_tree(&startup, "janela do logon");
        EXPECT_TRUE(tree.names.contains(QStringLiteral("Fechar")));
        // The window itself is named, though it has no title bar.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&startup)->text(QAccessible::Name),
                  QStringLiteral("Tarvo-Ombral  —  Verificação Automática"));
    }
}

TEST(AccessibleTree, EveryWizardPageNamesItsControlsAndItsSteps) {
    network_test::FakePing ping("a11y-ping");
    ping.answer_all(true);
    // A netsh that does nothing and reports success, put in front of the PATH before the wizards
    // open.
    const auto netsh = test_env::make_dir("a11y-netsh");
    test_env::write_script(netsh / "netsh", "exit 0");
    test_env::prepend_path(netsh);

    // The illustrations as installed beside the program.
    const auto assets = test_env::base_dir() / "modules" / "network_troubleshoot" / "assets";
    std::filesystem::create_directories(assets);
    for (const char* picture :
         {"step1_placeholder.png", "step2_placeholder.png", "step3_placeholder.png"}) {
        // Without overwriting, the copy would fail when a picture is already there from an earlier
        // run.
        std::filesystem::copy_file(std::filesystem::path(TARVO_SOURCE_DIR) /
                                       "src/modules/network_troubleshoot/assets" / picture,
                                   assets / picture,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    network_troubleshoot::WizardWindow network;
    show(&network);
    for (int page = 1; page <= 3; ++page) {
        const Tree steps = check_tree(&network, QStringLiteral("rede, etapa %1").arg(page));
        // Only the middle page shows all three states at once: step 1 done, step 2 current and
        // step 3 pending.
        if (page == 2) {
            EXPECT_TRUE(steps.names.contains(
                QStringLiteral("Etapa 1 de 3: Verificar Cabos e Equipamento, concluída")));
            EXPECT_TRUE(steps.names.contains(
                QStringLiteral("Etapa 2 de 3: Reiniciar Modem/Roteador, atual")));
            EXPECT_TRUE(
                steps.names.contains(QStringLiteral("Etapa 3 de 3: Testar Conexão, pendente")));
        }
        // The last page has no next one: the loop leaves the wizard on page 3, where the
        // connection test is.
        if (page < 3) {
            network.next_button()->click();
        }
    }
    auto* test_page = static_cast<network_troubleshoot::Step3Widget*>(network.step_widgets()[2]);
    test_page->test_button()->click();
    // The test goes on after the click returns, and the button being enabled again is taken as its
    // end. An assertion, because the checks below read the result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test_page->test_button()->isEnabled(); }, 20000));
    Tree tree = check_tree(&network, "rede, resultado");
    EXPECT_TRUE(
        tree.names.contains(QStringLiteral("Conexão restabelecida! O problema foi resolvido.")));
    EXPECT_TRUE(tree.names.contains(QStringLiteral("Concluir")));
    EXPECT_TRUE(tree.names.contains(
        QStringLiteral("Ilustração: o computador testando a conexão com a internet")));

    proxy_setup::ProxyWizardWindow proxy;
    show(&proxy);
    auto* stack = proxy.findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    for (int page = 1; page <= 3; ++page) {
        tree = check_tree(&proxy, QStringLiteral("proxy, etapa %1").arg(page));
        if (page == 2) {
            auto* apply = proxy.findChild<QPushButton*>(QStringLiteral("applyButton"));
            apply->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return apply->isEnabled(); }, 20000));
            // Walked a second time, since the result text is there only after the proxy was
            // applied. The expected text takes the server from the configuration constant, so it
            // follows a change of that value.
            tree = check_tree(&proxy, "proxy, aplicado");
            EXPECT_TRUE(tree.names.contains(QStringLiteral("Proxy configurado com sucesso!\n") +
                                            proxy_setup::PROXY_SERVER));
        }
        if (page < 3) {
            proxy.findChild<QPushButton*>(QStringLiteral("nextButton"))->click();
        }
    }
}

TEST(AccessibleTree, InstallButtonsNameTheirApplicationAndTheSearchFieldItsPurpose) {
    sample_catalogue();
    app_installer::AppsDialog dialog;
    show(&dialog);
    const Tree tree = check_tree(&dialog, "instalador");
    // All five applications appear in catalogue order, whether or not their installer is present.
    // The names are the display names: compactador_arquivos is expected as "Compactador Arquivos".
    EXPECT_EQ(tree.install_buttons, (QStringList{"Instalar Notas Rápidas", "Instalar Leitor de PDF",
                                                 "Instalar Compactador Arquivos",
                                                 "Instalar Terminal Remoto", "Instalar Editor"}));
    QAccessibleInterface* search = QAccessible::queryAccessibleInterface(dialog.search_field());
    EXPECT_EQ(search->text(QAccessible::Name), "Buscar aplicativos");
    EXPECT_FALSE(search->text(QAccessible::Description).isEmpty());

    // A card that shows another entry as the list narrows names that one.
    dialog.search_field()->setText(QStringLiteral("terminal"));
    // Only one button may be left: the walk passes over hidden cards, so the list shows what the
    // search left on screen.
    EXPECT_EQ(check_tree(&dialog, "instalador, busca").install_buttons,
              QStringList{"Instalar Terminal Remoto"});
    // The first place in the grid now belongs to Terminal Remoto, whose installer is not in the
    // folder, hence the description about downloading.
    QAccessibleInterface* button =
        QAccessible::queryAccessibleInterface(dialog.grid()->card_at(0, 0)->install_button());
    EXPECT_EQ(button->text(QAccessible::Description), "Download ao instalar");
}

TEST(AccessibleTree, SolutionCardsAreChoicesWithNameDescriptionAndSelectedState) {
    SolutionsDialog dialog(three_solutions());
    show(&dialog);
    // Each call checks the card's role, name and description again, so they are covered before and
    // after the selection moves. The result is the pair of checked and selected.
    const auto state_of = [&](int card) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(dialog.cards()[card]);
        EXPECT_EQ(node->role(), QAccessible::RadioButton);
        EXPECT_EQ(node->text(QAccessible::Name), three_solutions()[card].name);
        EXPECT_EQ(node->text(QAccessible::Description), three_solutions()[card].description);
        // The state's fields are bit-fields, which std::make_pair cannot take by reference; bool()
        // makes plain values of them.
        return std::make_pair(bool(node->state().checked), bool(node->state().selected));
    };
    EXPECT_EQ(state_of(0), std::make_pair(true, true));
    EXPECT_EQ(state_of(1), std::make_pair(false, false));
    dialog.cards()[0]->setFocus(Qt::TabFocusReason);
    // One Down key has to move three things together: the selection leaves card 0, card 1 takes
    // it, and the focus follows.
    QTest::keyClick(dialog.cards()[0], Qt::Key_Down);
    EXPECT_EQ(state_of(0), std::make_pair(false, false));
    EXPECT_EQ(state_of(1), std::make_pair(true, true));
    EXPECT_EQ(QApplication::focusWidget(), dialog.cards()[1]);
}

TEST(AccessibleTree, StepCirclesSayTheirPlaceTitleAndState) {
    WizardStepIndicator steps(3);
    steps.set_step_titles({"Verificar Cabos", "Reiniciar Modem", "Testar Conexão"});
    steps.set_current(2);
    QStringList names;
    for (QLabel* circle : steps.findChildren<QLabel*>(QStringLiteral("stepCircle"))) {
        names << QAccessible::queryAccessibleInterface(circle)->text(QAccessible::Name);
    }
    // With step 2 of 3 current, the step before it is done and the one after it pending. The
    // comparison also fixes the order, which is that of the circles among the indicator's
    // children.
    EXPECT_EQ(names, (QStringList{"Etapa 1 de 3: Verificar Cabos, concluída",
                                  "Etapa 2 de 3: Reiniciar Modem, atual",
                                  "Etapa 3 de 3: Testar Conexão, pendente"}));
}

TEST(Accessibility, SpokenTextDropsTheSymbolsAroundATextAndKeepsTheRest) {
    // Pairs of shown and spoken text. Symbols go together with the spaces beside them, at the
    // start or at the end, while ordinary punctuation, numbering and line breaks stay. A text that
    // is nothing but a symbol becomes empty.
    const std::pair<QString, QString> cases[] = {
        {"✓  Concluído", "Concluído"},
        {"⚠️  Após configurar o proxy", "Após configurar o proxy"},
        {"📦  Instalador de Aplicativos", "Instalador de Aplicativos"},
        {"← Voltar", "Voltar"},
        {"Próximo →", "Próximo"},
        {"● Disponível", "Disponível"},
        {"• Papel de parede desatualizado", "Papel de parede desatualizado"},
        {"Proxy atual: nenhum | Esperado: 10.0.0.1:3128",
         "Proxy atual: nenhum | Esperado: 10.0.0.1:3128"},
        {"1. Desligue o modem\n2. Aguarde", "1. Desligue o modem\n2. Aguarde"},
        {"🔍", ""},
    };
    for (const auto& [shown, spoken] : cases) {
        EXPECT_EQ(accessibility::spoken_text(shown), spoken) << shown.toStdString();
    }
}

// The two ways to treat a symbol: a label that is only an emoji becomes a picture without a name,
// while one with words keeps them as its name and loses the symbol.
TEST(Accessibility, DecorativeLabelsAreUnnamedPictures) {
    QLabel emoji(QStringLiteral("🔍"));
    accessibility::mark_decorative(&emoji);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&emoji);
    EXPECT_EQ(node->role(), QAccessible::Graphic);
    EXPECT_EQ(node->text(QAccessible::Name), QString());
    QLabel text(QStringLiteral("🔍  Buscar"));
    accessibility::name_after_text(&text, text.text());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&text)->text(QAccessible::Name), "Buscar");
}

// Hands each modal box that `is_box` picks out, while modal loops run, to `handle` once, and
// counts them.
class BoxWatch {
public:
    // A modal box keeps the code that opened it waiting, so the test cannot act on the box after
    // the click. The timer still fires inside the box's own event loop and acts from there. The
    // watch must therefore exist before the click and live until the click returns.
    BoxWatch(std::function<bool(QWidget*)> is_box, std::function<void(QWidget*)> handle)
        : is_box_(std::move(is_box)), handle_(std::move(handle)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (handled_ && !handled_->isVisible()) {
                handled_ = nullptr;  // a new box may take the place of a closed one
            }
            QWidget* box = QApplication::activeModalWidget();
            // The timer sees the same open box again on later ticks; comparing with the last one
            // handled keeps it from being handled and counted twice.
            if (box && box != handled_ && is_box_(box)) {
                handled_ = box;
                ++seen_;
                // Lets the box finish showing before the handler reads it or sends it keys.
                QApplication::processEvents();
                handle_(box);
            }
        });
        poll_.start(10);
    }
    int seen() const { return seen_; }

private:
    std::function<bool(QWidget*)> is_box_;
    std::function<void(QWidget*)> handle_;
    QTimer poll_;
    // Becomes null by itself when the box is deleted, so a new box at the same address is not
    // mistaken for the old one.
    QPointer<QWidget> handled_;
    int seen_ = 0;
};

std::function<bool(QWidget*)> message_box_titled(const QString& title) {
    // The title is captured by value, because the returned function is used after the argument is
    // gone.
    return [title](QWidget* window) {
        return qobject_cast<QMessageBox*>(window) && window->windowTitle() == title;
    };
}

bool is_download_progress(QWidget* window) {
    return qobject_cast<app_installer::DownloadProgressDialog*>(window) != nullptr;
}

void press(QWidget* target, Qt::Key key) {
    QTest::keyClick(target, key);
}

// Escape on the box, as the keyboard closes it.
void escape(QWidget* box) {
    press(box, Qt::Key_Escape);
}

// Enter on the box's button `button`, once it has the focus.
void enter_on(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    // keyClick delivers the key straight to the widget, focused or not. This check is what shows
    // that a user's Enter would reach the button.
    ASSERT_EQ(QApplication::focusWidget(), button);
    press(button, Qt::Key_Return);
}

// The first card whose installer is (or is not) in the applications folder.
app_installer::AppCard* card_with_installer(const app_installer::AppsDialog& dialog, bool present) {
    for (int i = 0; i < dialog.grid()->count(); ++i) {
        // The grid has four cards to a row: i = 5 is row 1, column 1.
        app_installer::AppCard* card = dialog.grid()->card_at(i / 4, i % 4);
        if (card && card->app().is_available() == present) {
            return card;
        }
    }
    // Null when no card matches; the tests assert on it before using the card.
    return nullptr;
}

// Takes connections on a loopback port and never answers: a download from it stays under way.
class SilentServer {
public:
    // No port is given, so the system picks a free one, and base reads it back for the address.
    SilentServer() { EXPECT_TRUE(server_.listen(QHostAddress::LocalHost)); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    QTcpServer server_;
};

// Qt's own boxes: the wizards' cancel question, the download's progress and failure boxes, the
// box of an installer that was not started, and the box of a program that cannot start.
TEST(AccessibleTree, QtBoxesNameTheirControlsAndTheirText) {
    // The failure boxes checked below must show this contact. It is removed at the end so that
    // later tests do not see it.
    qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", "Central de Serviços, ramal 4321");
    const QString cancel_question = QStringLiteral("Cancelar Wizard");
    for (const bool proxy : {false, true}) {
        std::unique_ptr<QDialog> wizard;
        if (proxy) {
            wizard = std::make_unique<proxy_setup::ProxyWizardWindow>();
        } else {
            wizard = std::make_unique<network_troubleshoot::WizardWindow>();
        }
        show(wizard.get());
        // Set up before the click, which returns only once the handler has closed the question
        // with Escape.
        const BoxWatch watch(message_box_titled(cancel_question), [&](QWidget* box) {
            const Tree tree = check_tree(box, cancel_question);
            EXPECT_TRUE(tree.names.contains(static_cast<QMessageBox*>(box)->text()));
            escape(box);
        });
        wizard->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        EXPECT_EQ(watch.seen(), 1);
        EXPECT_TRUE(wizard->isVisible()) << "Escape answers no";
    }

    sample_catalogue();
    SilentServer server;
    app_installer::AppsDialog dialog;
    show(&dialog);
    // An application without its installer: its button starts a download, which the next two parts
    // need.
    app_installer::AppCard* missing = card_with_installer(dialog, false);
    ASSERT_NE(missing, nullptr);
    {
        // A download that stays under way until the box cancels it.
        use_assets_base(server.base());
        const BoxWatch watch(is_download_progress, [&](QWidget* box) {
            // Keeps the event loop going for 50 ms before the box is read, while the server leaves
            // the download without an answer.
            QTest::qWait(50);
            const Tree tree = check_tree(box, "download");
            EXPECT_TRUE(tree.names.contains(
                QStringLiteral("Baixando %1...").arg(missing->app().display_name())));
            EXPECT_TRUE(tree.names.contains(QStringLiteral("Cancelar")));
            escape(box);
        });
        // Cancelling must not end in an error box. Should one appear, this watch closes it and
        // counts it, so the test fails at the count below and does not wait at an open box.
        const BoxWatch no_failure(message_box_titled(QStringLiteral("Erro no download")),
                                  [](QWidget* box) { escape(box); });
        missing->install_button()->click();
        EXPECT_EQ(watch.seen(), 1);
        EXPECT_EQ(no_failure.seen(), 0);
    }
    use_assets_base(QStringLiteral("file:///nonexistent-repository"));
    // Each failure needs its own kind of card: the missing installer fails while downloading, now
    // that the address leads nowhere, and the one in place fails when it is started.
    const std::pair<QString, app_installer::AppCard*> failures[] = {
        {QStringLiteral("Erro no download"), missing},
        {QStringLiteral("Não foi possível iniciar a instalação"),
         card_with_installer(dialog, true)},
    };
    for (const auto& [title, card] : failures) {
        ASSERT_NE(card, nullptr) << title.toStdString();
        const BoxWatch watch(message_box_titled(title), [&](QWidget* box) {
            const Tree tree = check_tree(box, title);
            // Searches inside each name, because the contact is only a part of the box's text.
            EXPECT_TRUE(std::any_of(tree.names.begin(), tree.names.end(), [](const QString& n) {
                return n.contains(QStringLiteral("Contato do suporte: Central de Serviços"));
            })) << title.toStdString();
            escape(box);
        });
        card->install_button()->click();
        EXPECT_EQ(watch.seen(), 1) << title.toStdString();
    }

    const std::unique_ptr<QMessageBox> start =
        make_start_failure_box(QStringLiteral("disco cheio"));
    // Shown without a modal loop, so the test keeps control and can send the key itself, without a
    // watch.
    show(start.get());
    const Tree tree = check_tree(start.get(), "falha ao iniciar");
    EXPECT_TRUE(tree.names.contains(start->text()));
    escape(start.get());
    EXPECT_FALSE(start->isVisible());
    qunsetenv("TARVO_OMBRAL_SUPPORT_CONTACT");
}

// With the keyboard alone: Enter presses the focused button of each of those boxes.
TEST(QtBoxKeys, EnterPressesTheFocusedButton) {
    network_troubleshoot::WizardWindow wizard;
    show(&wizard);
    // The order matters: "No" leaves the wizard open for the second round, and "Yes" then closes
    // it.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        const BoxWatch watch(
            message_box_titled(QStringLiteral("Cancelar Wizard")),
            [&](QWidget* box) { enter_on(static_cast<QMessageBox*>(box)->button(answer)); });
        wizard.cancel_button()->click();
        EXPECT_EQ(watch.seen(), 1);
        EXPECT_EQ(wizard.isVisible(), answer == QMessageBox::No);
    }

    sample_catalogue();
    SilentServer server;
    app_installer::AppsDialog dialog;
    show(&dialog);
    app_installer::AppCard* missing = card_with_installer(dialog, false);
    ASSERT_NE(missing, nullptr);
    {
        use_assets_base(server.base());
        const BoxWatch watch(is_download_progress, [](QWidget* box) {
            enter_on(box->findChild<QPushButton*>());  // "Cancelar"
        });
        const BoxWatch no_failure(message_box_titled(QStringLiteral("Erro no download")),
                                  [](QWidget* box) { escape(box); });
        missing->install_button()->click();
        EXPECT_EQ(watch.seen(), 1);
        EXPECT_EQ(no_failure.seen(), 0) << "Enter on Cancelar cancels";
    }
    {
        // "Tentar novamente" once, then "OK": two failed downloads.
        use_assets_base(QStringLiteral("file:///nonexistent-repository"));
        int boxes = 0;
        const BoxWatch watch(
            message_box_titled(QStringLiteral("Erro no download")), [&](QWidget* box) {
                auto* message = static_cast<QMessageBox*>(box);
                // Counts the boxes to choose the answer: the first gets the retry button, which
                // leads to a second failure, and that one gets OK. The single click below returns
                // after both.
                enter_on(++boxes == 1
                             ? message->findChild<QPushButton*>(QStringLiteral("retryButton"))
                             : message->button(QMessageBox::Ok));
            });
        missing->install_button()->click();
        // Exactly two: one box would mean that the retry did nothing, and a third that OK did not
        // end the attempts.
        EXPECT_EQ(boxes, 2);
    }

    const std::unique_ptr<QMessageBox> start =
        make_start_failure_box(QStringLiteral("disco cheio"));
    show(start.get());
    enter_on(start->button(QMessageBox::Ok));
    EXPECT_FALSE(start->isVisible());
}

}  // namespace
