#include "common/theme.h"
#include "modules/network_troubleshoot/main.h"
#include "modules/network_troubleshoot/views/step_widgets.h"
#include "modules/network_troubleshoot/views/wizard_window.h"
#include "network_test_support.h"
#include "support/in_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using namespace network_troubleshoot;
using network_test::FakePing;
using network_test::LogCursor;

namespace {

// Calls `handle` with the first modal window other than `except` that opens within a few
// seconds; gives up quietly after that. Watching stops when the returned timer is destroyed.
std::unique_ptr<QTimer> when_modal(std::function<void(QWidget*)> handle,
                                   QWidget* except = nullptr) {
    auto timer = std::make_unique<QTimer>();
    QTimer* raw = timer.get();
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(raw, &QTimer::timeout, [raw, tries, handle, except] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != except) {
            raw->stop();
            handle(modal);
        } else if (++*tries > 500) {
            raw->stop();
        }
    });
    timer->start();
    return timer;
}

QStringList label_texts(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

struct Dialog {
    QString title;
    QStringList labels;
};

// Closes the wizard as a user would, with Escape or the title bar's close button: it goes at once,
// rejected.
void close_and_expect_rejected(WizardWindow& wizard, bool escape) {
    if (escape) {
        QTest::keyClick(&wizard, Qt::Key_Escape);
    } else {
        wizard.close();
    }
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

Step3Widget* test_page(WizardWindow& wizard) {
    return static_cast<Step3Widget*>(wizard.step_widgets().at(2));
}

// Colour painted a little left of a circle's centre (clear of its glyph), or at a line's middle.
QString painted(QWidget* widget, bool circle) {
    QApplication::processEvents();  // lays out a freshly rebuilt row
    const QImage image = widget->window()->grab().toImage();
    const QPoint centre = widget->mapTo(widget->window(), widget->rect().center());
    const QPoint at = circle ? centre - QPoint(8, 0) : centre;
    return QColor(image.pixel(at)).name().toUpper();
}

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override { ping_.answer_all(false); }

    void online(bool yes) { ping_.answer_all(yes); }

    // Shows the wizard and walks it to step 3.
    void to_last_step(WizardWindow& wizard) {
        wizard.show();
        wizard.next_button()->click();
        wizard.next_button()->click();
        ASSERT_EQ(wizard.validator().current_step(), 3);
    }

    // Clicks "Concluir" (or runs `trigger`) and reports the information dialog that it shows,
    // after closing it.
    Dialog finish(WizardWindow& wizard, const std::function<void()>& trigger = {}) {
        Dialog seen;
        auto watch = when_modal(
            [&seen](QWidget* modal) {
                seen = {modal->windowTitle(), label_texts(modal)};
                static_cast<QDialog*>(modal)->accept();
            },
            &wizard);
        if (trigger) {
            trigger();
        } else {
            wizard.next_button()->click();
        }
        return seen;
    }

    FakePing ping_{"wizard-ping"};
};

}  // namespace

TEST_F(WizardTest, OpensOnStepOneWithTheFirstCircleCurrent) {
    LogCursor log;
    WizardWindow wizard;
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), "Verificação de Cabos de Rede");
    EXPECT_EQ(wizard.size(), QSize(780, 680));
    EXPECT_EQ(wizard.minimumSize(), QSize(680, 620));
    EXPECT_EQ(wizard.step_label()->text(), "Etapa 1 de 3");
    EXPECT_EQ(wizard.content_stack()->currentIndex(), 0);
    EXPECT_FALSE(wizard.back_button()->isEnabled());
    EXPECT_EQ(wizard.next_button()->text(), "Próximo →");
    EXPECT_TRUE(wizard.next_button()->isEnabled());
    EXPECT_EQ(wizard.back_button()->text(), "← Voltar");
    EXPECT_EQ(wizard.cancel_button()->text(), "Cancelar");
    EXPECT_FALSE(wizard.test_result());
    EXPECT_TRUE(log.lines("WizardWindow").contains("INFO - Wizard de troubleshooting iniciado"));

    QLayout* row = wizard.step_indicator()->layout();
    ASSERT_EQ(row->count(), 5);  // circle, line, circle, line, circle
    const QStringList texts = {"1", "", "2", "", "3"};
    const QStringList colours = {Colors::PRIMARY, Colors::HEADER_SURFACE, Colors::HEADER_SURFACE,
                                 Colors::HEADER_SURFACE, Colors::HEADER_SURFACE};
    for (int i = 0; i < row->count(); ++i) {
        QWidget* item = row->itemAt(i)->widget();
        if (i % 2 == 0) {
            EXPECT_EQ(static_cast<QLabel*>(item)->text(), texts[i]);
            EXPECT_EQ(item->size(), QSize(28, 28));
        }
        EXPECT_EQ(painted(item, i % 2 == 0), colours[i]) << "item " << i;
    }
}

