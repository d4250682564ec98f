#include "common/focus_ring.h"
#include "common/theme.h"
#include "common/widgets.h"
#include "support/in_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A window with two buttons, a field, a check box, a card that opts in, a button that opts out
// and a plain focusable widget, laid out with room around each.
struct Page {
    Page() {
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(20);
        for (QWidget* widget :
             std::initializer_list<QWidget*>{first, second, field, box, card, opted_out, plain}) {
            widget->setParent(&window);
            layout->addWidget(widget);
        }
        card->setFocusPolicy(Qt::StrongFocus);
        card->setMinimumSize(60, 40);
        focus_ring::set_focus_ring(card, 10);
        focus_ring::set_focus_ring(opted_out, -1);
        plain->setFocusPolicy(Qt::StrongFocus);
        plain->setMinimumSize(40, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget* ring() const { return window.findChild<QWidget*>(QStringLiteral("focusRing")); }

    QWidget window;
    QPushButton* first = new PrimaryButton(QStringLiteral("Primeiro"));
    QPushButton* second = new SecondaryButton(QStringLiteral("Segundo"));
    QLineEdit* field = new QLineEdit();
    QCheckBox* box = new QCheckBox(QStringLiteral("Opção"));
    Card* card = new Card();
    QPushButton* opted_out = new PrimaryButton(QStringLiteral("Sem marca"));
    QWidget* plain = new QWidget();
};

TEST(FocusRing, TabMarksTheFocusedWidgetWithARingJustOutsideIt) {
    Page page;
    page.first->setFocus();
    EXPECT_EQ(focus_ring::marked_widget(), nullptr);  // no key pressed yet

    QTest::keyClick(page.first, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page.second);
    EXPECT_EQ(focus_ring::marked_widget(), page.second);
    QWidget* ring = page.ring();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->geometry(), page.second->geometry().adjusted(-4, -4, 4, 4));

    // Drawn in the token's colour, with the page background between it and the button.
    const QImage image = page.window.grab().toImage();
    const QPoint middle_left(ring->x() + 1, ring->geometry().center().y());
    EXPECT_EQ(image.pixelColor(middle_left).name(QColor::HexRgb).toUpper(), Colors::PRIMARY);
    const QPoint gap(ring->x() + 3, ring->geometry().center().y());
    EXPECT_NE(image.pixelColor(gap).name(QColor::HexRgb).toUpper(), Colors::PRIMARY);
}

TEST(FocusRing, AClickHidesItAndTheNextKeyShowsItAgain) {
    Page page;
    page.first->setFocus();
    QTest::keyClick(page.first, Qt::Key_Tab);
    ASSERT_EQ(focus_ring::marked_widget(), page.second);

    QTest::mouseClick(page.first, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), page.first);
    EXPECT_EQ(focus_ring::marked_widget(), nullptr);
    EXPECT_FALSE(page.ring()->isVisible());

    // Focus moved by the program after a click stays unmarked as well, whatever reason it gives
    // (Qt says "Tab" when it moves the focus off a widget being disabled).
    page.second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focus_ring::marked_widget(), nullptr);
    page.second->setEnabled(false);
    EXPECT_EQ(focus_ring::marked_widget(), nullptr);
    page.second->setEnabled(true);
    page.second->setFocus();

    QTest::keyClick(page.second, Qt::Key_Shift);
    EXPECT_EQ(focus_ring::marked_widget(), page.second);
}

TEST(FocusRing, MarksButtonsFieldsCheckBoxesAndCardsThatAskForIt) {
    struct Case {
        const char* name;
        std::function<QWidget*(Page&)> widget;
        bool marked;
    };
    const Case cases[] = {
        {"button", [](Page& p) { return p.first; }, true},
        {"field", [](Page& p) { return p.field; }, true},
        {"check box", [](Page& p) { return p.box; }, true},
        {"card with a radius", [](Page& p) { return p.card; }, true},
        {"button that opts out", [](Page& p) { return p.opted_out; }, false},
        {"plain widget", [](Page& p) { return p.plain; }, false},
    };
    Page page;
    page.plain->setFocus();  // so that the first case is a move of the focus too
    QTest::keyClick(page.plain, Qt::Key_Shift);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* widget = c.widget(page);
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
        EXPECT_EQ(focus_ring::marked_widget(), c.marked ? widget : nullptr);
    }
}

