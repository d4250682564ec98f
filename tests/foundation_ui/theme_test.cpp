/*
 * Compares the fonts and style sheet texts handed out by common/theme.h with values written out
 * here, so a change of look has to be made in both places. Fonts go through a table of ready-built
 * QFont objects. The button and card sheets are compared as whole texts, while the long
 * application sheet is reduced to its list of selectors, with three of its rules quoted in full.
 * The tests share no state, so their order does not matter.
 */
#include "common/theme.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// One row of the font table. The factory has already run when the row is filled, so the loop reads
// finished fonts; the name serves failure messages alone.
struct FontCase {
    const char* name;
    QFont font;
    // In points, not pixels; it is compared with pointSize().
    int size;
    int weight;
};

TEST(Fonts, FactoriesGiveTheFamilySizeAndOnlyBoldOrNormal) {
    // Rows marked "default" call the factory without an argument and so pin its default size. The
    // sized rows show that the argument replaces that size and leaves the weight alone: title()
    // gives 20 and title(8) gives 8, both bold.
    const FontCase cases[] = {
        {"make", Fonts::make(12), 12, QFont::Normal},
        {"make bold", Fonts::make(7, true), 7, QFont::Bold},
        {"title default", Fonts::title(), 20, QFont::Bold},
        {"title small", Fonts::title(8), 8, QFont::Bold},
        {"heading default", Fonts::heading(), 13, QFont::Bold},
        {"heading 15", Fonts::heading(15), 15, QFont::Bold},
        {"subheading default", Fonts::subheading(), 11, QFont::Normal},
        {"subheading 30", Fonts::subheading(30), 30, QFont::Normal},
        {"body default", Fonts::body(), 10, QFont::Normal},
        {"caption default", Fonts::caption(), 9, QFont::Normal},
        {"caption 7", Fonts::caption(7), 7, QFont::Normal},
    };
    for (const FontCase& c : cases) {
        // Adds the row's name to a failure, which would otherwise show the same source position
        // for each row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.font.family(), QStringLiteral("Segoe UI"));
        EXPECT_EQ(c.font.pointSize(), c.size);
        EXPECT_EQ(c.font.weight(), c.weight);
        EXPECT_FALSE(c.font.italic());
        // Qt reports -1 here when a font was sized in points. A factory that switched to
        // setPixelSize() would fail both this check and the pointSize() one.
        EXPECT_EQ(c.font.pixelSize(), -1);
        EXPECT_EQ(c.font.letterSpacing(), 0.0);
    }
}

TEST(Styles, SuccessButtonHasNoPressedRule) {
    // Equality covers the whole sheet, including indentation and the final newline, so an added
    // QPushButton:pressed block would fail here.
    EXPECT_EQ(Styles::btn_success(), QStringLiteral("QPushButton {\n"
                                                    "    background-color: #16A34A;\n"
                                                    "    color: #FFFFFF;\n"
                                                    "    border: none;\n"
                                                    "    border-radius: 6px;\n"
                                                    "    padding: 8px 20px;\n"
                                                    "    font-family: Segoe UI;\n"
                                                    "    font-size: 10pt;\n"
                                                    "    font-weight: bold;\n"
                                                    "}\n"
                                                    "QPushButton:hover {\n"
                                                    "    background-color: #15803D;\n"
                                                    "}\n"
                                                    "QPushButton:disabled {\n"
                                                    "    background-color: #E2E8F0;\n"
                                                    "    color: #94A3B8;\n"
                                                    "}\n"));
}

TEST(Styles, GhostDangerButtonHasNeitherPressedNorDisabledRule) {
    // There is no font-weight declaration either, which is why the button tests in
    // widgets_test.cpp expect this kind to render in normal weight.
    EXPECT_EQ(Styles::btn_ghost_danger(), QStringLiteral("QPushButton {\n"
                                                         "    background-color: transparent;\n"
                                                         "    color: #DC2626;\n"
                                                         "    border: 1.5px solid #FECACA;\n"
                                                         "    border-radius: 6px;\n"
                                                         "    padding: 8px 20px;\n"
                                                         "    font-family: Segoe UI;\n"
                                                         "    font-size: 10pt;\n"
                                                         "}\n"
                                                         "QPushButton:hover {\n"
                                                         "    background-color: #FEF2F2;\n"
                                                         "    border-color: #DC2626;\n"
                                                         "}\n"));
}

