// The startup feedback window: its layout, every state with its texts and theme colours, the
// close button and the outcome close timers, the position and the slide-up.

#include "modules/checkup/startup/startup_feedback.h"
#include "common/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Drives one real feedback window and reads it back from outside. The tests reach its labels, bar,
// timers and animation by object name or type, and take colours from a label's palette or from
// pixels of a grabbed picture. Each test gets a fresh window. As a member it is constructed before
// SetUp applies the style and the style sheet, so the colour checks rely on the window taking up
// styling that comes later. Outcome states add close timers, which some tests restart with a short
// interval to avoid the real delay.
class FeedbackWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed style keeps the drawn pixels from depending on the platform's own look.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        qApp->setStyleSheet(Styles::global_app());
    }

    // Gives null when no label has that name, and the tests use the result unchecked, so a renamed
    // object ends in a crash and not in a failed expectation.
    QLabel* label(const char* name) { return window.findChild<QLabel*>(QString(name)); }
    QProgressBar* progress() {
        return window.findChild<QProgressBar*>(QStringLiteral("sfProgress"));
    }
    // Returns a list because each outcome adds a timer of its own under the same object name.
    QList<QTimer*> close_timers() {
        return window.findChildren<QTimer*>(QStringLiteral("sfCloseTimer"));
    }
    QColor text_color(const char* name) {
        QLabel* l = label(name);
        // A style sheet reaches a widget's palette when the widget is polished, which normally
        // happens when it is first shown. Most tests read colours from a hidden window, so this is
        // forced here.
        l->ensurePolished();
        return l->palette().color(QPalette::WindowText);
    }
    // Colour drawn at a point of the window (the accent strip, the progress chunk).
    QColor pixel(QWidget* widget, int x, int y) {
        // grab() draws the widget into a picture even when it is hidden. The coordinates count
        // from the widget's own top left corner.
        return QColor(widget->grab().toImage().pixel(x, y));
    }
    QColor accent_color() {
        // Samples the middle of the width in the last row but one: (220, 248) in a window of 440
        // by 250.
        return pixel(&window, StartupFeedbackWindow::WIDTH / 2, StartupFeedbackWindow::HEIGHT - 2);
    }
    QColor chunk_color() {
        QProgressBar* bar = progress();
        // Takes the middle of the filled part and assumes a range of 0 to 100. A bar 400 wide at
        // 40 is filled to 160 and sampled at x = 80. The value must be above 0, or there is no
        // chunk to hit.
        const int filled = bar->width() * bar->value() / 100;
        return pixel(bar, filled / 2, bar->height() / 2);
    }

    StartupFeedbackWindow window;
};

TEST_F(FeedbackWindow, StartsHiddenInTheStartingState) {
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(440, 250));
    // Equal limits mean that the user cannot resize the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    // Window types share bits, so testing for the flag alone could also match another type. The
    // type bits are masked out and compared as a whole.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));

    // Rounded by its shape, with no shadow effect (it could not show, and slowed each paint).
    EXPECT_EQ(window.graphicsEffect(), nullptr);
    const QRegion shape = window.mask();
    for (const QPoint& corner : {QPoint(0, 0), QPoint(439, 0), QPoint(0, 249), QPoint(439, 249)}) {
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    }
    // The first three points lie on the middle of an edge, which must stay straight. The last one
    // is close to the top left corner, so too large a rounding would cut it off.
    for (const QPoint& inside : {QPoint(220, 0), QPoint(0, 125), QPoint(220, 249), QPoint(12, 4)}) {
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y();
    }

    EXPECT_EQ(label("sfTitle")->text(), QStringLiteral("Tarvo-Ombral  —  Verificação Automática"));
    EXPECT_TRUE(label("sfTitle")->font().bold());
    EXPECT_EQ(label("sfTitle")->font().pointSize(), 10);
    EXPECT_EQ(label("sfStatus")->text(), QStringLiteral("Iniciando verificação do sistema..."));
    EXPECT_EQ(label("sfStatus")->font().pointSize(), 11);
    EXPECT_FALSE(label("sfStatus")->font().bold());
    EXPECT_TRUE(label("sfStatus")->wordWrap());
    EXPECT_EQ(label("sfDetail")->text(), QString());
    EXPECT_TRUE(label("sfDetail")->wordWrap());
    EXPECT_EQ(label("sfPhase")->text(), QStringLiteral("Aguarde..."));
    EXPECT_FALSE(label("sfPhase")->wordWrap());
    EXPECT_EQ(progress()->value(), 0);
    EXPECT_FALSE(progress()->isTextVisible());
    EXPECT_EQ(progress()->height(), 8);

    EXPECT_EQ(text_color("sfTitle"), QColor(Colors::HEADER_TEXT));
    EXPECT_EQ(text_color("sfStatus"), QColor(Colors::TEXT_PRIMARY));
    EXPECT_EQ(text_color("sfDetail"), QColor(Colors::TEXT_MUTED));
    EXPECT_EQ(text_color("sfPhase"), QColor(Colors::PRIMARY));
    EXPECT_EQ(accent_color(), QColor(Colors::PRIMARY));

    // Header, white body and accent strip, top to bottom.
    EXPECT_EQ(pixel(&window, 200, 26), QColor(Colors::HEADER_BG));
    EXPECT_EQ(pixel(&window, 4, 150), QColor(Colors::SURFACE));
    // A close timer belongs to an outcome; a window that is still starting must not close by
    // itself.
    EXPECT_TRUE(close_timers().isEmpty());
}

