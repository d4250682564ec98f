/*
 * Drives the proxy setup pages, the wizard window and the module through real Qt widgets with
 * simulated clicks and keys, then checks the texts, styles, signals and log lines that result.
 * Where a test needs certain proxy settings, it seeds the hive before pressing the button that
 * reads or writes them. Actions run off the window thread, so a test waits for the button or the
 * signal before it reads an outcome. Modal dialogs block the call that opens them, so the code
 * that answers one is scheduled before the click or call that opens it. Widgets are mostly found
 * by object name, which makes those names part of what is checked.
 */
#include "common/theme.h"
#include "common/views/dialogs.h"
#include "common/widgets.h"
#include "modules/proxy_setup/main.h"
#include "modules/proxy_setup/services/proxy_service.h"
#include "modules/proxy_setup/views/step_widgets.h"
#include "modules/proxy_setup/views/wizard_window.h"

#include "proxy_fixture.h"
#include "support/in_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <functional>
#include <memory>

using namespace proxy_setup;
using namespace proxy_test;

namespace {

// The address the pages announce and verify against. Seeded into the hive it counts as correct
// only together with an enable value of 1.
const std::string kServer = "10.0.0.1:3128";

// Every page test applies through a fake netsh that succeeds.
class ProxyPages : public ::testing::Test {
protected:
    // A script that just exits with 0 takes netsh out of the question, so an apply that fails in
    // these tests fails because of the hive.
    void SetUp() override { install_fake_netsh("netsh-ok", "exit 0"); }
};

// Runs `action` on the active modal widget once it is a T (polled, bounded to about 5 s).
template <typename T>
void when_modal(std::function<void(T*)> action, int attempts = 500) {
    // The timer fires only while an event loop runs, and a modal dialog's own loop counts. The
    // call returns at once, so it must come before whatever opens the dialog. `action` is captured
    // by value because this frame is gone by then; whatever the action itself refers to must still
    // be alive.
    QTimer::singleShot(10, [action, attempts] {
        // The cast also filters by kind: while the wizard is the active modal widget, a wait for
        // an InfoDialog opened from it keeps polling until that dialog is on top.
        if (auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            action(modal);
        } else if (attempts > 0) {
            // Each retry is a new 10 ms timer with one attempt fewer, so 500 attempts make up the
            // 5 s.
            when_modal<T>(action, attempts - 1);
        } else {
            ADD_FAILURE() << "no modal dialog of the expected kind appeared";
        }
    });
}

// Finds a descendant at any depth by object name. T must match the widget's class as well, so a
// name on a widget of another class counts as not found.
template <typename T = QWidget>
T* child(QWidget* parent, const char* name) {
    auto* found = parent->findChild<T*>(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. The
    // failure is recorded with the name and the null pointer still goes back to the caller.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Gathers the texts of all labels below `parent`, for checking labels that a test does not look up
// by name.
QStringList label_texts(QWidget* parent) {
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

// Takes the first label inside the banner, so a banner has to contain one.
QString banner_text(const QFrame* banner) {
    return banner->findChild<QLabel*>()->text();
}

// Holds copies rather than widget pointers, since the page overwrites its labels once the outcome
// arrives. The "unset" default tells a page without a detail label from one whose detail label has
// been emptied.
struct RunningState {
    QString text;
    QString style;
    bool button_enabled = true;
    QString detail = QStringLiteral("unset");
};

// The look of the page right after its action button was pressed, while the action runs.
RunningState running_state(QWidget* page, QPushButton* button) {
    // Has to run straight after the click, with no event handling in between, or the outcome may
    // already have replaced the running state.
    RunningState state;
    state.text = child<QLabel>(page, "resultLabel")->text();
    state.style = child<QLabel>(page, "resultLabel")->styleSheet();
    state.button_enabled = button->isEnabled();
    // Looked up directly instead of through child(), because a page without this label is not a
    // failure here.
    if (auto* detail = page->findChild<QLabel*>(QStringLiteral("detailLabel"))) {
        state.detail = detail->text();
    }
    return state;
}

// Clicks a page's action button and waits (bounded) for the action, which runs off the window
// thread: the button stays disabled until the outcome is shown.
bool click_and_wait(QPushButton* button) {
    // The click handler has to disable the button before it returns; otherwise the wait below
    // would find it enabled and end before the action did. A button that is already disabled
    // ignores the click, and the wait then returns false if nothing enables it.
    QTest::mouseClick(button, Qt::LeftButton);
    // qWaitFor handles events while it polls, which lets the outcome reach the page. After 20 s it
    // gives up and returns false, so callers wrap the call in ASSERT_TRUE.
    return QTest::qWaitFor([button] { return button->isEnabled(); }, 20000);
}

// Compared as a whole string, so even a change of spacing or property order in the page's style
// makes the tests fail.
const QString kRunningStyle = QStringLiteral("color: #2563EB; background: transparent;");

// --- pages -----------------------------------------------------------------------------------

TEST_F(ProxyPages, Step1ShowsWhatWillBeConfigured) {
    Step1Widget page;
    page.show();
    // Step 1 has no action to run and is complete from the start, while steps 2 and 3 become
    // complete only after their action has ended.
    EXPECT_TRUE(page.is_complete());
    EXPECT_EQ(page.step_number(), 1);

    auto* title = child<QLabel>(&page, "stepTitle");
    EXPECT_EQ(title->text(), QStringLiteral("Informações do Proxy"));
    EXPECT_EQ(title->font().pointSize(), 14);
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    EXPECT_EQ(child<QLabel>(&page, "stepInstruction")->text(),
              QStringLiteral("Revise as informações antes de aplicar o proxy."));

    // Listed in the order in which the page creates its rows, because the loop below pairs widgets
    // and expectations by index.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Servidor:"), QStringLiteral("10.0.0.1")},
        {QStringLiteral("Porta:"), QStringLiteral("3128")},
        {QStringLiteral("Endereço:"), QStringLiteral("10.0.0.1:3128")},
    };
    const auto row_widgets = page.findChildren<QWidget*>(QStringLiteral("infoRow"));
    // ASSERT stops the test here, since the loop indexes three rows whatever the size is.
    ASSERT_EQ(row_widgets.size(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* label = child<QLabel>(row_widgets[i], "infoLabel");
        auto* value = child<QLabel>(row_widgets[i], "infoValue");
        EXPECT_EQ(label->text(), rows[i].first);
        EXPECT_EQ(value->text(), rows[i].second);
        // Equal minimum and maximum widths fix the label column at 80, so the values of all three
        // rows start at the same place.
        EXPECT_EQ(label->minimumWidth(), 80);
        EXPECT_EQ(label->maximumWidth(), 80);
        EXPECT_EQ(label->styleSheet(), QStringLiteral("color: #475569; background: transparent;"));
        EXPECT_EQ(value->font().weight(), QFont::Bold);
        EXPECT_EQ(value->font().pointSize(), 10);
    }
    EXPECT_TRUE(label_texts(&page).contains(QStringLiteral("Configurações que serão aplicadas")));

    const auto banners = page.findChildren<QFrame*>(QStringLiteral("infoBanner"));
    // The banners are told apart by position only: the first uses the primary surface colour, the
    // second the warning one.
    ASSERT_EQ(banners.size(), 2);
    EXPECT_EQ(banner_text(banners[0]),
              QStringLiteral("Este assistente irá configurar automaticamente o proxy de rede neste "
                             "computador.\nNenhuma ação manual é necessária — basta seguir os "
                             "passos."));
    EXPECT_TRUE(banners[0]->styleSheet().contains(Colors::PRIMARY_SURFACE));
    EXPECT_EQ(
        banner_text(banners[1]),
        QStringLiteral("⚠️  Após configurar o proxy, o tráfego de rede será roteado pelo "
                       "servidor acima.\nClique em 'Próximo' para aplicar as configurações."));
    EXPECT_TRUE(banners[1]->styleSheet().contains(Colors::WARNING_SURFACE));
}

// Needs no fixture, because result_style() only maps a bool to a style string. The page tests rely
// on it for their expected style, so the literal values are pinned here.
TEST(ProxyResultStyle, SuccessAndFailureBoxes) {
    EXPECT_EQ(result_style(true),
              QStringLiteral("color: #16A34A; background-color: #F0FDF4; border: 1.5px solid "
                             "#BBF7D0; border-radius: 6px; padding: 12px; font-weight: bold;"));
    EXPECT_EQ(result_style(false),
              QStringLiteral("color: #DC2626; background-color: #FEF2F2; border: 1.5px solid "
                             "#FECACA; border-radius: 6px; padding: 12px; font-weight: bold;"));
}

// `success` is the single expectation behind the signal argument, the style, the page's stored
// result and the state of the settings afterwards. `read_only_hive` is what makes the apply fail.
struct ApplyCase {
    const char* name;
    bool read_only_hive;
    bool success;
    QString text;
};

TEST_F(ProxyPages, Step2AppliesAndShowsTheOutcome) {
    const ApplyCase cases[] = {
        {"writable settings", false, true,
         QStringLiteral("✓  Proxy configurado com sucesso!\n10.0.0.1:3128")},
        {"read-only settings", true, false,
         QStringLiteral("✗  Falha ao aplicar as configurações de proxy.\nVerifique se o "
                        "aplicativo possui permissões suficientes.")},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from a disabled proxy with no server. Without this the second
        // case would find the correct settings left by the first, and its failed apply would still
        // look like a correct configuration.
        seed_hive(0u, std::nullopt);
        ::chmod(test_env::hive_file().c_str(), c.read_only_hive ? 0444 : 0644);

        Step2Widget page;
        page.show();
        auto* button = child<QPushButton>(&page, "applyButton");
        auto* result = child<QLabel>(&page, "resultLabel");
        EXPECT_EQ(button->text(), QStringLiteral("▶  Aplicar Proxy Agora"));
        EXPECT_GE(button->minimumHeight(), 46);
        EXPECT_EQ(result->text(), QString());
        // Completion means that the action has ended, not that it went well: after the click both
        // the successful and the failed case expect true.
        EXPECT_FALSE(page.is_complete());
        EXPECT_FALSE(page.get_apply_result());

        // Attached before the click so that no emission can be missed; the count checked later
        // also shows that one click emits once.
        QSignalSpy spy(&page, &Step2Widget::apply_completed);
        QTest::mouseClick(button, Qt::LeftButton);
        // The click and the wait are separate here, unlike in click_and_wait(), because the
        // running state has to be read between them.
        const RunningState running = running_state(&page, button);
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 20000));

        EXPECT_EQ(running.text, QStringLiteral("Aplicando configurações de proxy..."));
        EXPECT_EQ(running.style, kRunningStyle);
        EXPECT_FALSE(running.button_enabled);

        // ASSERT guards the at(0) on the next line, which needs at least one recorded signal.
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toBool(), c.success);
        EXPECT_EQ(result->text(), c.text);
        EXPECT_EQ(result->styleSheet(), result_style(c.success));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(page.is_complete());
        EXPECT_EQ(page.get_apply_result(), c.success);
        // Asks a new service object, so this checks what really reached the settings and not what
        // the page remembers. In the read-only case the seeded enable value of 0 is still there,
        // hence false.
        EXPECT_EQ(ProxyService().is_correct_proxy_set(), c.success);
    }
}

// An empty optional stands for a value that is not in the settings at all, unlike 0u, which is
// present and means disabled.
struct VerifyCase {
    const char* name;
    std::optional<std::uint32_t> enable;
    std::optional<std::string> server;
    bool correct;
    QString detail;
};

const QString kVerifyOk = QStringLiteral("✓  Proxy configurado corretamente!");
const QString kVerifyFailed = QStringLiteral(
    "✗  Proxy não está configurado corretamente.\nVolte ao passo anterior e tente aplicar "
    "novamente.");

TEST_F(ProxyPages, Step3VerifiesTheUserSettings) {
    const VerifyCase cases[] = {
        {"nothing set", std::nullopt, std::nullopt, false,
         QStringLiteral("Proxy atual: nenhum | Esperado: 10.0.0.1:3128")},
        {"disabled with the server present", 0u, kServer, false,
         QStringLiteral("Proxy atual: nenhum | Esperado: 10.0.0.1:3128")},
        {"another server", 1u, "192.168.7.7:8080", false,
         QStringLiteral("Proxy atual: 192.168.7.7:8080 | Esperado: 10.0.0.1:3128")},
        {"per-protocol form", 1u, "http=10.0.0.1:3128;https=10.0.0.1:3128", false,
         QStringLiteral("Proxy atual: http=10.0.0.1:3128;https=10.0.0.1:3128 | Esperado: "
                        "10.0.0.1:3128")},
        {"right server", 1u, kServer, true, QStringLiteral("Proxy ativo: 10.0.0.1:3128")},
        {"a server that looks like markup", 1u, "<b>proxy</b>:80", false,
         QStringLiteral("Proxy atual: <b>proxy</b>:80 | Esperado: 10.0.0.1:3128")},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding must come before the click, which is when the page reads the settings.
        seed_hive(c.enable, c.server);
        Step3Widget page;
        page.show();
        auto* button = child<QPushButton>(&page, "verifyButton");
        auto* result = child<QLabel>(&page, "resultLabel");
        auto* detail = child<QLabel>(&page, "detailLabel");
        EXPECT_EQ(button->text(), QStringLiteral("🔍  Verificar Configuração"));
        EXPECT_FALSE(page.is_complete());
        EXPECT_FALSE(page.get_verify_result());

        QSignalSpy spy(&page, &Step3Widget::verify_completed);
        QTest::mouseClick(button, Qt::LeftButton);
        const RunningState running = running_state(&page, button);
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 20000));

