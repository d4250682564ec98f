/*
 * Drives the main window with clicks and keys and checks its status line, buttons, dialogs, focus
 * and log. Checkups run on a worker thread supplied by a factory, so their results arrive only
 * while the test turns the event loop through wait_for. Solutions and the installer run inside the
 * click itself and are checked straight after it. A driver has to exist before the action that
 * opens a dialog, because it closes dialogs from a timer while that action is still waiting for
 * them. The fixture holds the catalogue and the window that works on it.
 */
#include "common/views/main_window.h"
#include "common/services/solutions_service.h"
#include "common/theme.h"
#include "common/views/solutions_dialog.h"
#include "fakes.h"
#include "modal.h"
#include "modules/checkup/threads/checkup_thread.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A worker that reports that the checkup itself failed.
class FailingCheckupThread : public CheckupThread {
public:
    // The empty service only satisfies the base constructor; the run() below does not touch it.
    FailingCheckupThread()
        : CheckupThread(std::make_unique<CheckupService>(QList<CheckupEntry>{}), true) {}

protected:
    // Replaces the whole checkup: no registry entry is checked, and a report with just its error
    // set goes out through the same signal as a real one.
    void run() override {
        CheckupReport report;
        report.error.emplace(QStringLiteral("registro indisponível"));
        emit finished(report);
    }
};

// Hands out a bare pointer that no test here deletes; the window that asked for the worker has to
// see to its end, as the closing test shows.
CheckupThread* checkup_of(QList<CheckupEntry> registry) {
    return new CheckupThread(std::make_unique<CheckupService>(std::move(registry)), true);
}

// The script is taken by value, so setting the module name changes this copy and not the caller's
// script.
CheckupEntry wallpaper_entry(fakes::Script script) {
    script.check.module = QStringLiteral("wallpaper");
    return {QStringLiteral("wallpaper"), QStringLiteral("Papel de Parede"), fakes::factory(script),
            true};
}

// What a modal dialog showed: its window title and its labels.
struct Shown {
    QString title;
    QStringList labels;
};

// Drives every modal of a flow: the picker chooses `pick` (or is cancelled when it is empty),
// any other dialog is recorded and closed with its button.
struct FlowDriver {
    explicit FlowDriver(QString pick = QString())
        : driver([this, pick](QWidget* widget) {
              // The picker has to be recognised first: it is a modal dialog too, and would
              // otherwise be recorded in `shown` and upset the counts the tests rely on.
              if (auto* picker = qobject_cast<SolutionsDialog*>(widget)) {
                  if (pick.isEmpty()) {
                      picker->reject();
                      return;
                  }
                  // The card is chosen by a real mouse press, as a user would do it. An identifier
                  // that matches no card presses nothing, and the picker is then accepted without
                  // a choice from here.
                  for (SolutionCard* card : picker->cards()) {
                      if (card->solution_id() == pick) {
                          QTest::mousePress(card, Qt::LeftButton);
                      }
                  }
                  picker->accept();
                  return;
              }
              // Title and labels are read before accept(), while the dialog is certain to be there
              // still.
              shown.append({widget->windowTitle(), modal::label_texts(widget)});
              static_cast<QDialog*>(widget)->accept();
          }) {}

    // Declared before `driver`: members are destroyed in reverse order, so the polling stops
    // before the list it appends to goes away. The driver's handler also holds `this`, so a
    // FlowDriver must stay where it was built.
    QList<Shown> shown;
    modal::Driver driver;
};

// The tests compare whole style sheets as text, so this has to match the window's string to the
// letter, spaces included.
QString dot_style(const QString& color) {
    return QStringLiteral("color: %1; background: transparent; border: none;").arg(color);
}

// Keeps processing events while it waits, which is what lets the worker's queued report and the
// driver's timer run. Gives false after 10 seconds, so callers assert on the result.
bool wait_for(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10000);
}

class MainWindowTest : public ::testing::Test {
protected:
    // Calling it again replaces the window: the new one is built first and the old one is
    // destroyed by the assignment. The window works on the fixture's catalogue itself, so a test
    // may change `solutions` after this call and the next click sees the change.
    void make_window(MainWindow::CheckupThreadFactory factory) {
        window =
            std::make_unique<MainWindow>(solutions, std::move(factory), [this](QWidget* parent) {
                ++installer_opened;
                installer_parent = parent;
            });
        window->show();
    }