// The header ends in its border line from edge to edge: the step indicator, which paints a
// background of its own, stays above it.
TEST_F(WizardTest, TheHeaderEndsInOneLineAcrossTheWholeWidth) {
    WizardWindow wizard;
    wizard.show();
    QApplication::processEvents();
    auto* header = wizard.findChild<QWidget*>(QStringLiteral("wizardHeader"));
    ASSERT_NE(header, nullptr);
    const QImage image = wizard.grab().toImage();
    for (int x : {2, header->width() / 2, header->width() - 3}) {
        const QPoint at = header->mapTo(&wizard, QPoint(x, header->height() - 1));
        EXPECT_EQ(QColor(image.pixel(at)).name().toUpper(), Colors::HEADER_SURFACE) << "x " << x;
        const QPoint above = at - QPoint(0, 1);
        EXPECT_EQ(QColor(image.pixel(above)).name().toUpper(), Colors::HEADER_BG) << "x " << x;
    }
}

TEST_F(WizardTest, NextMarksTheStepDoneAndBackReturns) {
    WizardWindow wizard;
    wizard.show();
    LogCursor log;
    wizard.next_button()->click();
    EXPECT_EQ(wizard.step_label()->text(), "Etapa 2 de 3");
    EXPECT_EQ(wizard.content_stack()->currentIndex(), 1);
    EXPECT_TRUE(wizard.back_button()->isEnabled());
    EXPECT_EQ(wizard.next_button()->text(), "Próximo →");
    EXPECT_TRUE(wizard.validator().is_step_completed(1));
    EXPECT_EQ(log.lines(), QStringList({"StepValidator - INFO - Etapa 1 marcada como concluída",
                                        "StepValidator - INFO - Avançou para etapa 2",
                                        "WizardWindow - INFO - Avançou para etapa 2"}));

    QLayout* row = wizard.step_indicator()->layout();
    EXPECT_EQ(static_cast<QLabel*>(row->itemAt(0)->widget())->text(), "✓");
    EXPECT_EQ(static_cast<QLabel*>(row->itemAt(2)->widget())->text(), "2");
    const QStringList colours = {Colors::SUCCESS, Colors::SUCCESS, Colors::PRIMARY,
                                 Colors::HEADER_SURFACE, Colors::HEADER_SURFACE};
    for (int i = 0; i < row->count(); ++i) {
        EXPECT_EQ(painted(row->itemAt(i)->widget(), i % 2 == 0), colours[i]) << "item " << i;
    }

    wizard.back_button()->click();
    EXPECT_EQ(wizard.step_label()->text(), "Etapa 1 de 3");
    EXPECT_FALSE(wizard.back_button()->isEnabled());
    EXPECT_TRUE(wizard.validator().is_step_completed(1));
    EXPECT_EQ(painted(row->itemAt(0)->widget(), true), Colors::PRIMARY);
}

TEST_F(WizardTest, EnterMovesOnFromACheckboxOfTheFirstPage) {
    WizardWindow wizard;
    wizard.show();
    QWidget* checkbox = wizard.findChild<QCheckBox*>();
    ASSERT_NE(checkbox, nullptr);
    checkbox->setFocus();
    QTest::keyClick(checkbox, Qt::Key_Return);
    EXPECT_EQ(wizard.step_label()->text(), "Etapa 2 de 3");
}