        EXPECT_EQ(running.text, QStringLiteral("Verificando..."));
        EXPECT_EQ(running.style, kRunningStyle);
        EXPECT_FALSE(running.button_enabled);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toBool(), c.correct);
        // The verdict label has two fixed texts; the server that was found goes into the separate
        // detail label, so a surprising value never alters the verdict's wording.
        EXPECT_EQ(result->text(), c.correct ? kVerifyOk : kVerifyFailed);
        EXPECT_EQ(result->styleSheet(), result_style(c.correct));
        EXPECT_EQ(detail->text(), c.detail);
        EXPECT_EQ(detail->textFormat(), Qt::PlainText);  // shown as typed, tags and all
        EXPECT_EQ(detail->styleSheet(), QStringLiteral("color: #94A3B8; background: transparent;"));
        EXPECT_TRUE(button->isEnabled());
        // A verification with a negative result completes the page too, and this is what lets the
        // wizard be finished afterwards.
        EXPECT_TRUE(page.is_complete());
        EXPECT_EQ(page.get_verify_result(), c.correct);
    }
}

TEST_F(ProxyPages, Step3SecondVerificationReplacesTheFirst) {
    seed_hive(1u, kServer);
    Step3Widget page;
    page.show();
    auto* button = child<QPushButton>(&page, "verifyButton");
    // One spy covers both verifications, so the first signal is at index 0 and the second at index
    // 1.
    QSignalSpy spy(&page, &Step3Widget::verify_completed);
    ASSERT_TRUE(click_and_wait(button));
    EXPECT_TRUE(page.get_verify_result());

    // Only the enable value changes and the server stays right, so the second verdict can turn
    // negative only if the page reads the settings again.
    seed_hive(0u, kServer);
    // Clicked by hand because the running state of this second run is needed before the wait.
    QTest::mouseClick(button, Qt::LeftButton);
    const RunningState running = running_state(&page, button);
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 20000));

    EXPECT_EQ(running.detail, QString());  // the old detail is gone while verifying
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    EXPECT_FALSE(page.get_verify_result());
    EXPECT_EQ(child<QLabel>(&page, "resultLabel")->text(), kVerifyFailed);
    EXPECT_EQ(child<QLabel>(&page, "detailLabel")->text(),
              QStringLiteral("Proxy atual: nenhum | Esperado: 10.0.0.1:3128"));
}