    SolutionsService solutions{QList<SolutionEntry>{}};
    int installer_opened = 0;
    QWidget* installer_parent = nullptr;
    // Declared last, so it is destroyed first, while the catalogue and the installer counter that
    // its callback writes to still exist.
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, WindowShowsTitleGeometryCardsAndReadyFooter) {
    make_window([] { return checkup_of({}); });
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarvo - Ombral v1.0.0"));
    // At least 720 × 500, and never so small that the cards' titles and buttons are cut.
    EXPECT_GE(window->minimumWidth(), 720);
    EXPECT_GE(window->minimumHeight(), 500);
    EXPECT_GE(window->minimumWidth(), window->minimumSizeHint().width());
    EXPECT_GE(window->minimumHeight(), window->minimumSizeHint().height());
    // Holds only while the minimum size fits into 880 × 580; a larger minimum would make Qt
    // enlarge the window.
    EXPECT_EQ(window->size(), QSize(880, 580));

    struct CardCase {
        ActionCard* card;
        QStringList labels;
        QString button;
    };
    // The label lists are compared whole and in creation order, so a label added to a card fails
    // here. The button's text is not among them because a QPushButton is not a QLabel.
    const CardCase cards[] = {
        {window->checkup_card(),
         {QStringLiteral("🔍"), QStringLiteral("Rodar Checkup"),
          QStringLiteral("Verifica o estado atual do sistema e corrige problemas automaticamente, "
                         "como papel de parede incorreto.")},
         QStringLiteral("Iniciar Checkup")},
        {window->solutions_card(),
         {QStringLiteral("🔧"), QStringLiteral("Executar Solução"),
          QStringLiteral("Selecione um wizard de diagnóstico guiado para resolver problemas de "
                         "rede, impressora e outros.")},
         QStringLiteral("Ver Soluções")},
        {window->installer_card(),
         {QStringLiteral("📦"), QStringLiteral("Instalar Aplicativos"),
          QStringLiteral("Instale os principais programas do ambiente de trabalho com um único "
                         "clique, sem precisar acessar sites externos.")},
         QStringLiteral("Ver Aplicativos")},
    };
    for (const CardCase& c : cards) {
        SCOPED_TRACE(c.button.toStdString());
        EXPECT_EQ(c.card->objectName(), QStringLiteral("card"));
        EXPECT_EQ(modal::label_texts(c.card), c.labels);
        EXPECT_EQ(c.card->button->text(), c.button);
        EXPECT_EQ(c.card->button->minimumHeight(), 42);
    }
    EXPECT_EQ(window->solutions_card()->button->styleSheet(), Styles::btn_success());
    EXPECT_EQ(window->checkup_card()->button->styleSheet(), Styles::btn_primary());

    EXPECT_EQ(window->status_label()->text(), QStringLiteral("Pronto"));
    EXPECT_EQ(window->status_dot()->text(), QStringLiteral("●"));
    // At the start "Pronto" goes with the success colour. The same text set later without a state
    // gets the muted colour, as the next test and the cancelled picker show.
    EXPECT_EQ(window->status_dot()->styleSheet(), dot_style(Colors::SUCCESS));
    QWidget* footer = window->findChild<QWidget*>(QStringLiteral("mainFooter"));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->height(), 40);
    EXPECT_EQ(
        modal::label_texts(footer),
        (QStringList{QStringLiteral("●"), QStringLiteral("Pronto"), QStringLiteral("v1.0.0")}));
    EXPECT_TRUE(fakes::log_text().contains(
        QStringLiteral("Tarvo_Ombral.MainWindow - INFO - Aplicação iniciada — versão 1.0.0")));
}