TEST_F(WizardTest, ConcluirWaitsForATestWhateverItsOutcome) {
    WizardWindow wizard;
    to_last_step(wizard);
    EXPECT_EQ(wizard.step_label()->text(), "Etapa 3 de 3");
    EXPECT_EQ(wizard.next_button()->text(), "Concluir");
    EXPECT_FALSE(wizard.next_button()->isEnabled());

    online(false);
    ASSERT_TRUE(network_test::run_test(test_page(wizard)));
    EXPECT_TRUE(wizard.next_button()->isEnabled());
    EXPECT_FALSE(wizard.test_result());

    wizard.back_button()->click();
    EXPECT_EQ(wizard.content_stack()->currentIndex(), 1);
    EXPECT_EQ(wizard.next_button()->text(), "Próximo →");
    EXPECT_TRUE(wizard.next_button()->isEnabled());
    wizard.next_button()->click();
    EXPECT_EQ(wizard.next_button()->text(), "Concluir");
    EXPECT_TRUE(wizard.next_button()->isEnabled());  // the page kept its outcome
}

TEST_F(WizardTest, FinishingDialogFollowsTheLastOutcome) {
    const QString restored =
        "A conexão de internet foi restabelecida com sucesso!\nO problema foi "
        "resolvido.";
    const QString support =
        "A conexão não foi restabelecida após o diagnóstico.\nPor favor, abra "
        "um chamado para o suporte técnico.";
    struct Case {
        std::vector<bool> outcomes;
        QString title;
        QString icon;
        QString message;
        QString contact = {};  // the build's support contact
    };
    const std::vector<Case> cases = {
        {{true}, "Conexão Restabelecida", "✅", restored},
        {{false}, "Suporte Necessário", "🎫", support},
        {{false},
         "Suporte Necessário",
         "🎫",
         support + "\nContato do suporte: Ramal 4321",
         "Ramal 4321"},
        {{true}, "Conexão Restabelecida", "✅", restored, "Ramal 4321"},
        {{true, false}, "Suporte Necessário", "🎫", support},
        {{false, true}, "Conexão Restabelecida", "✅", restored},
    };
    for (const Case& c : cases) {
        qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", c.contact.toUtf8());
        WizardWindow wizard;
        to_last_step(wizard);
        for (bool outcome : c.outcomes) {
            online(outcome);
            ASSERT_TRUE(network_test::run_test(test_page(wizard)));
        }
        const Dialog dialog = finish(wizard);
        EXPECT_EQ(dialog.title, c.title);
        EXPECT_TRUE(dialog.labels.contains(c.icon));
        EXPECT_TRUE(dialog.labels.contains(c.message));
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
        EXPECT_FALSE(wizard.isVisible());
    }
}

TEST_F(WizardTest, CancelAsksAndOnlyYesCloses) {
    WizardWindow wizard;
    wizard.show();
    wizard.next_button()->click();

    QString title, text;
    bool no_is_default = false;
    auto answer = [&](QMessageBox::StandardButton button) {
        auto watch = when_modal(
            [&, button](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                title = box->windowTitle();
                text = box->text();
                no_is_default = box->defaultButton() == box->button(QMessageBox::No);
                box->button(button)->click();
            },
            &wizard);
        wizard.cancel_button()->click();
    };

    answer(QMessageBox::No);
    EXPECT_EQ(title, "Cancelar Wizard");
    EXPECT_EQ(text, "Deseja cancelar o wizard de diagnóstico?");
    EXPECT_TRUE(no_is_default);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.validator().current_step(), 2);
    EXPECT_TRUE(wizard.back_button()->isEnabled());

    answer(QMessageBox::Yes);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

TEST_F(WizardTest, TitleBarCloseAndEscapeRejectWithoutAQuestion) {
    for (bool escape : {false, true}) {
        WizardWindow wizard;
        wizard.show();
        wizard.next_button()->click();
        bool asked = false;
        auto watch = when_modal(
            [&asked](QWidget* modal) {
                asked = true;
                static_cast<QDialog*>(modal)->reject();
            },
            &wizard);
        close_and_expect_rejected(wizard, escape);
        QTest::qWait(50);  // a question box, had one been opened, would have been seen by now
        EXPECT_FALSE(asked);
    }
}