TEST_F(ProxyPages, Step3OutcomeIsScrolledIntoViewOnAPageTallerThanItsWindow) {
    seed_hive(std::nullopt, std::nullopt);
    Step3Widget page;
    // Starts tall enough to lay the whole page out, so that the position of the detail label is
    // known before the page is cut down.
    page.resize(700, 900);
    page.show();
    // Before the window is exposed its geometry is not settled, and the measurements below depend
    // on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* area = page.findChild<QScrollArea*>();
    auto* button = child<QPushButton>(&page, "verifyButton");
    auto* result = child<QLabel>(&page, "resultLabel");
    auto* detail = child<QLabel>(&page, "detailLabel");
    // Room for the button and the verdict's first lines only.
    in_view::cut_above(&page, detail, area);
    // Takes off another 20 pixels so that the cut also reaches into the verdict label above the
    // detail.
    page.resize(page.width(), page.height() - 20);
    // Lets the resize and the new layout take effect before visibility is measured.
    QApplication::processEvents();
    // The precondition of the test: if the verdict were visible already, the checks after the
    // click would pass without any scrolling.
    ASSERT_FALSE(in_view::shows_whole(result));

    ASSERT_TRUE(click_and_wait(button));
    EXPECT_TRUE(in_view::shows_whole(result));
    EXPECT_TRUE(in_view::shows_whole(detail));
}