TEST(Styles, CardSelectsTheCardObjectName) {
    // QFrame#card matches a frame whose object name is exactly "card". The widget has to carry
    // that name, or the rule no longer applies to it.
    EXPECT_EQ(Styles::card(), QStringLiteral("QFrame#card {\n"
                                             "    background-color: #FFFFFF;\n"
                                             "    border: 1px solid #E2E8F0;\n"
                                             "    border-radius: 10px;\n"
                                             "}\n"));
}

// Selectors of the application sheet in order; the page rule and the hidden horizontal bar
// are spelled out because every window depends on them.
TEST(Styles, GlobalSheetRulesInOrder) {
    const QString sheet = Styles::global_app();
    QStringList selectors;
    // Picks the lines that open a rule. MultilineOption lets ^ and $ match at each line, and the
    // character class keeps a match within one line. "QMenuBar {" yields "QMenuBar"; "    color:
    // #0F172A;" has no brace at its end and is passed over.
    const QRegularExpression selector(QStringLiteral("^([^\\n{}]+) \\{$"),
                                      QRegularExpression::MultilineOption);
    for (auto it = selector.globalMatch(sheet); it.hasNext();) {
        selectors << it.next().captured(1);
    }
    // List equality checks number and order as well as names. Order counts because, between rules
    // of equal specificity, Qt lets the later one win: the closing "QPushButton, QCheckBox" rule
    // can override what the opening QWidget rule sets. A comma group is one entry, since the
    // pattern captures the whole line.
    EXPECT_EQ(
        selectors,
        (QStringList{QStringLiteral("QMainWindow, QDialog, QWidget"),
                     QStringLiteral("QScrollBar:vertical"),
                     QStringLiteral("QScrollBar::handle:vertical"),
                     QStringLiteral("QScrollBar::handle:vertical:hover"),
                     QStringLiteral("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"),
                     QStringLiteral("QScrollBar:horizontal"),
                     QStringLiteral("QMenuBar"),
                     QStringLiteral("QMenuBar::item"),
                     QStringLiteral("QMenuBar::item:selected"),
                     QStringLiteral("QMenu"),
                     QStringLiteral("QMenu::item"),
                     QStringLiteral("QMenu::item:selected"),
                     QStringLiteral("QStatusBar"),
                     QStringLiteral("QToolTip"),
                     QStringLiteral("QProgressBar"),
                     QStringLiteral("QProgressBar::chunk"),
                     QStringLiteral("QCheckBox"),
                     QStringLiteral("QCheckBox::indicator"),
                     QStringLiteral("QCheckBox::indicator:checked"),
                     QStringLiteral("QCheckBox::indicator:hover"),
                     QStringLiteral("QPushButton, QCheckBox")}));
    // The page rule has to come first: QWidget also matches its subclasses, so placed later it
    // would override earlier rules of the same specificity.
    EXPECT_TRUE(
        sheet.startsWith(QStringLiteral("QMainWindow, QDialog, QWidget {\n"
                                        "    background-color: #F8FAFC;\n"
                                        "    font-family: Segoe UI;\n"
                                        "    color: #0F172A;\n"
                                        "}\n")));
    // The quoted text runs to the closing brace, so a further declaration in this rule would fail
    // the check too.
    EXPECT_TRUE(
        sheet.contains(QStringLiteral("QScrollBar:horizontal {\n"
                                      "    height: 0;\n"
                                      "}\n")));
    // Its place in the sheet is left to the selector list above; this looks at the content alone.
    EXPECT_TRUE(
        sheet.contains(QStringLiteral("QMenuBar {\n"
                                      "    background-color: #0F172A;\n"
                                      "    color: #F1F5F9;\n"
                                      "    padding: 2px 0;\n"
                                      "    font-size: 10pt;\n"
                                      "}\n")));
}

}  // namespace