TEST_F(WizardTest, ExecuteTellsWhetherTheUserFinished) {
    enum Ending { Finish, CancelYes, CloseOnStep2 };
    struct Case {
        Ending ending;
        bool online;
        bool result;
        int code;
    };
    const std::vector<Case> cases = {
        {Finish, true, true, 1},
        {Finish, false, true, 1},  // finishing counts, whatever the test said
        {CancelYes, true, false, 0},
        {CloseOnStep2, true, false, 0},
    };
    for (const Case& c : cases) {
        online(c.online);
        bool saw_wizard = false;
        auto watch = when_modal([&](QWidget* modal) {
            auto* wizard = qobject_cast<WizardWindow*>(modal);
            ASSERT_NE(wizard, nullptr);
            saw_wizard = true;
            EXPECT_EQ(wizard->validator().current_step(), 1);  // every run starts afresh
            wizard->next_button()->click();
            switch (c.ending) {
                case Finish:
                    wizard->next_button()->click();
                    ASSERT_TRUE(network_test::run_test(test_page(*wizard)));
                    {
                        auto info = when_modal(
                            [](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); },
                            wizard);
                        wizard->next_button()->click();
                    }
                    break;
                case CancelYes: {
                    auto box_watch = when_modal(
                        [](QWidget* box) {
                            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
                        },
                        wizard);
                    wizard->cancel_button()->click();
                    break;
                }
                case CloseOnStep2:
                    wizard->close();
                    break;
            }
        });
        LogCursor log;
        NetworkTroubleshootModule module;
        EXPECT_EQ(module.execute(), c.result);
        EXPECT_TRUE(saw_wizard);
        EXPECT_EQ(
            log.lines("NetworkTroubleshoot"),
            QStringList({"INFO - Iniciando wizard de troubleshooting de rede...",
                         QStringLiteral("INFO - Wizard concluído com resultado: %1").arg(c.code)}));
    }
}

TEST_F(WizardTest, CheckReportsConnectivityWithoutAWindow) {
    struct Case {
        bool online;
        QString status;
        QString message;
    };
    for (const Case& c : std::vector<Case>{{true, "ok", "Conectividade OK"},
                                           {false, "error", "Sem conectividade"}}) {
        online(c.online);
        const CheckResult result = NetworkTroubleshootModule().check();
        EXPECT_EQ(result.module, QString("Network Troubleshoot"));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(result.current.has_value());
        EXPECT_FALSE(result.expected.has_value());
        EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
    }
    EXPECT_EQ(ping_.calls().size(), 4);  // two hosts per check
}

namespace {

// Sends a key where the keyboard would: to the focused widget, or to the window when none.
void press(QWidget* window, Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, key);
}

}  // namespace

// The pings run off the window thread: the window keeps painting "Testando conectividade...",
// and what is clicked or typed meanwhile neither runs a second test nor finishes the wizard
// afterwards.
TEST_F(WizardTest, InputDuringTheTestChangesNothing) {
    WizardWindow wizard;
    to_last_step(wizard);
    QApplication::setActiveWindow(&wizard);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    online(true);
    for (const QString& host : network_troubleshoot::config::NETWORK_TEST_HOSTS()) {
        ping_.slow(host.toStdString());
    }
    Step3Widget* page = test_page(wizard);
    QSignalSpy completed(page, &Step3Widget::test_completed);

    QTest::mouseClick(page->test_button(), Qt::LeftButton);
    QTest::mouseClick(page->test_button(), Qt::LeftButton);   // a double click
    QTest::mouseClick(wizard.next_button(), Qt::LeftButton);  // the greyed "Concluir"
    QTest::mouseClick(wizard.back_button(), Qt::LeftButton);
    press(&wizard, Qt::Key_Return);
    press(&wizard, Qt::Key_Space);
    QTest::qWait(300);  // the window handles events meanwhile
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_EQ(page->result_label()->text(), "Testando conectividade...");
    EXPECT_FALSE(page->test_button()->isEnabled());
    for (QPushButton* button :
         {wizard.back_button(), wizard.cancel_button(), wizard.next_button()}) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return !completed.isEmpty(); }, 20000));
    QTest::qWait(100);  // anything left over from the input above would show by now
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(ping_.calls().size(),
              network_troubleshoot::config::NETWORK_TEST_HOSTS().size());  // one test
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.validator().current_step(), 3);
    EXPECT_EQ(page->result_label()->text(), "✓  Conexão restabelecida! O problema foi resolvido.");
    EXPECT_TRUE(page->test_button()->isEnabled());
    EXPECT_TRUE(wizard.back_button()->isEnabled());
    EXPECT_TRUE(wizard.cancel_button()->isEnabled());
    EXPECT_TRUE(wizard.next_button()->isEnabled());

    // Enter now finishes the wizard rather than testing again.
    const Dialog seen = finish(wizard, [&] { press(&wizard, Qt::Key_Return); });
    EXPECT_EQ(seen.title, "Conexão Restabelecida");
    EXPECT_EQ(ping_.calls().size(), network_troubleshoot::config::NETWORK_TEST_HOSTS().size());
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