// --- wizard ----------------------------------------------------------------------------------

struct WizardParts {
    // Looks the fixed parts up once and keeps plain pointers that the wizard owns, so an instance
    // must not be used after its wizard is destroyed.
    explicit WizardParts(QWidget* wizard)
        : counter(child<QLabel>(wizard, "stepCounter")),
          back(child<QPushButton>(wizard, "backButton")),
          cancel(child<QPushButton>(wizard, "cancelButton")),
          next(child<QPushButton>(wizard, "nextButton")),
          stack(wizard->findChild<QStackedWidget*>()),
          indicator(wizard->findChild<StepIndicator*>()) {}

    // Searches only the page shown at the time of the call, so the wizard must be on the right
    // step first. The pointer returned still belongs to that page after the wizard moves on.
    QPushButton* page_button(const char* name) const {
        return child<QPushButton>(stack->currentWidget(), name);
    }
    // Fetches the labels anew on each call; the index in the list is the step number minus one.
    QList<QLabel*> circles() const {
        return indicator->findChildren<QLabel*>(QStringLiteral("stepCircle"));
    }
    QList<QFrame*> connectors() const {
        return indicator->findChildren<QFrame*>(QStringLiteral("stepConnector"));
    }

    QLabel* counter;
    QPushButton* back;
    QPushButton* cancel;
    QPushButton* next;
    QStackedWidget* stack;
    StepIndicator* indicator;
};