struct StateCase {
    const char* name;
    // Puts the window into the state under test, by the same public calls that the window offers
    // to its users.
    std::function<void(StartupFeedbackWindow&)> enter;
    QString status;
    QString detail;
    int progress;
    QString phase;
    // Expected in three places at once: the phase text, the accent strip and the filled part of
    // the bar.
    QString color;
    int close_after_ms;  // 0: the state does not close the window
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter to the existing fixture. TestWithParam could not be used for this, because it
// brings in the Test base class a second time.
class FeedbackState : public FeedbackWindow, public ::testing::WithParamInterface<StateCase> {};

TEST_P(FeedbackState, ShowsItsTextsColoursAndCloseDelay) {
    const StateCase& c = GetParam();
    // The window stays hidden here, so texts, colours and timers must be in place without a
    // show().
    c.enter(window);

    EXPECT_EQ(label("sfStatus")->text(), c.status);
    EXPECT_EQ(label("sfDetail")->text(), c.detail);
    EXPECT_EQ(progress()->value(), c.progress);
    EXPECT_EQ(label("sfPhase")->text(), c.phase);
    EXPECT_EQ(text_color("sfPhase"), QColor(c.color));
    EXPECT_EQ(accent_color(), QColor(c.color));
    EXPECT_EQ(chunk_color(), QColor(c.color));
    // The groove beyond the chunk keeps the theme's border colour.
    if (c.progress < 90) {
        // Samples six pixels from the right end, which needs a chunk that stops well before it: at
        // 66 a bar 400 wide is filled to 264 and the sample sits at 394. At 100 no groove is left
        // to see.
        EXPECT_EQ(pixel(progress(), progress()->width() - 6, 4), QColor(Colors::BORDER));
    }

    const QList<QTimer*> timers = close_timers();
    if (c.close_after_ms == 0) {
        EXPECT_TRUE(timers.isEmpty());
    } else {
        // Fatal on a wrong count, because the lines below read the first element.
        ASSERT_EQ(timers.size(), 1);
        EXPECT_TRUE(timers[0]->isActive());
        EXPECT_TRUE(timers[0]->isSingleShot());
        // Qt's default coarse timer may be off by 5 percent, which is 250 ms on a delay of 5000
        // ms.
        EXPECT_EQ(timers[0]->timerType(), Qt::PreciseTimer);
        EXPECT_EQ(timers[0]->interval(), c.close_after_ms);
    }
}

// Checking and repairing show the progress they are given and set no close timer. The outcomes
// fill the bar to 100 and close after 5, 10 or 12 seconds for success, partial and error. The
// expected chunk colour is read at the middle of the filled part, so each case needs a progress
// above 0.
INSTANTIATE_TEST_SUITE_P(
    States, FeedbackState,
    ::testing::Values(
        StateCase{"checking",
                  [](StartupFeedbackWindow& w) { w.show_checking("Papel de Parede", 40); },
                  "Verificando sistema...", "Analisando: Papel de Parede", 40,
                  "🔍  Fase 1 de 2 — Verificação", Colors::PRIMARY, 0},
        StateCase{"repairing",
                  [](StartupFeedbackWindow& w) { w.show_fixing("Papel de Parede", 66); },
                  "Corrigindo problemas encontrados...", "Aplicando correção: Papel de Parede", 66,
                  "🔧  Fase 2 de 2 — Correção", Colors::WARNING, 0},
        StateCase{"success_nothing_found",
                  [](StartupFeedbackWindow& w) {
                      // This message equals the fixed status line, so the detail shows a sentence
                      // of its own in place of repeating it. Leaving the message out gives the
                      // same result.
                      w.show_success(QStringLiteral("Sistema verificado com sucesso!"));
                  },
                  "Sistema verificado com sucesso!", "Nenhum problema encontrado. Tudo em ordem.",
                  100, "✓  Concluído", Colors::SUCCESS, 5000},
        StateCase{"success_without_message", [](StartupFeedbackWindow& w) { w.show_success(); },
                  "Sistema verificado com sucesso!", "Nenhum problema encontrado. Tudo em ordem.",
                  100, "✓  Concluído", Colors::SUCCESS, 5000},
        StateCase{"success_after_repairs",
                  [](StartupFeedbackWindow& w) {
                      // A message that differs from the status line goes into the detail, while
                      // the status line stays as it is.
                      w.show_success(QStringLiteral("2 problema(s) corrigido(s) com sucesso!"));
                  },
                  "Sistema verificado com sucesso!", "2 problema(s) corrigido(s) com sucesso!", 100,
                  "✓  Concluído", Colors::SUCCESS, 5000},
        StateCase{"partial", [](StartupFeedbackWindow& w) { w.show_partial_success(0, 1); },
                  "0 de 1 problema(s) corrigido(s) automaticamente.",
                  "Os demais requerem atenção manual. Abra o Tarvo-Ombral para detalhes.", 100,
                  QString::fromUtf8("\xE2\x9A\xA0  Concluído com avisos"), Colors::WARNING, 10000},
        StateCase{"error_with_message",
                  [](StartupFeedbackWindow& w) {
                      // The given message becomes the detail; the case after this one passes an
                      // empty string and gets the hint to the logs.
                      w.show_error(QStringLiteral("Nenhum módulo disponível"));
                  },
                  "Erro durante a verificação automática.", "Nenhum módulo disponível", 100,
                  "✗  Falha", Colors::DANGER, 12000},
        StateCase{"error_without_message",
                  [](StartupFeedbackWindow& w) { w.show_error(QString()); },
                  "Erro durante a verificação automática.", "Verifique os logs para mais detalhes.",
                  100, "✗  Falha", Colors::DANGER, 12000}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

TEST_F(FeedbackWindow, CloseButtonClosesAtOnceAndEmitsClosed) {
    auto* button = window.findChild<QPushButton*>(QStringLiteral("sfCloseButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("✕"));
    EXPECT_EQ(button->size(), QSize(28, 28));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);

    window.show();
    // The window has to be on screen first, or the final check that it is hidden would hold
    // without any click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.show_checking(QStringLiteral("Papel de Parede"), 10);
    QSignalSpy closed(&window, &StartupFeedbackWindow::closed);
    QTest::mouseClick(button, Qt::LeftButton);
    // Counted straight after the click with no event loop in between, so the signal must be sent
    // while the click is handled.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(FeedbackWindow, OutcomeTimerDismissesEvenAfterLaterStates) {
    window.show();
    window.show_partial_success(1, 2);
    // A later checking state changes texts and accent but keeps the outcome's timer.
    window.show_checking(QStringLiteral("Papel de Parede"), 10);
    EXPECT_EQ(label("sfStatus")->text(), QStringLiteral("Verificando sistema..."));
    EXPECT_EQ(accent_color(), QColor(Colors::PRIMARY));
    // Still one timer, with the interval of the partial outcome: the checking state neither adds
    // one nor stops the one that runs.
    const QList<QTimer*> timers = close_timers();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0]->interval(), 10000);

    QSignalSpy closed(&window, &StartupFeedbackWindow::closed);
    timers[0]->start(1);  // the same connection, without waiting ten seconds
    // The timer can fire only while events are processed, which happens inside this wait, so the
    // signal cannot have come before it.
    EXPECT_TRUE(closed.wait(2000));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
}

// A second outcome does not replace the first one's timer. Both fire, and the later one emits
// closed again although the window is already hidden.
TEST_F(FeedbackWindow, EveryOutcomeTimerDismissesAgain) {
    window.show();
    window.show_success();
    window.show_error(QString());
    QList<QTimer*> timers = close_timers();
    ASSERT_EQ(timers.size(), 2);
    QSignalSpy closed(&window, &StartupFeedbackWindow::closed);
    for (QTimer* timer : timers) {
        timer->start(1);
    }
    // One wait may end after the first signal, so the count is read again each round. The limit is
    // 20 rounds of 100 ms, about two seconds.
    for (int i = 0; i < 20 && closed.count() < 2; ++i) {
        closed.wait(100);
    }
    EXPECT_EQ(closed.count(), 2);
    EXPECT_FALSE(window.isVisible());
}

// The window keeps 20 pixels from the right and 56 from the bottom: 1920 - 440 - 20 = 1460 and
// 1080 - 250 - 56 = 774. On 1366 by 768 the same sums give 906 and 462.
TEST(FeedbackGeometry, FinalPlaceOnAFullHdScreen) {
    EXPECT_EQ(StartupFeedbackWindow::final_geometry(QSize(1920, 1080)), QRect(1460, 774, 440, 250));
    EXPECT_EQ(StartupFeedbackWindow::final_geometry(QSize(1366, 768)), QRect(906, 462, 440, 250));
}

// The margins are kept from the corner of the work area, wherever the task bar leaves it.
TEST(FeedbackGeometry, FinalPlaceInTheAvailableArea) {
    struct Case {
        const char* task_bar;
        QRect area;
        QRect expected;
    };
    // The area's own origin counts too. With the bar at the top the area starts at y = 40 and is
    // 1040 high, so y is 40 + 1040 - 250 - 56 = 774; at the bottom it starts at 0 and y is 734.
    const Case cases[] = {
        {"at the bottom", {0, 0, 1920, 1040}, {1460, 734, 440, 250}},
        {"at the top", {0, 40, 1920, 1040}, {1460, 774, 440, 250}},
        {"on the right", {0, 0, 1860, 1080}, {1400, 774, 440, 250}},
        {"at 150 % on 1920 x 1080 (logical pixels)", {0, 0, 1280, 693}, {820, 387, 440, 250}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartupFeedbackWindow::final_geometry(c.area), c.expected) << c.task_bar;
    }
}

TEST_F(FeedbackWindow, SlidesUpIntoTheBottomRightCorner) {
    const QRect end =
        StartupFeedbackWindow::final_geometry(QGuiApplication::primaryScreen()->geometry().size());
    // The window already stands at its final place before it is shown; the slide begins with
    // show().
    EXPECT_EQ(window.pos(), end.topLeft());

    window.show();
    auto* animation = window.findChild<QPropertyAnimation*>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->propertyName(), QByteArray("geometry"));
    EXPECT_EQ(animation->duration(), 350);
    // Starts 20 pixels below the final place with the same size, so the window moves without being
    // resized: on a work area of 1920 by 1080, from y = 794 to 774.
    EXPECT_EQ(animation->startValue().toRect(), end.translated(0, 20));
    EXPECT_EQ(animation->endValue().toRect(), end);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::Linear);
    // Read before any event is processed, so the window must still be below its final place.
    EXPECT_GT(window.y(), end.y());