TEST_F(MainWindowTest, StatusDotFollowsTheState) {
    make_window([] { return checkup_of({}); });
    // "other" stands for a state name the window does not know: it falls back to the muted colour,
    // the same as "idle".
    const std::pair<const char*, QString> states[] = {
        {"idle", Colors::TEXT_MUTED}, {"running", Colors::WARNING},  {"ok", Colors::SUCCESS},
        {"error", Colors::DANGER},    {"other", Colors::TEXT_MUTED},
    };
    for (const auto& [state, color] : states) {
        SCOPED_TRACE(state);
        window->_set_status(QStringLiteral("Texto %1").arg(state), QString::fromUtf8(state));
        EXPECT_EQ(window->status_label()->text(), QStringLiteral("Texto %1").arg(state));
        EXPECT_EQ(window->status_dot()->styleSheet(), dot_style(color));
    }
    // Leaving out the state has the same effect on the dot as "idle".
    window->_set_status(QStringLiteral("Pronto"));
    EXPECT_EQ(window->status_dot()->styleSheet(), dot_style(Colors::TEXT_MUTED));
}

struct CheckupCase {
    const char* name;
    std::function<CheckupThread*()> worker;
    QString status;
    QString dot;
    QString dialog_title;
    // Compared as a prefix, so a dialog may show more labels after these.
    QStringList dialog_labels;  // leading labels of the dialog
};

TEST_F(MainWindowTest, CheckupOutcomesSetTheStatusAndShowTheirDialog) {
    fakes::Script repaired;
    repaired.check.status = QStringLiteral("needs_update");
    repaired.check.message = QStringLiteral("Papel de parede desatualizado");
    repaired.outcome = true;

    // The status counts the problems found, not those left over: the repaired case has one problem
    // and a successful repair, so its dialog shows the ✅ while the status says 1 problem and the
    // dot takes the danger colour.
    const CheckupCase cases[] = {
        {"empty registry",
         [] { return checkup_of({}); },
         QStringLiteral("Sistema OK"),
         Colors::SUCCESS,
         QStringLiteral("Checkup Concluído"),
         {QStringLiteral("✅"), QStringLiteral("Sistema OK")}},
        {"one problem repaired",
         [=] { return checkup_of({wallpaper_entry(repaired)}); },
         QStringLiteral("Checkup concluído — 1 problema(s)"),
         Colors::DANGER,
         QStringLiteral("Checkup Concluído"),
         {QStringLiteral("✅"), QStringLiteral("Problemas corrigidos"),
          QStringLiteral("✓  1 problema(s) corrigido(s) automaticamente."),
          QStringLiteral("Detalhes:"), QStringLiteral("• Papel de parede desatualizado")}},
        {"error report",
         [] { return new FailingCheckupThread(); },
         QStringLiteral("Erro no checkup"),
         Colors::DANGER,
         QStringLiteral("Erro"),
         {QStringLiteral("❌"), QStringLiteral("Ocorreu um problema"),
          QStringLiteral("registro indisponível")}},
    };
    // One window for every case: each checkup replaces the previous worker.
    const CheckupCase* current = nullptr;
    // The lambda holds `current` by reference and reads it when a checkup starts, not now. It is
    // still null here, so the loop has to set it before each click.
    make_window([&] { return current->worker(); });
    for (const CheckupCase& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        // A new driver for each case starts with an empty list, so a size of 1 below means the
        // dialog of this case.
        FlowDriver flow;
        window->checkup_card()->button->click();
        // Checked before the event loop turns again: even a worker that is already done, as with
        // the empty registry, has not had its report handled yet, so the button is still disabled.
        EXPECT_FALSE(window->solutions_card()->button->isEnabled());
        EXPECT_TRUE(window->installer_card()->button->isEnabled());
        ASSERT_TRUE(wait_for([&] { return flow.shown.size() == 1; }));
        EXPECT_EQ(flow.shown[0].title, c.dialog_title);
        // With two expected labels, mid(0, 2) takes the first two that were shown and ignores the
        // rest.
        EXPECT_EQ(flow.shown[0].labels.mid(0, c.dialog_labels.size()), c.dialog_labels);
        EXPECT_EQ(window->status_label()->text(), c.status);
        EXPECT_EQ(window->status_dot()->styleSheet(), dot_style(c.dot));
        EXPECT_TRUE(window->checkup_card()->button->isEnabled());
        EXPECT_TRUE(window->solutions_card()->button->isEnabled());
    }
    const QString log = fakes::log_text();
    EXPECT_TRUE(log.contains(QStringLiteral("INFO - Checkup concluído — 1 problema(s)")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("ERROR - Erro durante checkup: registro indisponível")));
}