TEST_F(ProxyPages, WizardOpensOnStepOne) {
    ProxyWizardWindow wizard;
    wizard.show();
    const WizardParts parts(&wizard);
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Configuração de Proxy"));
    // The smallest size the window accepts, which the long-server test later uses as its narrowest
    // layout.
    EXPECT_EQ(wizard.minimumSize(), QSize(680, 580));
    EXPECT_EQ(parts.counter->text(), QStringLiteral("Etapa 1 de 3"));
    EXPECT_EQ(parts.stack->currentIndex(), 0);
    EXPECT_FALSE(parts.back->isEnabled());
    EXPECT_EQ(parts.back->text(), QStringLiteral("← Voltar"));
    EXPECT_EQ(parts.cancel->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(parts.next->text(), QStringLiteral("Próximo →"));
    EXPECT_TRUE(parts.next->isEnabled());

    const auto circles = parts.circles();
    ASSERT_EQ(circles.size(), 3);
    EXPECT_EQ(circles[0]->text(), QStringLiteral("1"));
    EXPECT_TRUE(circles[0]->styleSheet().contains(QStringLiteral("background-color: #2563EB")));
    EXPECT_TRUE(circles[0]->styleSheet().contains(QStringLiteral("font-weight: bold")));
    // The two steps still ahead: index 1 shows "2" and index 2 shows "3", in the muted colours and
    // without the bold of the current step.
    for (int i : {1, 2}) {
        EXPECT_EQ(circles[i]->text(), QString::number(i + 1));
        EXPECT_TRUE(circles[i]->styleSheet().contains(QStringLiteral("background-color: #1E293B")));
        EXPECT_TRUE(circles[i]->styleSheet().contains(QStringLiteral("color: #94A3B8")));
        EXPECT_FALSE(circles[i]->styleSheet().contains(QStringLiteral("bold")));
    }
    for (const QFrame* line : parts.connectors()) {
        EXPECT_EQ(line->styleSheet(), QStringLiteral("background-color: #1E293B; border: none;"));
    }
    // Lines sit between circles, so three steps have two of them.
    EXPECT_EQ(parts.connectors().size(), 2);
    // Compares the complete list, so a second line logged under this name would fail the test as
    // well.
    EXPECT_EQ(log_lines(QStringLiteral("ProxyWizardWindow")),
              QStringList({QStringLiteral("INFO - Wizard de proxy iniciado")}));
}

TEST_F(ProxyPages, WizardNavigationAndConcluir) {
    ProxyWizardWindow wizard;
    wizard.show();
    const WizardParts parts(&wizard);

    QTest::mouseClick(parts.next, Qt::LeftButton);
    EXPECT_EQ(parts.counter->text(), QStringLiteral("Etapa 2 de 3"));
    EXPECT_EQ(parts.stack->currentIndex(), 1);
    EXPECT_TRUE(parts.back->isEnabled());

    // Next on step 2 without applying.
    QTest::mouseClick(parts.next, Qt::LeftButton);
    // Step 2 does not hold the user back: the wizard moves on although nothing was applied.
    EXPECT_EQ(parts.counter->text(), QStringLiteral("Etapa 3 de 3"));
    EXPECT_EQ(parts.stack->currentIndex(), 2);
    EXPECT_EQ(parts.next->text(), QStringLiteral("Concluir"));
    // Step 3 does hold the user back: "Concluir" stays disabled until a verification has run,
    // whatever its result.
    EXPECT_FALSE(parts.next->isEnabled());
    auto circles = parts.circles();
    ASSERT_EQ(circles.size(), 3);
    EXPECT_EQ(circles[0]->text(), QStringLiteral("✓"));
    EXPECT_EQ(circles[1]->text(), QStringLiteral("✓"));
    EXPECT_EQ(circles[2]->text(), QStringLiteral("3"));
    EXPECT_TRUE(circles[1]->styleSheet().contains(QStringLiteral("background-color: #16A34A")));
    EXPECT_TRUE(circles[2]->styleSheet().contains(QStringLiteral("background-color: #2563EB")));
    // On the last step both lines lie behind the current circle, so both have the colour of a
    // finished step.
    for (const QFrame* line : parts.connectors()) {
        EXPECT_EQ(line->styleSheet(), QStringLiteral("background-color: #16A34A; border: none;"));
    }

    // A failed verification enables "Concluir" just as a successful one would.
    ASSERT_TRUE(click_and_wait(parts.page_button("verifyButton")));
    EXPECT_TRUE(parts.next->isEnabled());

    QTest::mouseClick(parts.back, Qt::LeftButton);
    EXPECT_EQ(parts.next->text(), QStringLiteral("Próximo →"));
    EXPECT_TRUE(parts.next->isEnabled());
    EXPECT_EQ(parts.connectors()[0]->styleSheet(),
              QStringLiteral("background-color: #16A34A; border: none;"));
    EXPECT_EQ(parts.connectors()[1]->styleSheet(),
              QStringLiteral("background-color: #1E293B; border: none;"));

    // Applying only refreshes: the wizard stays on step 2.
    ASSERT_TRUE(click_and_wait(parts.page_button("applyButton")));
    EXPECT_EQ(parts.stack->currentIndex(), 1);
    EXPECT_EQ(parts.counter->text(), QStringLiteral("Etapa 2 de 3"));

    // The verify page keeps its outcome.
    QTest::mouseClick(parts.next, Qt::LeftButton);
    EXPECT_EQ(parts.next->text(), QStringLiteral("Concluir"));
    // The new apply in between does not reset step 3, so finishing needs no second verification.
    EXPECT_TRUE(parts.next->isEnabled());
    EXPECT_TRUE(wizard.isVisible());
}

// Title, message and icon follow from the last entry of `verifications` alone; earlier entries
// show that an older verdict does not linger.
struct FinishCase {
    const char* name;
    std::vector<bool> verifications;  // proxy correctly set before each verification
    QString title;
    QString message;
    QString icon;
    QString contact = {};  // the build's support contact
};

TEST_F(ProxyPages, FinishingTellsTheLastVerification) {
    const QString ok_message =
        QStringLiteral("O proxy foi configurado com sucesso!\n\nServidor: 10.0.0.1:3128");
    const QString incomplete_message = QStringLiteral(
        "O wizard foi concluído, mas a verificação não confirmou o proxy.\nSe o problema "
        "persistir, abra um chamado para o suporte técnico.");
    const FinishCase cases[] = {
        {"verified", {true}, QStringLiteral("Proxy Configurado"), ok_message, QStringLiteral("✅")},
        {"not verified",
         {false},
         QStringLiteral("Verificação Incompleta"),
         incomplete_message,
         QStringLiteral("🎫")},
        {"verified, then not",
         {true, false},
         QStringLiteral("Verificação Incompleta"),
         incomplete_message,
         QStringLiteral("🎫")},
        {"not verified, then verified",
         {false, true},
         QStringLiteral("Proxy Configurado"),
         ok_message,
         QStringLiteral("✅")},
        {"not verified, with a support contact",
         {false},
         QStringLiteral("Verificação Incompleta"),
         incomplete_message + QStringLiteral("\nContato do suporte: Ramal 4321"),
         QStringLiteral("🎫"),
         QStringLiteral("Ramal 4321")},
    };
    for (const FinishCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, also when empty, so that a case without a contact does not inherit
        // one. It has to happen before the wizard is built and finished.
        qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", c.contact.toUtf8());
        ProxyWizardWindow wizard;
        wizard.show();
        const WizardParts parts(&wizard);
        QTest::mouseClick(parts.next, Qt::LeftButton);
        QTest::mouseClick(parts.next, Qt::LeftButton);
        // For {true, false} the hive is first seeded with enable 1 and verified, then with 0 and
        // verified again in the same wizard, so the dialog must report the second verdict.
        for (bool correct : c.verifications) {
            seed_hive(correct ? 1u : 0u, kServer);
            ASSERT_TRUE(click_and_wait(parts.page_button("verifyButton")));
        }

        QString title;
        QStringList texts;
        QWidget* dialog_parent = nullptr;
        // Scheduled before the click on "Concluir", because that click does not return until the
        // dialog is closed. For the same reason the lambda may capture the locals by reference.
        when_modal<InfoDialog>([&](InfoDialog* dialog) {
            // Everything is copied out while the dialog exists, and the checks run after it has
            // closed. If it never appeared, `title` would stay empty and the comparison below
            // would fail.
            title = dialog->windowTitle();
            texts = label_texts(dialog);
            dialog_parent = dialog->parentWidget();
            dialog->accept();
        });
        QTest::mouseClick(parts.next, Qt::LeftButton);

        EXPECT_EQ(title, c.title);
        EXPECT_TRUE(texts.contains(c.message)) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(c.icon));
        EXPECT_EQ(dialog_parent, &wizard);
        // Finishing accepts the wizard even after a failed verification; only the text of the
        // dialog differs.
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
        EXPECT_FALSE(wizard.isVisible());
    }
}