    // The limit is far above the 350 ms of the slide, to leave room for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == end; }, 5000)) << window.y();
}

}  // namespace

namespace {

// Module names and error messages are data: their tags show as typed.
TEST_F(FeedbackWindow, DataInTheDetailLineIsShownAsTyped) {
    // These three states put text from outside into the detail line, two after a prefix and one as
    // it stands.
    const std::function<void(StartupFeedbackWindow&)> states[] = {
        [](StartupFeedbackWindow& w) { w.show_checking(QStringLiteral("<b>Módulo</b>"), 10); },
        [](StartupFeedbackWindow& w) { w.show_fixing(QStringLiteral("<b>Módulo</b>"), 50); },
        [](StartupFeedbackWindow& w) { w.show_error(QStringLiteral("Erro: <b>Módulo</b>")); },
    };
    for (const auto& enter : states) {
        enter(window);
        EXPECT_TRUE(label("sfDetail")->text().contains(QStringLiteral("<b>Módulo</b>")));
        // A label's default format guesses whether its text is rich text and would turn the tags
        // into bold type. Plain text rules that out.
        EXPECT_EQ(label("sfDetail")->textFormat(), Qt::PlainText);
        EXPECT_EQ(label("sfStatus")->textFormat(), Qt::PlainText);
    }
}

}  // namespace