TEST_F(MainWindowTest, InstallerAndAboutWorkWhileACheckupRuns) {
    // Atomic because the test thread sets it while the worker reads it, and shared because the
    // hook is copied along with its script into the entry and the module.
    auto release = std::make_shared<std::atomic<bool>>(false);
    fakes::Script slow;
    slow.check.status = QStringLiteral("ok");
    slow.during = [release] {
        // Gives up after 1000 × 10 ms, about 10 seconds, so an assertion that leaves the test
        // before the release cannot hold the worker for ever.
        for (int i = 0; i < 1000 && !*release; ++i) {
            std::this_thread::sleep_for(10ms);
        }
    };
    make_window([=] { return checkup_of({wallpaper_entry(slow)}); });

    FlowDriver flow;
    window->checkup_card()->button->click();
    EXPECT_EQ(window->status_label()->text(), QStringLiteral("Executando checkup..."));
    EXPECT_EQ(window->status_dot()->styleSheet(), dot_style(Colors::WARNING));
    EXPECT_FALSE(window->checkup_card()->button->isEnabled());

    window->installer_card()->button->click();
    EXPECT_EQ(installer_opened, 1);
    EXPECT_EQ(installer_parent, window.get());

    // trigger() comes back only after the driver has closed the dialog, so the entry can be
    // checked without waiting.
    window->about_action()->trigger();
    ASSERT_EQ(flow.shown.size(), 1);
    EXPECT_EQ(flow.shown[0].title, QStringLiteral("Sobre Tarvo - Ombral"));
    // The worker is still held in its hook, which shows that the dialog opened beside a live
    // checkup and left both it and the status alone.
    EXPECT_TRUE(window->checkup_thread()->isRunning());
    EXPECT_EQ(window->status_label()->text(), QStringLiteral("Executando checkup..."));

    *release = true;
    // Entry 0 is the "Sobre" dialog from above; the report of the checkup becomes entry 1.
    ASSERT_TRUE(wait_for([&] { return flow.shown.size() == 2; }));
    EXPECT_EQ(flow.shown[1].labels.mid(0, 2),
              (QStringList{QStringLiteral("✅"), QStringLiteral("Sistema OK")}));
    EXPECT_EQ(window->status_label()->text(), QStringLiteral("Sistema OK"));
}

TEST_F(MainWindowTest, ClosingDuringACheckupClosesAtOnceAndEndsInOrder) {
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    fakes::Script slow;
    slow.check.status = QStringLiteral("needs_update");
    slow.during = [started, release, finished] {
        // The hook runs in check() and again if execute() is called, so only the first call
        // blocks. A later one passes straight to the end.
        if (!*started) {
            *started = true;
            for (int i = 0; i < 1000 && !*release; ++i) {
                std::this_thread::sleep_for(10ms);
            }
        }
        *finished = true;
    };
    make_window([=] { return checkup_of({wallpaper_entry(slow)}); });

    FlowDriver flow;
    window->checkup_card()->button->click();
    // Closing before the worker has entered its hook would not test a checkup in progress.
    ASSERT_TRUE(wait_for([&] { return started->load(); }));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(fakes::log_text().contains(QStringLiteral("INFO - Encerrando aplicação...")));

    CheckupThread* worker = window->checkup_thread();
    // The last assertion that can leave the test early comes before the thread is created. From
    // there on only EXPECT is used, so join() is reached; destroying a std::thread that was not
    // joined would end the program.
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(worker->isRunning());
    // The release must come from another thread, because reset() blocks this one. The 300 ms delay
    // lets the destructor start while the worker is still held.
    std::thread releaser([release] {
        std::this_thread::sleep_for(300ms);
        *release = true;
    });
    window.reset();  // waits for the worker instead of destroying it while it runs
    // Read straight after reset(): it is true only if the destructor really waited for the held
    // check to end.
    EXPECT_TRUE(finished->load());
    releaser.join();
    // Gives a report that is still queued the chance to open a dialog, and the driver, which polls
    // every 10 ms, the time to record it.
    QTest::qWait(50);
    EXPECT_TRUE(flow.shown.isEmpty());
}