// --- while an action runs --------------------------------------------------------------------

// A netsh that takes its time and counts its runs.
class SlowNetsh : public ::testing::Test {
protected:
    void SetUp() override {
        // The script writes its line before it sleeps, so a run is counted as soon as it starts.
        // The file lies next to the script, in the directory that install_fake_netsh() returns and
        // runs() reads from.
        dir_ = install_fake_netsh("netsh-slow",
                                  "echo run >> \"$(dirname \"$0\")/calls\"\nsleep 1\nexit 0");
        // Starts from settings that are not correct, so a test that later finds them correct knows
        // that the apply wrote them.
        seed_hive(0u, std::nullopt);
    }

    int runs() const {
        // Every run appends one line "run", so the number of occurrences is the number of netsh
        // calls.
        return QString::fromStdString(test_env::read_file(dir_ / "calls"))
            .count(QStringLiteral("run"));
    }

    std::filesystem::path dir_;
};

// Sends a key where the keyboard would: to the focused widget, or to the window when none.
void press(QWidget* window, Qt::Key key) {
    // Looked up at each press because focus moves while buttons are being disabled and enabled.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, key);
}

// The apply runs off the window thread: the window keeps painting its running state, and what is
// clicked or typed meanwhile neither runs netsh again nor moves the wizard on afterwards.
TEST_F(SlowNetsh, InputDuringTheApplyChangesNothing) {
    ProxyWizardWindow wizard;
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    // Keyboard focus exists only in an active window; without this wait press() could find no
    // focused widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    const WizardParts parts(&wizard);
    QTest::mouseClick(parts.next, Qt::LeftButton);
    QPushButton* apply = parts.page_button("applyButton");
    auto* page = qobject_cast<Step2Widget*>(parts.stack->currentWidget());
    QSignalSpy completed(page, &Step2Widget::apply_completed);

    // This click starts the one apply that is allowed. The clicks and keys that follow arrive
    // while the page is busy and must all be without effect.
    QTest::mouseClick(apply, Qt::LeftButton);
    QTest::mouseClick(apply, Qt::LeftButton);  // a double click
    QTest::mouseClick(parts.next, Qt::LeftButton);
    QTest::mouseClick(parts.back, Qt::LeftButton);
    press(&wizard, Qt::Key_Return);
    press(&wizard, Qt::Key_Space);
    // 300 ms is well below the 1 s the script sleeps, so the checks that follow still see the
    // apply running.
    QTest::qWait(300);  // the window handles events meanwhile
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_EQ(child<QLabel>(page, "resultLabel")->text(),
              QStringLiteral("Aplicando configurações de proxy..."));
    // Cancel is blocked too, so the whole row of buttons is out of use during the apply, not just
    // the one that started it.
    for (QPushButton* button : {apply, parts.back, parts.cancel, parts.next}) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }

    // Waits for the signal instead of the button, because the number of completions is what
    // matters here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !completed.isEmpty(); }, 20000));
    QTest::qWait(100);  // anything left over from the input above would show by now
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(parts.counter->text(), QStringLiteral("Etapa 2 de 3"));
    EXPECT_EQ(child<QLabel>(page, "resultLabel")->text(),
              QStringLiteral("✓  Proxy configurado com sucesso!\n10.0.0.1:3128"));
    for (QPushButton* button : {apply, parts.back, parts.cancel, parts.next}) {
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    }

    // Enter now moves on instead of applying again.
    press(&wizard, Qt::Key_Return);
    EXPECT_EQ(parts.counter->text(), QStringLiteral("Etapa 3 de 3"));
    // Leaves time for a second netsh run to start and be counted, in case Enter had also triggered
    // the apply button.
    QTest::qWait(100);
    EXPECT_EQ(runs(), 1);
}

TEST_F(SlowNetsh, ClosingTheWizardWhileItAppliesNeitherCrashesNorHangs) {
    // Held by pointer so that the test can destroy the wizard at a chosen moment, while the apply
    // is still running.
    auto wizard = std::make_unique<ProxyWizardWindow>();
    wizard->show();
    const WizardParts parts(wizard.get());
    QTest::mouseClick(parts.next, Qt::LeftButton);
    QTest::mouseClick(parts.page_button("applyButton"), Qt::LeftButton);
    // Closing the window rejects the wizard without a question, even though its Cancel button is
    // disabled during the apply.
    wizard->close();
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    // Destroys the pages along with the wizard; `parts` points into them and is not used from here
    // on.
    wizard.reset();

    // The apply ends on its own and its outcome, with no page left to show it, is dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProxyService().is_correct_proxy_set(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs() == 1; }, 20000));
    // Longer than the script's 1 s sleep, so the run counted above ends while this test still
    // handles events, and a late outcome would meet the destroyed page here.
    QTest::qWait(1200);
    EXPECT_EQ(runs(), 1);
}

// --- module ----------------------------------------------------------------------------------