namespace {

// Pixels of a clearly red hue: the ghost danger button's text and outline.
int reddish_pixels(QWidget* button) {
    const QImage image = button->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() - std::max(c.green(), c.blue()) > 50;
        }
    }
    return count;
}

}  // namespace

TEST_F(WizardTest, CancelLooksDisabledWhileTheTestRuns) {
    WizardWindow wizard;
    to_last_step(wizard);
    for (const QString& host : network_troubleshoot::config::NETWORK_TEST_HOSTS()) {
        ping_.slow(host.toStdString());
    }
    Step3Widget* page = test_page(wizard);
    QSignalSpy completed(page, &Step3Widget::test_completed);
    EXPECT_GT(reddish_pixels(wizard.cancel_button()), 20);
    page->test_button()->click();
    ASSERT_FALSE(wizard.cancel_button()->isEnabled());
    // Grey text and outline, like a disabled outlined button; nothing red is left.
    EXPECT_EQ(reddish_pixels(wizard.cancel_button()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !completed.isEmpty(); }, 20000));
    EXPECT_GT(reddish_pixels(wizard.cancel_button()), 20);
}

// After every page change the focus is on the page's first control (on "Próximo" when the page
// has none), never on the page's scroll area, which shows no focus and takes no key.
TEST_F(WizardTest, FocusLandsOnTheFirstControlOfEachPage) {
    WizardWindow wizard;
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    const auto focused_text = [] {
        QWidget* focused = QApplication::focusWidget();
        if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
            return button->text();
        }
        return QString::fromLatin1(focused ? focused->metaObject()->className() : "nothing");
    };
    const QString first_box = "Cabo conectado ao computador e ao roteador";
    EXPECT_EQ(focused_text(), first_box);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Enter moves on
    EXPECT_EQ(wizard.step_label()->text(), "Etapa 2 de 3");
    EXPECT_EQ(focused_text(), "Próximo →");  // a page of texts only

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(wizard.step_label()->text(), "Etapa 3 de 3");
    EXPECT_EQ(focused_text(), "▶  Testar Conexão");

    wizard.back_button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(wizard.back_button(), Qt::Key_Return);
    EXPECT_EQ(wizard.step_label()->text(), "Etapa 2 de 3");
    EXPECT_EQ(focused_text(), "Próximo →");
    wizard.back_button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(wizard.back_button(), Qt::Key_Return);
    EXPECT_EQ(wizard.step_label()->text(), "Etapa 1 de 3");
    EXPECT_EQ(focused_text(), first_box);
}

// A screen reader reads the test's outcome with the button the focus then moves to: Qt tells it
// nothing of the result label's new text. Leaving the page drops the outcome from the button.
TEST_F(WizardTest, TheButtonFocusedAfterTheTestIsDescribedByItsOutcome) {
    WizardWindow wizard;
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    to_last_step(wizard);
    const struct {
        bool online;
        QString outcome;
    } runs[] = {
        {false,
         "A conexão ainda não foi restabelecida. É necessário abrir um chamado para o "
         "suporte."},
        {true, "Conexão restabelecida! O problema foi resolvido."},
    };
    for (const auto& run : runs) {
        online(run.online);
        ASSERT_TRUE(network_test::run_test(test_page(wizard)));
        EXPECT_EQ(QApplication::focusWidget(), wizard.next_button());
        EXPECT_EQ(wizard.next_button()->accessibleDescription(), run.outcome);
    }
    wizard.back_button()->click();
    EXPECT_EQ(wizard.next_button()->accessibleDescription(), QString());
}

// A page longer than the window scrolls with Page Down and Page Up wherever the focus is, since
// its scroll area takes no focus of its own.
TEST_F(WizardTest, PageKeysScrollAPageLongerThanTheWindow) {
    WizardWindow wizard;
    ASSERT_TRUE(in_view::shown_active_at(wizard, QSize(680, 420)));
    auto* scroll = wizard.step_widgets()[0]->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (QWidget* focused : std::initializer_list<QWidget*>{
             QApplication::focusWidget(), wizard.next_button()}) {  // a check box, then a button
        focused->setFocus(Qt::TabFocusReason);
        bar->setValue(0);
        QTest::keyClick(focused, Qt::Key_PageDown);
        EXPECT_GT(bar->value(), 0);
        QTest::keyClick(focused, Qt::Key_PageUp);
        EXPECT_EQ(bar->value(), 0);
    }
    EXPECT_EQ(wizard.step_label()->text(), "Etapa 1 de 3");
}