struct SolutionCase {
    const char* name;
    QString id;
    bool outcome;
    QString status;
    QString dot;
    // The dialogs expected after the picker, in order; the driver does not record the picker
    // itself.
    QList<Shown> dialogs;
};

TEST_F(MainWindowTest, SolutionOutcomesByIdentifier) {
    // The dialog tells to look at the logs once, below the message.
    const QString generic = QStringLiteral("Não foi possível executar a solução.");
    // The identifier decides the dialogs. "wallpaper_fix" has its own texts for success and
    // failure, "network_troubleshoot" shows none either way, and "proxy_setup" stands for the
    // generic error. The status line and the dot depend on the outcome alone.
    const SolutionCase cases[] = {
        {"wallpaper succeeds",
         QStringLiteral("wallpaper_fix"),
         true,
         QStringLiteral("Solução executada com sucesso"),
         Colors::SUCCESS,
         {{QStringLiteral("Papel de Parede Atualizado"),
           {QStringLiteral("🖼️"), QStringLiteral("Papel de Parede Atualizado"),
            QStringLiteral("O papel de parede foi gerado e configurado com sucesso!\nAs "
                           "informações do sistema estão visíveis na tela.")}}}},
        {"wallpaper fails",
         QStringLiteral("wallpaper_fix"),
         false,
         QStringLiteral("Erro ao executar solução"),
         Colors::DANGER,
         {{QStringLiteral("Erro"),
           {QStringLiteral("❌"), QStringLiteral("Ocorreu um problema"),
            QStringLiteral("Não foi possível gerar ou configurar o papel de parede."),
            QStringLiteral("Verifique os logs para mais detalhes.")}}}},
        {"network wizard closed",
         QStringLiteral("network_troubleshoot"),
         false,
         QStringLiteral("Erro ao executar solução"),
         Colors::DANGER,
         {}},
        {"network wizard finished",
         QStringLiteral("network_troubleshoot"),
         true,
         QStringLiteral("Solução executada com sucesso"),
         Colors::SUCCESS,
         {}},
        {"proxy wizard closed",
         QStringLiteral("proxy_setup"),
         false,
         QStringLiteral("Erro ao executar solução"),
         Colors::DANGER,
         {{QStringLiteral("Erro"),
           {QStringLiteral("❌"), QStringLiteral("Ocorreu um problema"), generic,
            QStringLiteral("Verifique os logs para mais detalhes.")}}}},
    };
    for (const SolutionCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto runs = std::make_shared<int>(0);
        // The neighbours have the opposite outcome, so running the wrong entry shows. When the
        // wallpaper case succeeds, "first" and "other" would fail: the status would be the error
        // text and `runs` would stay 0.
        solutions.solutions = {fakes::solution(QStringLiteral("first"), !c.outcome),
                               fakes::solution(c.id, c.outcome, runs),
                               fakes::solution(QStringLiteral("other"), !c.outcome)};
        make_window([] { return checkup_of({}); });
        {
            // The inner block ends the driver before the next round replaces the window. The
            // picker, the solution and its dialog all finish within click(), so no wait is needed.
            FlowDriver flow(c.id);
            window->solutions_card()->button->click();
            EXPECT_EQ(*runs, 1);
            ASSERT_EQ(flow.shown.size(), c.dialogs.size());
            for (int i = 0; i < c.dialogs.size(); ++i) {
                EXPECT_EQ(flow.shown[i].title, c.dialogs[i].title);
                EXPECT_EQ(flow.shown[i].labels, c.dialogs[i].labels);
            }
        }
        EXPECT_EQ(window->status_label()->text(), c.status);
        EXPECT_EQ(window->status_dot()->styleSheet(), dot_style(c.dot));
        EXPECT_TRUE(
            fakes::log_text().contains(QStringLiteral("INFO - Executando solução: ") + c.id));
    }
}