TEST_F(ProxyPages, ExecuteReturnsTrueAfterFinishingWithAFailedVerification) {
    QString title;
    // Must be scheduled first, because execute() blocks until the wizard closes. The callback then
    // runs inside the wizard's own event loop and plays the user's part.
    when_modal<ProxyWizardWindow>([&](ProxyWizardWindow* wizard) {
        const WizardParts parts(wizard);
        QTest::mouseClick(parts.next, Qt::LeftButton);
        QTest::mouseClick(parts.next, Qt::LeftButton);
        ASSERT_TRUE(click_and_wait(parts.page_button("verifyButton")));
        // Scheduled from within the first callback and before the click that opens the dialog. The
        // wizard is still the active modal widget then, and the type check skips it.
        when_modal<InfoDialog>([&](InfoDialog* dialog) {
            title = dialog->windowTitle();
            dialog->accept();
        });
        QTest::mouseClick(parts.next, Qt::LeftButton);
    });
    // True means that the wizard was finished, not that the proxy is right; the title below
    // confirms that the verification had failed.
    EXPECT_TRUE(ProxySetupModule().execute());
    EXPECT_EQ(title, QStringLiteral("Verificação Incompleta"));
    // The 1 in the log line is the value of QDialog::Accepted.
    EXPECT_EQ(log_lines(QStringLiteral("ProxySetup")),
              QStringList({QStringLiteral("INFO - Iniciando wizard de configuração de proxy..."),
                           QStringLiteral("INFO - Wizard de proxy concluído com resultado: 1")}));
}

// `close` gets the running wizard and has to end it, since execute() returns only then. `asks`
// says whether the confirmation question is expected along the way.
struct CloseCase {
    const char* name;
    bool asks;
    std::function<void(ProxyWizardWindow*)> close;
};

TEST_F(ProxyPages, CancellingOrClosingMakesExecuteFalse) {
    // Only schedules the reply, so it has to be called just before the click that brings up the
    // question.
    const auto answer = [](QMessageBox::StandardButton button, QString* text,
                           QMessageBox::StandardButton* default_button) {
        // Captures by copy because the timer fires after this lambda has returned. The copied
        // pointers lead to locals of the test, which outlive every case.
        when_modal<QMessageBox>([=](QMessageBox* box) {
            *text = box->windowTitle() + QStringLiteral(" / ") + box->text();
            *default_button = box->standardButton(box->defaultButton());
            // Clicks the real button, so the box closes and reports its answer just as it would
            // for a user.
            box->button(button)->click();
        });
    };
    QString question;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    const CloseCase cases[] = {
        {"Cancel, then Yes", true,
         [&](ProxyWizardWindow* wizard) {
             answer(QMessageBox::Yes, &question, &default_button);
             QTest::mouseClick(WizardParts(wizard).cancel, Qt::LeftButton);
         }},
        {"Cancel, No, then the title-bar close", true,
         [&](ProxyWizardWindow* wizard) {
             const WizardParts parts(wizard);
             // Moves to step 2 first, so that the counter can show that "No" also keeps the
             // wizard's place.
             QTest::mouseClick(parts.next, Qt::LeftButton);
             answer(QMessageBox::No, &question, &default_button);
             QTest::mouseClick(parts.cancel, Qt::LeftButton);
             // "No" leaves the wizard as it was.
             EXPECT_TRUE(wizard->isVisible());
             EXPECT_EQ(parts.counter->text(), QStringLiteral("Etapa 2 de 3"));
             // No reply is scheduled for this close, because closing the window ends the wizard
             // without asking.
             wizard->close();
         }},
        {"Escape", false,
         [](ProxyWizardWindow* wizard) { QTest::keyClick(wizard, Qt::Key_Escape); }},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case; otherwise the Escape case, which expects no question, would still
        // see the text of the case before it.
        question.clear();
        when_modal<ProxyWizardWindow>(c.close);
        EXPECT_FALSE(ProxySetupModule().execute());
        // The log grows with every case, so only its last line belongs to this run. The 0 in it is
        // the value of QDialog::Rejected.
        EXPECT_EQ(log_lines(QStringLiteral("ProxySetup")).last(),
                  QStringLiteral("INFO - Wizard de proxy concluído com resultado: 0"));
        if (c.asks) {
            EXPECT_EQ(question,
                      QStringLiteral("Cancelar Wizard / Deseja cancelar a configuração de proxy?"));
            // With "No" as the default, pressing Enter on the question keeps the wizard open.
            EXPECT_EQ(default_button, QMessageBox::No);
        } else {
            EXPECT_EQ(question, QString());
        }
    }
}

struct CheckCase {
    const char* name;
    std::optional<std::uint32_t> enable;
    std::optional<std::string> server;
    const char* status;
    QString message;
};

// Uses no fixture and so installs no fake netsh: the result of check() is judged only by the
// seeded settings.
TEST(ProxyModuleCheck, ComparesTheCurrentProxyWithTheExpectedOne) {
    const CheckCase cases[] = {
        {"nothing set", std::nullopt, std::nullopt, "warning",
         QStringLiteral("Proxy não configurado (atual: nenhum)")},
        {"disabled", 0u, kServer, "warning",
         QStringLiteral("Proxy não configurado (atual: nenhum)")},
        {"another server", 1u, "192.168.7.7:8080", "warning",
         QStringLiteral("Proxy não configurado (atual: 192.168.7.7:8080)")},
        {"right server", 1u, kServer, "ok", QStringLiteral("Proxy configurado: 10.0.0.1:3128")},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        seed_hive(c.enable, c.server);
        const CheckResult result = ProxySetupModule().check();
        EXPECT_EQ(result.module, std::optional<QString>(QStringLiteral("Proxy Setup")));
        EXPECT_EQ(result.status, std::optional<QString>(QString::fromLatin1(c.status)));
        EXPECT_EQ(result.message, std::optional<QString>(c.message));
        // The two values are reported inside the message only, and the separate fields for them
        // stay empty.
        EXPECT_FALSE(result.current.has_value());
        EXPECT_FALSE(result.expected.has_value());
    }
}

}  // namespace