namespace {

// The window keeps its size, so a message longer than the detail line's room is cut at a word
// with "…": the contact line below it and the lines below the bar stay whole, and a screen
// reader and the tooltip still give the whole message.
TEST_F(FeedbackWindow, ALongErrorIsCutToItsRoomAndKeepsTheContactLine) {
    const QString contact =
        QStringLiteral("Central de Serviços de TI, ramal 4321 (segunda a sexta)");
    // The window already exists here, so the contact has to be read later than its construction.
    qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", contact.toUtf8());
    QString message = QStringLiteral("Erro:");
    // Builds about 2,400 characters, far more than the label can hold. The running number makes
    // each part of the text different, so the comparison with the beginning of the message is
    // exact.
    for (int i = 0; i < 40; ++i) {
        message +=
            QStringLiteral(" não foi possível gravar C:/Users/João/AppData/arquivo%1.png").arg(i);
    }
    const QString short_message = QStringLiteral("Nenhum módulo disponível");
    const QString contact_line = QStringLiteral("Contato do suporte: ") + contact;

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The long message comes first and the short one follows on the same window, which also shows
    // that a tooltip and an accessible name left by the long one are cleared.
    for (const QString& shown : {message, short_message}) {
        window.show_error(shown);
        // Layout changes are normally carried out later, through posted events. Both layouts are
        // forced here, the outer one before that of the body inside it, so that the heights read
        // below belong to the new text.
        window.layout()->activate();
        window.findChild<QWidget*>(QStringLiteral("sfBody"))->layout()->activate();
        QLabel* detail = label("sfDetail");
        const QString text = detail->text();
        EXPECT_TRUE(text.endsWith(QStringLiteral("\n") + contact_line)) << text.toStdString();
        // Every line of it fits the height the label was given.
        EXPECT_LE(detail->heightForWidth(detail->width()), detail->height()) << shown.size();
        // The phase line must keep its full natural height and not be squeezed by a long detail
        // above it.
        EXPECT_GE(label("sfPhase")->height(), label("sfPhase")->sizeHint().height());
        // bottom() is the last row inside the rectangle, hence the + 1. The phase line has to end
        // 20 pixels above the lower edge of the body: in a body 200 high, bottom() would be 179.
        EXPECT_EQ(label("sfPhase")->geometry().bottom() + 1 + 20,
                  window.findChild<QWidget*>(QStringLiteral("sfBody"))->height());
        if (shown == short_message) {
            EXPECT_EQ(text.toStdString(),
                      (short_message + QStringLiteral("\n") + contact_line).toStdString());
            // The text is whole, so there is nothing more for a tooltip or a screen reader to
            // give.
            EXPECT_TRUE(detail->toolTip().isEmpty());
            EXPECT_TRUE(detail->accessibleName().isEmpty());
            continue;
        }
        // Takes off the contact line and the line break before it, leaving the shortened message.
        const QString cut = text.left(text.size() - contact_line.size() - 1);
        EXPECT_TRUE(cut.endsWith(QStringLiteral("…"))) << cut.toStdString();
        // Without the "…", which is one character, and any space before it, the rest must be an
        // unchanged beginning of the message.
        EXPECT_TRUE(message.startsWith(cut.chopped(1).trimmed())) << cut.toStdString();
        // A lower bound, so that cutting the message down to almost nothing does not pass.
        EXPECT_GT(cut.size(), 80);
        EXPECT_EQ(detail->toolTip().toStdString(),
                  (message + QStringLiteral("\n") + contact_line).toStdString());
        // The accessible name holds the same full text as the tooltip, line break and contact line
        // included.
        EXPECT_EQ(detail->accessibleName().toStdString(), detail->toolTip().toStdString());
    }
}

}  // namespace
