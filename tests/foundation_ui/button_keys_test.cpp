/*
 * Sends Enter to widgets in shown, active windows and counts the clicked signals with QSignalSpy.
 * The first test varies the window, the key and the button's state, with a second button watching
 * for a press that lands on the wrong one; the second test sends the key to widgets that are not
 * buttons. Both wait for the window to become active before setting the focus, since a widget
 * holds the focus only in an active window.
 */
#include "common/widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Enter presses the focused button whatever window it is in, also where Qt's dialogs would not
// (a main window; a dialog's button that is kept from being its default).
TEST(ButtonKeys, EnterPressesTheFocusedButtonInEveryWindow) {
    struct Case {
        const char* name;
        bool in_dialog;
        bool auto_default;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool enabled;
        // Compared exactly, so a key that presses the button twice fails just as one that does
        // nothing.
        int clicks;
    };
    const Case cases[] = {
        {"main window, Enter", false, false, Qt::Key_Return, Qt::NoModifier, true, 1},
        {"main window, keypad Enter", false, false, Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        {"dialog button that is no default", true, false, Qt::Key_Return, Qt::NoModifier, true, 1},
        {"dialog's auto-default button, once", true, true, Qt::Key_Return, Qt::NoModifier, true, 1},
        {"Ctrl+Enter is another command", false, false, Qt::Key_Return, Qt::ControlModifier, true,
         0},
        {"disabled button", false, false, Qt::Key_Return, Qt::NoModifier, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window;
        if (c.in_dialog) {
            window = std::make_unique<QDialog>();
        } else {
            window = std::make_unique<QMainWindow>();
        }
        // Created without a parent; the window owns it once attached below, and with it both
        // buttons, so each round ends with them destroyed.
        auto* area = new QWidget();
        auto* layout = new QVBoxLayout(area);
        auto* button = new SecondaryButton(QStringLiteral("Fechar"), area);
        auto* other = new PrimaryButton(QStringLiteral("Outro"), area);
        // Set in every case because QPushButton's default for this depends on its being in a
        // dialog.
        button->setAutoDefault(c.auto_default);
        layout->addWidget(button);
        layout->addWidget(other);
        if (auto* main = qobject_cast<QMainWindow*>(window.get())) {
            main->setCentralWidget(area);
        } else {
            // Must come before show(): a child added to a window already visible stays hidden
            // until shown itself.
            area->setParent(window.get());
        }
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        button->setFocus();
        // Disabled only after taking the focus, which a disabled widget would refuse. The key is
        // still sent to this button directly.
        button->setEnabled(c.enabled);
        QSignalSpy clicked(button, &QPushButton::clicked);
        QSignalSpy other_clicked(other, &QPushButton::clicked);

        QTest::keyClick(button, c.key, c.modifiers);
        EXPECT_EQ(clicked.size(), c.clicks);
        EXPECT_EQ(other_clicked.size(), 0);
    }
}

// Enter elsewhere presses nothing: a field or a check box keeps its own meaning of the key.
TEST(ButtonKeys, EnterOutsideAButtonPressesNoButton) {
    QMainWindow window;
    auto* area = new QWidget();
    auto* layout = new QVBoxLayout(area);
    auto* button = new PrimaryButton(QStringLiteral("Instalar"), area);
    auto* field = new QLineEdit(area);
    auto* box = new QCheckBox(QStringLiteral("Opção"), area);
    for (QWidget* widget : std::initializer_list<QWidget*>{button, field, box}) {
        layout->addWidget(widget);
    }
    window.setCentralWidget(area);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy clicked(button, &QPushButton::clicked);
    for (QWidget* widget : std::initializer_list<QWidget*>{field, box}) {
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Return);
    }
    // One spy covers both rounds, so zero means neither the field nor the check box passed the key
    // on as a press.
    EXPECT_EQ(clicked.size(), 0);
    EXPECT_FALSE(box->isChecked());
}

}  // namespace