// A screen reader reads an action's outcome with the button the focus then moves to; leaving
// the page drops it from the button.
// A server text with nothing to wrap at, longer than a line, breaks inside the page: the page
// keeps the window's width (nothing is pushed out sideways) and the detail still reads as
// written to a screen reader and in the description of the button focused afterwards.
TEST_F(ProxyPages, Step3LongServerWithoutBlanksWrapsInsideThePage) {
    // 5 + 12 × 11 + 11 = 148 characters without a single blank, too long for one line at the
    // window's minimum width.
    const QString server = QStringLiteral("proxy") + QStringLiteral("corporativo").repeated(12) +
                           QStringLiteral(".local:8080");
    const QString expected =
        QStringLiteral("Proxy atual: %1 | Esperado: 10.0.0.1:3128").arg(server);
    seed_hive(1u, server.toStdString());
    ProxyWizardWindow wizard;
    // The narrowest window allowed, where a text that does not wrap would push the page sideways.
    wizard.resize(wizard.minimumSize());
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    const WizardParts parts(&wizard);
    parts.next->click();
    parts.next->click();
    ASSERT_TRUE(click_and_wait(parts.page_button("verifyButton")));
    // Lets the layout settle around the new text before widths and heights are measured.
    QApplication::processEvents();

    auto* page = parts.stack->currentWidget();
    auto* area = page->findChild<QScrollArea*>();
    auto* detail = child<QLabel>(page, "detailLabel");
    // Content no wider than the viewport means that nothing has to be scrolled sideways.
    EXPECT_LE(area->widget()->width(), area->viewport()->width());
    EXPECT_LE(detail->geometry().right(), area->widget()->width());
    EXPECT_GE(detail->height(), 2 * detail->fontMetrics().height());  // wrapped
    // U+200B is the zero-width space. The label may carry such invisible break points, so they are
    // removed before the comparison; the accessible name checked next must match without any
    // removal.
    EXPECT_EQ(QString(detail->text()).remove(QChar(0x200B)), expected);
    EXPECT_EQ(detail->accessibleName(), expected);
    // Only the ending is compared, because the description starts with the verdict and closes with
    // the detail.
    EXPECT_TRUE(parts.next->accessibleDescription().endsWith(expected))
        << parts.next->accessibleDescription().toStdString();
}

TEST_F(ProxyPages, TheButtonFocusedAfterAnActionIsDescribedByItsOutcome) {
    seed_hive(std::nullopt, std::nullopt);
    ProxyWizardWindow wizard;
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    const WizardParts parts(&wizard);
    parts.next->click();
    ASSERT_TRUE(click_and_wait(parts.page_button("applyButton")));
    EXPECT_EQ(QApplication::focusWidget(), parts.next);
    // The description is the result text made fit for reading aloud: the leading "✓" is gone and
    // the line break before the address has become a blank.
    EXPECT_EQ(parts.next->accessibleDescription(),
              QStringLiteral("Proxy configurado com sucesso! 10.0.0.1:3128"));

    parts.next->click();
    // The outcome belongs to the page just left, so the same button must not go on announcing it
    // on step 3.
    EXPECT_EQ(parts.next->accessibleDescription(), QString());
    // The apply above left correct settings; disabling the proxy again makes the verification fail
    // and gives the longer description with a detail part.
    seed_hive(0u, kServer);
    ASSERT_TRUE(click_and_wait(parts.page_button("verifyButton")));
    EXPECT_EQ(QApplication::focusWidget(), parts.next);
    // Verdict and detail, two separate labels on the page, are joined into one line here, again
    // without the leading mark and the line break.
    EXPECT_EQ(parts.next->accessibleDescription(),
              QStringLiteral("Proxy não está configurado corretamente. Volte ao passo anterior "
                             "e tente aplicar novamente. Proxy atual: nenhum | Esperado: "
                             "10.0.0.1:3128"));
}

// After every page change the focus is on the page's first control (on "Próximo" when the page
// has none), never on the page's scroll area, which shows no focus and takes no key.
TEST_F(ProxyPages, FocusLandsOnTheFirstControlOfEachPage) {
    ProxyWizardWindow wizard;
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    const WizardParts parts(&wizard);
    // Returns a button's text, or else the class name of the focused widget, so that a failed
    // check shows what held the focus instead.
    const auto focused_text = [] {
        QWidget* focused = QApplication::focusWidget();
        if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
            return button->text();
        }
        return QString::fromLatin1(focused ? focused->metaObject()->className() : "nothing");
    };
    EXPECT_EQ(focused_text(), QStringLiteral("Próximo →"));  // a page of texts only

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(parts.counter->text(), QStringLiteral("Etapa 2 de 3"));
    EXPECT_EQ(focused_text(), QStringLiteral("▶  Aplicar Proxy Agora"));

    // The page change put the focus on the apply button, where Return would start an apply; it is
    // moved to "Próximo" by hand so that the key changes the page.
    parts.next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(parts.next, Qt::Key_Return);
    EXPECT_EQ(parts.counter->text(), QStringLiteral("Etapa 3 de 3"));
    EXPECT_EQ(focused_text(), QStringLiteral("🔍  Verificar Configuração"));

    // Focus is now on the verify button, so it is moved again, and the way back is checked against
    // the same rule as the way forward.
    parts.back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(parts.back, Qt::Key_Return);
    EXPECT_EQ(parts.counter->text(), QStringLiteral("Etapa 2 de 3"));
    EXPECT_EQ(focused_text(), QStringLiteral("▶  Aplicar Proxy Agora"));
}