// A closed picker must not linger, hidden, beside what the chosen solution shows: screen readers
// list it as an empty "Executar Solução" window.
TEST_F(MainWindowTest, ThePickerIsGoneOnceASolutionIsChosen) {
    solutions.solutions = {fakes::solution(QStringLiteral("wallpaper_fix"))};
    make_window([] { return checkup_of({}); });
    QStringList shown;
    bool picker_left = false;
    // A handler of its own instead of FlowDriver, because it has to look at the other windows
    // while the second dialog is still open.
    modal::Driver driver([&](QWidget* widget) {
        if (auto* picker = qobject_cast<SolutionsDialog*>(widget)) {
            QTest::mousePress(picker->cards().first(), Qt::LeftButton);
            picker->accept();
            return;
        }
        shown.append(widget->windowTitle());
        // topLevelWidgets() lists hidden windows as well, so a picker that was closed but not
        // destroyed is found.
        const QWidgetList windows = QApplication::topLevelWidgets();
        picker_left = std::any_of(windows.begin(), windows.end(), [](QWidget* window) {
            return qobject_cast<SolutionsDialog*>(window) != nullptr;
        });
        static_cast<QDialog*>(widget)->accept();
    });
    window->solutions_card()->button->click();
    // Has to hold before the next check means anything: `picker_left` starts as false and is set
    // only when this dialog is seen.
    ASSERT_EQ(shown, QStringList{QStringLiteral("Papel de Parede Atualizado")});
    EXPECT_FALSE(picker_left);
}

TEST_F(MainWindowTest, CancelledPickerAndEmptyCatalogue) {
    solutions.solutions = {fakes::solution(QStringLiteral("wallpaper_fix"))};
    make_window([] { return checkup_of({}); });
    {
        FlowDriver cancel;
        window->solutions_card()->button->click();
        EXPECT_TRUE(cancel.shown.isEmpty());
    }
    EXPECT_EQ(window->status_label()->text(), QStringLiteral("Pronto"));
    // The muted dot, not the success colour of the start, shows that cancelling sets the status
    // anew.
    EXPECT_EQ(window->status_dot()->styleSheet(), dot_style(Colors::TEXT_MUTED));

    solutions.solutions.clear();
    // A status that differs from "Pronto" makes it visible at the end that an empty catalogue
    // leaves the status line alone.
    window->_set_status(QStringLiteral("Sistema OK"), QStringLiteral("ok"));
    // The identifier is never used if all goes well, as no picker should open. If one did, it
    // would not be recorded and the size check would fail.
    FlowDriver flow(QStringLiteral("wallpaper_fix"));
    window->solutions_card()->button->click();
    ASSERT_EQ(flow.shown.size(), 1);
    EXPECT_EQ(flow.shown[0].title, QStringLiteral("Nenhuma solução disponível"));
    EXPECT_EQ(flow.shown[0].labels,
              (QStringList{QStringLiteral("ℹ️"), QStringLiteral("Nenhuma solução disponível"),
                           QStringLiteral("Nenhuma solução de troubleshooting está disponível no "
                                          "momento.")}));
    EXPECT_EQ(window->status_label()->text(), QStringLiteral("Sistema OK"));
}

TEST_F(MainWindowTest, CardButtonsWorkFromTheKeyboard) {
    make_window([] { return checkup_of({}); });
    // QApplication::focusWidget() follows setFocus() only in the active window, so the window is
    // made active before any focus is moved.
    QApplication::setActiveWindow(window.get());
    window->installer_card()->button->setFocus();
    QTest::keyClick(window->installer_card()->button, Qt::Key_Return);
    EXPECT_TRUE(wait_for([&] { return installer_opened == 1; }));

    // Tab runs through the three card buttons from left to right.
    window->checkup_card()->button->setFocus();
    QTest::keyClick(window->checkup_card()->button, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->solutions_card()->button);
    QTest::keyClick(window->solutions_card()->button, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->installer_card()->button);

    // F1 opens "Sobre" without the mouse.
    FlowDriver flow;
    QTest::keyClick(window.get(), Qt::Key_F1);
    ASSERT_TRUE(wait_for([&] { return flow.shown.size() == 1; }));
    EXPECT_EQ(flow.shown[0].title, QStringLiteral("Sobre Tarvo - Ombral"));
}