TEST(FocusRing, AControlFocusedByTheProgramIsScrolledIntoViewWhileTheKeyboardIsInUse) {
    // A scroll area shorter than its column: a button at the top, one far below, and one in a
    // scroll area of its own inside the first (a dialog's body inside a wizard page).
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    auto* area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    outer->addWidget(area);
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    auto* top = new PrimaryButton(QStringLiteral("Em cima"), column);
    layout->addWidget(top);
    layout->addSpacing(600);
    auto* below = new PrimaryButton(QStringLiteral("Embaixo"), column);
    layout->addWidget(below);
    auto* inner_area = new QScrollArea(column);
    inner_area->setWidgetResizable(true);
    inner_area->setFixedHeight(80);
    auto* inner_column = new QWidget();
    auto* inner_layout = new QVBoxLayout(inner_column);
    inner_layout->addSpacing(300);
    auto* nested = new PrimaryButton(QStringLiteral("Aninhado"), inner_column);
    inner_layout->addWidget(nested);
    inner_area->setWidget(inner_column);
    layout->addWidget(inner_area);
    area->setWidget(column);
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // With the mouse in use, the program's focus moves scroll nothing (a click never jumps).
    top->setFocus();
    below->setFocus();
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(in_view::shows_whole(below));

    // A key puts the keyboard in use: the focused control comes into view with its ring...
    QTest::keyClick(below, Qt::Key_Shift);
    EXPECT_EQ(focus_ring::marked_widget(), below);
    EXPECT_TRUE(in_view::shows_whole(below));

    // ...and so does every later control the program focuses, through both areas.
    top->setFocus();
    EXPECT_TRUE(in_view::shows_whole(top));
    nested->setFocus();
    EXPECT_TRUE(in_view::shows_whole(nested));
}

// WCAG 2.2's contrast ratio of two sRGB colours (relative luminance, 1:1 to 21:1).
double contrast_ratio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double first = luminance(a) + 0.05;
    const double second = luminance(b) + 0.05;
    return std::max(first, second) / std::min(first, second);
}

TEST(FocusRing, ContrastRatioFollowsTheWcagFormula) {
    EXPECT_NEAR(contrast_ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(QColor("#777777"), QColor("#777777")), 1.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(QColor("#767676"), Qt::white), 4.54, 0.01);
}

// The ring as drawn, on each surface that focusable widgets sit on (pages, cards and dialog
// bodies, a hovered card, the dark headers), keeps 3:1 against what lies next to it.
TEST(FocusRing, RingKeepsThreeToOneAgainstEverySurfaceItIsDrawnOn) {
    const QString surfaces[] = {Colors::BACKGROUND, Colors::SURFACE, Colors::PRIMARY_SURFACE,
                                Colors::HEADER_BG};
    for (const QString& surface : surfaces) {
        SCOPED_TRACE(surface.toStdString());
        QWidget window;
        window.setObjectName(QStringLiteral("surface"));
        window.setAttribute(Qt::WA_StyledBackground, true);
        window.setStyleSheet(
            QStringLiteral("QWidget#surface { background-color: %1; }").arg(surface));
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        auto* button = new SecondaryButton(QStringLiteral("Botão"), &window);
        layout->addWidget(button);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Shift);
        ASSERT_EQ(focus_ring::marked_widget(), button);

        const QImage image = window.grab().toImage();
        const int middle = button->geometry().center().y();
        const QColor ring = image.pixelColor(button->x() - 3, middle);
        EXPECT_EQ(ring.name(QColor::HexRgb).toUpper(), Colors::PRIMARY);
        for (const int x : {button->x() - 1, button->x() - 6}) {  // the gap, and outside
            const QColor next_to_it = image.pixelColor(x, middle);
            EXPECT_EQ(next_to_it.name(QColor::HexRgb).toUpper(), surface) << x;
            EXPECT_GE(contrast_ratio(ring, next_to_it), 3.0) << x;
        }
    }
}

}  // namespace