// The title-bar button and Escape close the wizard at once while its test still pings, and the
// pings' late outcome touches nothing: not the closed wizard's pages, nor a wizard opened next
// in the same session, whose own test ends with its own outcome.
TEST_F(WizardTest, ClosingDuringTheTestLeavesTheNextRunUntouched) {
    const std::string first_host =
        network_troubleshoot::config::NETWORK_TEST_HOSTS().first().toStdString();
    for (bool escape : {false, true}) {
        online(false);
        ping_.hang(first_host);  // the closed wizard is still pinging when it goes
        {
            WizardWindow wizard;
            to_last_step(wizard);
            QSignalSpy completed(test_page(wizard), &Step3Widget::test_completed);
            test_page(wizard)->test_button()->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return ping_.calls().size() == 1; }, 5000));
            close_and_expect_rejected(wizard, escape);
            EXPECT_TRUE(completed.isEmpty());  // closed before the pings ended
        }
        std::filesystem::remove(ping_.dir() / ("hang-" + first_host));

        online(true);
        WizardWindow next;
        to_last_step(next);
        EXPECT_FALSE(next.next_button()->isEnabled());
        ASSERT_TRUE(network_test::run_test(test_page(next)));
        online(false);  // what the closed wizard's test would find, had it gone on
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
        QApplication::processEvents();  // its outcome, had it been delivered, would show now
        EXPECT_TRUE(next.test_result());
        EXPECT_EQ(test_page(next)->result_label()->text(),
                  "✓  Conexão restabelecida! O problema foi resolvido.");
        EXPECT_TRUE(next.isVisible());
        EXPECT_EQ(next.validator().current_step(), 3);
        std::filesystem::remove(ping_.dir() / "calls");
    }
}

// A wizard closed while its test pings stops them: the ping under way is killed and no further
// host is pinged, so nothing runs on unseen nor holds up the program's exit.
TEST_F(WizardTest, ClosingDuringTheTestStopsItsPings) {
    const std::string first_host =
        network_troubleshoot::config::NETWORK_TEST_HOSTS().first().toStdString();
    online(false);
    ping_.hang(first_host);
    network_test::LogCursor log;
    long hanging = 0;
    {
        WizardWindow wizard;
        to_last_step(wizard);
        test_page(wizard)->test_button()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return (hanging = ping_.pid()) > 0; }, 5000));
        close_and_expect_rejected(wizard, true);
    }
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    EXPECT_EQ(ping_.calls().size(), 1);
    EXPECT_NE(kill(static_cast<pid_t>(hanging), 0), 0);  // killed and reaped
    const QStringList lines = log.lines(QStringLiteral("NetworkChecker"));
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO - Teste de conectividade interrompido")))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Conectividade:")));
}

// An outcome that wraps to several lines (the support contact below the advice) comes into view
// whole, its last line and border included, on a window shorter than the page.
TEST_F(WizardTest, AnOutcomeOfSeveralLinesComesIntoViewWhole) {
    qputenv("TARVO_OMBRAL_SUPPORT_CONTACT",
            "Ramal 4321 — suporte.ti@quelvane.example, de segunda a sexta das 8h às 18h");
    WizardWindow wizard;
    wizard.setMinimumSize(0, 0);
    wizard.resize(780, 512);  // 150 % on a 1366 x 768 screen
    to_last_step(wizard);
    QApplication::setActiveWindow(&wizard);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    online(false);
    ASSERT_TRUE(network_test::run_test(test_page(wizard)));
    qunsetenv("TARVO_OMBRAL_SUPPORT_CONTACT");
    QApplication::processEvents();  // the layout as it is drawn
    QLabel* outcome = test_page(wizard)->result_label();
    EXPECT_TRUE(outcome->text().endsWith("de segunda a sexta das 8h às 18h"));
    EXPECT_TRUE(in_view::shows_whole(outcome));
}