// Alt alone, as on Windows, puts the menu bar under the keyboard (the Fusion style allows it);
// Enter opens the menu and Enter again chooses "Sobre".
TEST_F(MainWindowTest, AltAloneTakesTheKeyboardToTheMenu) {
    make_window([] { return checkup_of({}); });
    QApplication::setActiveWindow(window.get());
    QWidget* button = window->checkup_card()->button;
    button->setFocus();
    // Press and release follow each other with no other key between them; a key in between would
    // make it a shortcut and not Alt alone.
    QTest::keyPress(button, Qt::Key_Alt);
    QTest::keyRelease(button, Qt::Key_Alt);
    QMenuBar* bar = window->menuBar();
    ASSERT_NE(bar->activeAction(), nullptr);
    EXPECT_EQ(bar->activeAction()->text(), QStringLiteral("Configurações"));

    FlowDriver flow;
    // Fetched before Enter is sent, since the bar's active action may change once the menu opens.
    // The open menu is a popup and not a modal widget, so the driver leaves it alone.
    QMenu* menu = bar->activeAction()->menu();
    QTest::keyClick(bar, Qt::Key_Return);
    // Enter sent to a menu that is not open yet would choose nothing. The second Enter also relies
    // on "Sobre" being the entry that is highlighted on opening.
    ASSERT_TRUE(wait_for([&] { return menu->isVisible(); }));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(wait_for([&] { return flow.shown.size() == 1; }));
    EXPECT_EQ(flow.shown[0].title, QStringLiteral("Sobre Tarvo - Ombral"));
}

// The checkup disables its own button, which sends the focus on to "Ver Aplicativos"; once the
// report is in and its dialog closed, the focus is back where the checkup was started.
TEST_F(MainWindowTest, FocusReturnsToTheButtonThatStartedTheCheckup) {
    make_window([] { return checkup_of({}); });
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QPushButton* start = window->checkup_card()->button;
    start->setFocus(Qt::TabFocusReason);
    FlowDriver flow;
    QTest::keyClick(start, Qt::Key_Return);
    // The focus skips "Ver Soluções" because that button is disabled during a checkup too.
    // window->focusWidget() is used since it keeps its answer when another window is active.
    EXPECT_EQ(window->focusWidget(), window->installer_card()->button);  // while it runs
    ASSERT_TRUE(wait_for([&] { return flow.shown.size() == 1; }));
    EXPECT_EQ(flow.shown[0].title, QStringLiteral("Checkup Concluído"));
    // The driver records a dialog before it accepts it, so the size of 1 above does not yet prove
    // that the dialog is closed.
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    // The window gives the focus to this widget whenever it is active again.
    EXPECT_EQ(window->focusWidget(), start);
}

}  // namespace

namespace {

// Whatever escapes the installer is logged and shown, and the window stays usable; a failure of
// a type of its own has no text, so the dialog says that it is unknown.
TEST_F(MainWindowTest, AFailureThatEscapesTheInstallerIsLoggedAndShown) {
    struct Case {
        std::function<void()> fail;
        QString text;
    };
    // One failure with a message of its own and one that is not a std::exception: an int has no
    // what(), so the fixed text must appear instead.
    const Case cases[] = {
        {[] { throw std::runtime_error("catálogo ilegível"); },
         QStringLiteral("catálogo ilegível")},
        {[] { throw 42; }, QStringLiteral("erro desconhecido")},
    };
    for (const Case& c : cases) {
        // Built by hand because make_window installs a callback that only counts. The callback
        // refers to `c`, which is fine as it runs only during the click in this round.
        window = std::make_unique<MainWindow>(
            solutions, [] { return checkup_of({}); }, [&](QWidget*) { c.fail(); });
        window->show();
        FlowDriver flow;
        window->installer_card()->button->click();
        ASSERT_EQ(flow.shown.size(), 1);
        EXPECT_EQ(flow.shown[0].title, QStringLiteral("Erro"));
        EXPECT_TRUE(flow.shown[0].labels.contains(c.text)) << c.text.toStdString();
        EXPECT_TRUE(fakes::log_text().contains(
            QStringLiteral("Tarvo_Ombral.MainWindow - ERROR - Erro ao abrir instalador: ") +
            c.text));
        // A failed installer changes neither the status line nor its button, so the user can try
        // again.
        EXPECT_EQ(window->status_label()->text(), QStringLiteral("Pronto"));
        EXPECT_TRUE(window->installer_card()->button->isEnabled());
    }
}

}  // namespace
