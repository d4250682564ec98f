/*
 * Exercises the catalogue of solutions and the picker dialog that shows such entries. The service
 * tests read the built-in list, then pass in their own entries to see how a run ends for a
 * working, failing, disabled, unknown, throwing or factory-less one, with the log as second
 * witness beside the returned value. The dialog tests build the picker from three fake entries and
 * drive it with synthetic mouse and key events, the accept and reject cases from a callback inside
 * the modal loop. The selection is read both from the dialog and from the cards themselves, so the
 * two cannot drift apart unnoticed.
 */
#include "common/focus_ring.h"
#include "common/services/solutions_service.h"
#include "common/theme.h"
#include "common/views/solutions_dialog.h"
#include "fakes.h"
#include "modal.h"
#include "modules/proxy_setup/config.h"
#include "support/in_view.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <utility>

namespace {

TEST(SolutionsService, CatalogueHoldsNetworkWallpaperAndProxyInOrder) {
    SolutionsService service;
    const QList<SolutionEntry> solutions = service.get_available_solutions();
    // Fatal on purpose: the loop below indexes the list from 0 to 2.
    ASSERT_EQ(solutions.size(), 3);

    const QStringList ids = {QStringLiteral("network_troubleshoot"),
                             QStringLiteral("wallpaper_fix"), QStringLiteral("proxy_setup")};
    const QStringList names = {QStringLiteral("Verificação de Cabos de Rede"),
                               QStringLiteral("Corrigir Papel de Parede"),
                               QStringLiteral("Configurar Proxy")};
    // The proxy text is filled from the same PROXY_HOST constant the module exports, so a change
    // of host needs no edit here, while the port is spelled out.
    const QStringList descriptions = {
        QStringLiteral("Wizard passo-a-passo para diagnóstico de problemas de conectividade"),
        QStringLiteral("Gera e configura o papel de parede com informações do sistema"),
        QStringLiteral("Configura automaticamente o proxy de rede (%1:3128) no sistema")
            .arg(proxy_setup::PROXY_HOST)};
    // Escaped bytes keep the expected sequences exact; they are 4, 7 and 4 bytes long.
    const QStringList icons = {QString::fromUtf8("\xF0\x9F\x94\x8C"),
                               QString::fromUtf8("\xF0\x9F\x96\xBC\xEF\xB8\x8F"),
                               QString::fromUtf8("\xF0\x9F\x8C\x90")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(ids[i].toStdString());
        EXPECT_EQ(solutions[i].id, ids[i]);
        EXPECT_EQ(solutions[i].name, names[i]);
        EXPECT_EQ(solutions[i].description, descriptions[i]);
        EXPECT_EQ(solutions[i].icon, icons[i]);
        EXPECT_TRUE(solutions[i].enabled);
        // The entry stores a factory, not a module, so its presence is asserted before the next
        // line calls it.
        ASSERT_TRUE(solutions[i].module);
        EXPECT_NE(solutions[i].module(), nullptr);
    }
    // The host also goes into the expected description above, where an empty one would match an
    // equally empty text, so it is checked on its own.
    EXPECT_FALSE(proxy_setup::PROXY_HOST.isEmpty());
    EXPECT_TRUE(fakes::log_text().contains(
        QStringLiteral("Tarvo_Ombral.SolutionsService - INFO - Carregadas 3 soluções de "
                       "troubleshooting")));
}

TEST(SolutionsService, ExecuteRunsOnlyKnownEnabledSolutionsAndNeverThrows) {
    // Handed to the disabled entry only, so the zero checked at the end speaks for that entry
    // alone; running "good" and "bad" does not touch it.
    auto ran = std::make_shared<int>(0);
    SolutionEntry disabled = fakes::solution(QStringLiteral("disabled"), true, ran);
    disabled.enabled = false;
    // Makes the failure an exception instead of a false result. The service has to turn it into
    // false and a log line, since an exception that escaped would end this test before the
    // remaining cases run.
    fakes::Script throwing;
    throwing.throws = true;
    SolutionEntry broken{QStringLiteral("broken"),
                         QStringLiteral("Quebrada"),
                         QString(),
                         fakes::factory(throwing),
                         true,
                         std::nullopt};
    // Enabled, but with a default-constructed factory, so there is nothing to call; it has to end
    // in the error path like a throwing one.
    SolutionEntry empty{QStringLiteral("empty"),
                        QStringLiteral("Vazia"),
                        QString(),
                        ModuleFactory(),
                        true,
                        std::nullopt};

    SolutionsService service({fakes::solution(QStringLiteral("good"), true),
                              fakes::solution(QStringLiteral("bad"), false), disabled, broken,
                              empty});

    struct Case {
        const char* id;
        bool result;
        // Starts at the level, so a changed severity fails the case as well as a changed text.
        QString log_line;
    };
    // Five of the six ids return false, for different reasons: "bad" ran and reported failure,
    // "disabled" and "missing" were turned away, "broken" and "empty" ended in an error. Only the
    // log line tells them apart.
    const Case cases[] = {
        {"good", true, QStringLiteral("INFO - Solução 'Solução good' executada: True")},
        {"bad", false, QStringLiteral("INFO - Solução 'Solução bad' executada: False")},
        {"disabled", false, QStringLiteral("WARNING - Solução desabilitada: disabled")},
        {"missing", false, QStringLiteral("ERROR - Solução não encontrada: missing")},
        {"broken", false,
         QStringLiteral("ERROR - Erro ao executar solução broken: falha simulada")},
        {"empty", false, QStringLiteral("ERROR - Erro ao executar solução empty: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(service.execute_solution(QString::fromUtf8(c.id)), c.result);
        // Each expected line names its own id, so a line written by an earlier case cannot satisfy
        // a later one.
        EXPECT_TRUE(fakes::log_text().contains(c.log_line)) << fakes::log_text().toStdString();
    }
    EXPECT_EQ(*ran, 0);
    EXPECT_TRUE(
        fakes::log_text().contains(QStringLiteral("INFO - Executando solução: Solução good")));

    // The enabled flag alone decides what is offered: five entries went in and only "disabled" is
    // left out. "broken" and "empty" stay listed, in their given order, even after their failed
    // runs above.
    QStringList available;
    for (const SolutionEntry& entry : service.get_available_solutions()) {
        available << entry.id;
    }
    EXPECT_EQ(available, (QStringList{QStringLiteral("good"), QStringLiteral("bad"),
                                      QStringLiteral("broken"), QStringLiteral("empty")}));
}

// The same ids in the same order as the built-in catalogue, so the dialog tests can address the
// cards as 0, 1 and 2 without the real modules.
QList<SolutionEntry> three() {
    return {fakes::solution(QStringLiteral("network_troubleshoot")),
            fakes::solution(QStringLiteral("wallpaper_fix")),
            fakes::solution(QStringLiteral("proxy_setup"))};
}

// Asks every card and returns a list, so two cards selected at once show up as two ids instead of
// hiding behind the first match.
QStringList selected_cards(const SolutionsDialog& dialog) {
    QStringList ids;
    for (SolutionCard* card : dialog.cards()) {
        if (card->is_selected()) {
            ids << card->solution_id();
        }
    }
    return ids;
}

TEST(SolutionsDialog, FirstCardIsSelectedAndTheLastPressedCardWins) {
    SolutionsDialog dialog(three());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Executar Solução"));
    EXPECT_EQ(dialog.minimumSize(), QSize(520, 380));
    EXPECT_EQ(dialog.get_selected_solution(), QStringLiteral("network_troubleshoot"));
    EXPECT_EQ(selected_cards(dialog), QStringList{QStringLiteral("network_troubleshoot")});
    // The highlight colour in the style sheet is the visible side of the selection; it has to be
    // on the selected card and absent from its neighbour.
    EXPECT_TRUE(dialog.cards()[0]->styleSheet().contains(Colors::PRIMARY_SURFACE));
    EXPECT_FALSE(dialog.cards()[1]->styleSheet().contains(Colors::PRIMARY_SURFACE));

    dialog.show();
    // A press is enough, with no release after it, and either mouse button counts: card 2 is
    // selected first, then card 1 takes the selection over.
    QTest::mousePress(dialog.cards()[2], Qt::LeftButton);
    QTest::mousePress(dialog.cards()[1], Qt::RightButton);
    EXPECT_EQ(selected_cards(dialog), QStringList{QStringLiteral("wallpaper_fix")});
    EXPECT_EQ(dialog.get_selected_solution(), QStringLiteral("wallpaper_fix"));
    EXPECT_TRUE(dialog.cards()[1]->styleSheet().contains(Colors::PRIMARY_SURFACE));
    EXPECT_FALSE(dialog.cards()[2]->styleSheet().contains(Colors::PRIMARY_SURFACE));
}

// Compares the exact visible text and looks at push buttons only, so the equal window title does
// not interfere. Returns null when no button matches.
QPushButton* footer_button(const SolutionsDialog& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// One way to leave the picker. The action runs while exec() is blocking and has to close the
// dialog; the result is what exec() then returns, and the selected id must still be readable
// afterwards, on a rejection too.
struct RunCase {
    const char* name;
    std::function<void(SolutionsDialog&)> act;
    int result;
    QString selected;
};

// The rows share one starting state: first card selected, focus on the run button. Those that do
// not move the selection therefore expect "network_troubleshoot", even when they reject.
TEST(SolutionsDialog, MouseAndKeyboardAcceptOrRejectWithTheSelectedId) {
    const RunCase cases[] = {
        {"run right away",
         [](SolutionsDialog& d) { footer_button(d, QStringLiteral("Executar Solução"))->click(); },
         QDialog::Accepted, QStringLiteral("network_troubleshoot")},
        {"double click accepts at once",
         [](SolutionsDialog& d) { QTest::mouseDClick(d.cards()[2], Qt::LeftButton); },
         QDialog::Accepted, QStringLiteral("proxy_setup")},
        {"cancel",
         [](SolutionsDialog& d) { footer_button(d, QStringLiteral("Cancelar"))->click(); },
         QDialog::Rejected, QStringLiteral("network_troubleshoot")},
        {"escape",
         [](SolutionsDialog&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
         QDialog::Rejected, QStringLiteral("network_troubleshoot")},
        {"close button", [](SolutionsDialog& d) { d.close(); }, QDialog::Rejected,
         QStringLiteral("network_troubleshoot")},
        {"arrows then enter",
         [](SolutionsDialog&) {
             // The keys go to the widget focused at the start. The selection runs 0, 1, 2, stays
             // at 2 on the third Down, returns to 1 on Up, and Return accepts "wallpaper_fix". A
             // list that wrapped around would end on another card.
             QWidget* focus = QApplication::focusWidget();
             for (Qt::Key key :
                  {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}) {
                 QTest::keyClick(focus, key);
             }
         },
         QDialog::Accepted, QStringLiteral("wallpaper_fix")},
        {"up stops at the first card",
         [](SolutionsDialog&) {
             // Wrapping around at the top would accept "proxy_setup" here.
             QWidget* focus = QApplication::focusWidget();
             for (Qt::Key key : {Qt::Key_Up, Qt::Key_Return}) {
                 QTest::keyClick(focus, key);
             }
         },
         QDialog::Accepted, QStringLiteral("network_troubleshoot")},
        {"tab into the cards, an arrow moves selection and focus, enter runs",
         [](SolutionsDialog& d) {
             // Once the focus is inside the cards, an arrow moves it along with the selection, so
             // the focused widget is fetched again before each key, unlike in the rows above.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             // A failed ASSERT leaves only this lambda. The dialog is then still visible, and the
             // callback that ran the action closes it.
             ASSERT_EQ(QApplication::focusWidget(), d.cards()[0]);
             EXPECT_EQ(focus_ring::marked_widget(), d.cards()[0]);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
             ASSERT_EQ(QApplication::focusWidget(), d.cards()[1]);
             EXPECT_EQ(focus_ring::marked_widget(), d.cards()[1]);
             // Only the selected card is in the Tab order: the next stop is "Cancelar".
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             ASSERT_EQ(static_cast<QPushButton*>(QApplication::focusWidget())->text(),
                       QStringLiteral("Cancelar"));
             // Going back lands on card 1, not card 0: the Tab stop has moved with the selection.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
             ASSERT_EQ(QApplication::focusWidget(), d.cards()[1]);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         },
         QDialog::Accepted, QStringLiteral("wallpaper_fix")},
        {"shift+tab to cancel then enter",
         [](SolutionsDialog&) {
             // Return follows the focused button, so on "Cancelar" it rejects instead of running
             // the selected solution.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
             ASSERT_EQ(static_cast<QPushButton*>(QApplication::focusWidget())->text(),
                       QStringLiteral("Cancelar"));
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         },
         QDialog::Rejected, QStringLiteral("network_troubleshoot")},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        SolutionsDialog dialog(three());
        // Registered before exec(), which blocks until the dialog closes. Every path through the
        // callback has to leave it closed, or the test would hang.
        modal::when_shown([&](QWidget*) {
            if (!QApplication::focusWidget()) {
                ADD_FAILURE() << "no focus in the picker";
                // -1 is neither Accepted (1) nor Rejected (0), so a case closed by this fallback
                // cannot pass for an expected result.
                dialog.done(-1);
                return;
            }
            // The picker opens with the focus on the run button, which the key-driven rows rely
            // on.
            EXPECT_EQ(static_cast<QPushButton*>(QApplication::focusWidget())->text(),
                      QStringLiteral("Executar Solução"));
            c.act(dialog);
            if (dialog.isVisible()) {
                dialog.done(-1);  // the action did not close it
            }
        });
        EXPECT_EQ(dialog.exec(), c.result);
        // The dialog object outlives exec(), so the choice can still be read after it has closed.
        EXPECT_EQ(dialog.get_selected_solution(), c.selected);
        EXPECT_EQ(selected_cards(dialog), QStringList{c.selected});
    }
}

TEST(SolutionsDialog, AnArrowKeyBringsTheSelectedCardIntoViewWhereTheCardsScroll) {
    // At a large display scale on a small screen the picker shows little more than one card.
    SolutionsDialog dialog(three());
    // The height of 300 is below the dialog's minimum of 380, which forces the cards to scroll.
    ASSERT_TRUE(in_view::shown_active_at(dialog, QSize(520, 300)));
    // A precondition: if the third card were whole already, the steps below could pass without any
    // scrolling.
    ASSERT_FALSE(in_view::shows_whole(dialog.cards()[2]));

    // The focus stays on "Executar Solução"; the selection moves down, then back to the top.
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Home, 0}};
    for (const auto& [key, card] : steps) {
        QTest::keyClick(QApplication::focusWidget(), key);
        // The selection has to be right first, as the visibility of a card that is not selected
        // would prove nothing.
        ASSERT_EQ(dialog.get_selected_solution(), dialog.cards()[card]->solution_id());
        EXPECT_TRUE(in_view::shows_whole(dialog.cards()[card])) << card;
    }

    // A pressed card stays where it is, so the second press of a double click finds it there.
    QScrollBar* bar = dialog.findChild<QScrollArea*>()->verticalScrollBar();
    // Read after the last step has brought card 0 back into view. Pressing card 2 selects it as an
    // arrow would, yet this value must not change.
    const int before = bar->value();
    QTest::mousePress(dialog.cards()[2], Qt::LeftButton);
    EXPECT_EQ(dialog.get_selected_solution(), QStringLiteral("proxy_setup"));
    EXPECT_EQ(bar->value(), before);
}

TEST(SolutionsDialog, CardShowsItsTextsAndTheDefaultIcon) {
    // Only the id is set. The card still has its three labels: a default icon for the missing one,
    // and two empty texts.
    SolutionEntry bare;
    bare.id = QStringLiteral("bare");
    SolutionCard plain(bare);
    EXPECT_EQ(modal::label_texts(&plain),
              (QStringList{QString::fromUtf8("\xF0\x9F\x94\xA7"), QString(), QString()}));
    EXPECT_EQ(plain.objectName(), QStringLiteral("solutionCard"));
    EXPECT_EQ(plain.cursor().shape(), Qt::PointingHandCursor);

    // A complete entry keeps its own icon, and the labels come in the order icon, name,
    // description.
    SolutionCard full(fakes::solution(QStringLiteral("x")));
    EXPECT_EQ(modal::label_texts(&full),
              (QStringList{QStringLiteral("🔌"), QStringLiteral("Solução x"),
                           QStringLiteral("Descrição de x")}));

    // With no entries there is no first card to preselect, so the selected id is empty.
    SolutionsDialog empty({});
    EXPECT_TRUE(empty.get_selected_solution().isEmpty());
    EXPECT_TRUE(empty.cards().isEmpty());
}

}  // namespace
