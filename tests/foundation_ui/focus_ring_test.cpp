#include "common/focus_ring.h"
#include "common/theme.h"
#include "common/widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QTest>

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
    EXPECT_EQ(image.pixelColor(middle_left).name(QColor::HexRgb).toUpper(), Colors::FOCUS_RING);
    const QPoint gap(ring->x() + 3, ring->geometry().center().y());
    EXPECT_NE(image.pixelColor(gap).name(QColor::HexRgb).toUpper(), Colors::FOCUS_RING);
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

}  // namespace
