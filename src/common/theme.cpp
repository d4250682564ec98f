/*
 * Turns the colour and font constants into QFont objects and Qt style-sheet text. Each function in
 * Styles hands sheet() a list of selectors with their declarations and gets back a new string;
 * nothing is cached or applied here, so the caller must set the result on a widget or the
 * application. Where two rules of equal weight match the same widget state, the later one wins,
 * which makes the order of the rules inside a template part of its meaning.
 */
#include "common/theme.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

namespace Fonts {

// The size is in points, so text scales with the screen's logical DPI, unlike the pixel lengths in
// the templates below. It must be above zero, as Qt refuses other point sizes.
QFont make(int size, bool bold) {
    QFont font(FAMILY);
    font.setPointSize(size);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

// The named factories fix the weight and leave the size open: title and heading are bold, the
// other three normal. A caller can shrink a heading and keep it bold, as heading(10) does for a
// small caption in a dialog.
QFont title(int size) {
    return make(size, true);
}
QFont heading(int size) {
    return make(size, true);
}
QFont subheading(int size) {
    return make(size, false);
}
QFont body(int size) {
    return make(size, false);
}
QFont caption(int size) {
    return make(size, false);
}

}  // namespace Fonts

namespace Styles {
namespace {

using Rule = std::pair<QString, QStringList>;

// One rule per selector, one declaration per line:
//   Selector {
//       property: value;
//   }
QString sheet(std::initializer_list<Rule> rules) {
    // A rule with the selector "QMenu" and the declaration "padding: 4px" becomes "QMenu {", an
    // indented "padding: 4px;" and "}", each on its own line. The semicolon is added here, so
    // declarations must be passed without one. Sheets end in a line break and can therefore be
    // joined by plain concatenation.
    QString text;
    for (const Rule& rule : rules) {
        text += rule.first + QStringLiteral(" {\n");
        for (const QString& declaration : rule.second) {
            text += QStringLiteral("    ") + declaration + QStringLiteral(";\n");
        }
        text += QStringLiteral("}\n");
    }
    return text;
}

// Used where the value is a constant or is put together from one; fixed declarations are written
// out as literals in the same "property: value" form.
QString decl(const QString& property, const QString& value) {
    return property + QStringLiteral(": ") + value;
}

// Takes the name from the constant that make() uses, so widgets styled by a sheet and those given
// a QFont show the same family.
QString family() {
    return decl(QStringLiteral("font-family"), Fonts::FAMILY);
}

}  // namespace

// Hover stands before pressed on purpose: a button held down under the mouse is in both states,
// and the later rule has to win for the darkest blue to appear. The state rules change colours
// only, so padding and radius come from the first rule and the button keeps its size.
QString btn_primary() {
    return sheet({
        {QStringLiteral("QPushButton"),
         {decl(QStringLiteral("background-color"), Colors::PRIMARY),
          decl(QStringLiteral("color"), Colors::TEXT_INVERSE), QStringLiteral("border: none"),
          QStringLiteral("border-radius: 6px"), QStringLiteral("padding: 8px 20px"), family(),
          QStringLiteral("font-size: 10pt"), QStringLiteral("font-weight: bold")}},
        {QStringLiteral("QPushButton:hover"),
         {decl(QStringLiteral("background-color"), Colors::PRIMARY_DARK)}},
        {QStringLiteral("QPushButton:pressed"),
         {decl(QStringLiteral("background-color"), Colors::PRIMARY_PRESSED)}},
        {QStringLiteral("QPushButton:disabled"),
         {decl(QStringLiteral("background-color"), Colors::BORDER),
          decl(QStringLiteral("color"), Colors::TEXT_MUTED)}},
    });
}

// The outline is declared once with width, style and colour; the state rules then replace
// border-color alone and keep the 1.5px solid line. As in btn_primary(), pressed must follow hover
// to show its own background. Pressed sets no border colour, so a button held under the mouse
// keeps the hover outline.
QString btn_secondary() {
    return sheet({
        {QStringLiteral("QPushButton"),
         {decl(QStringLiteral("background-color"), Colors::SURFACE),
          decl(QStringLiteral("color"), Colors::TEXT_PRIMARY),
          decl(QStringLiteral("border"), QStringLiteral("1.5px solid ") + Colors::BORDER),
          QStringLiteral("border-radius: 6px"), QStringLiteral("padding: 8px 20px"), family(),
          QStringLiteral("font-size: 10pt")}},
        {QStringLiteral("QPushButton:hover"),
         {decl(QStringLiteral("background-color"), Colors::BACKGROUND),
          decl(QStringLiteral("border-color"), Colors::BORDER_HOVER)}},
        {QStringLiteral("QPushButton:pressed"),
         {decl(QStringLiteral("background-color"), Colors::BORDER)}},
        {QStringLiteral("QPushButton:disabled"),
         {decl(QStringLiteral("color"), Colors::TEXT_MUTED),
          decl(QStringLiteral("border-color"), Colors::BORDER)}},
    });
}

// Same measurements as the primary button, so the two can stand side by side. There is no pressed
// rule: while the mouse holds the button down, the hover green stays.
QString btn_success() {
    return sheet({
        {QStringLiteral("QPushButton"),
         {decl(QStringLiteral("background-color"), Colors::SUCCESS),
          decl(QStringLiteral("color"), Colors::TEXT_INVERSE), QStringLiteral("border: none"),
          QStringLiteral("border-radius: 6px"), QStringLiteral("padding: 8px 20px"), family(),
          QStringLiteral("font-size: 10pt"), QStringLiteral("font-weight: bold")}},
        {QStringLiteral("QPushButton:hover"),
         {decl(QStringLiteral("background-color"), Colors::SUCCESS_DARK)}},
        {QStringLiteral("QPushButton:disabled"),
         {decl(QStringLiteral("background-color"), Colors::BORDER),
          decl(QStringLiteral("color"), Colors::TEXT_MUTED)}},
    });
}

// Transparent at rest, so the surface behind shows through; hovering fills it with the pale red
// and strengthens the outline from DANGER_BORDER to DANGER.
QString btn_ghost_danger() {
    return sheet({
        {QStringLiteral("QPushButton"),
         {QStringLiteral("background-color: transparent"),
          decl(QStringLiteral("color"), Colors::DANGER),
          decl(QStringLiteral("border"), QStringLiteral("1.5px solid ") + Colors::DANGER_BORDER),
          QStringLiteral("border-radius: 6px"), QStringLiteral("padding: 8px 20px"), family(),
          QStringLiteral("font-size: 10pt")}},
        {QStringLiteral("QPushButton:hover"),
         {decl(QStringLiteral("background-color"), Colors::DANGER_SURFACE),
          decl(QStringLiteral("border-color"), Colors::DANGER)}},
    });
}

// Holds colours only, with no border width, radius or padding, so it has to be joined to the
// btn_ghost_danger() text to give a complete button. The :disabled selector is more specific than
// the plain QPushButton one, so it wins over the red text and outline.
QString btn_ghost_danger_disabled() {
    return sheet({
        {QStringLiteral("QPushButton:disabled"),
         {decl(QStringLiteral("color"), Colors::TEXT_MUTED),
          decl(QStringLiteral("border-color"), Colors::BORDER)}},
    });
}

// Applies only to a frame whose object name is "card". The name in the selector matters because
// QLabel is itself a QFrame: without it, each label inside the card would get the border and the
// rounded corners too.
QString card() {
    return sheet({
        {QStringLiteral("QFrame#card"),
         {decl(QStringLiteral("background-color"), Colors::SURFACE),
          decl(QStringLiteral("border"), QStringLiteral("1px solid ") + Colors::BORDER),
          QStringLiteral("border-radius: 10px")}},
    });
}

// Base look for whatever has no sheet of its own; a sheet set on a widget takes precedence over
// the application's. The QWidget selector also matches subclasses, so labels get the page
// background as well and must ask for a transparent one when they lie on another colour. Zero
// heights remove the arrow buttons of vertical scroll bars and hide horizontal bars altogether, so
// content has to fit or wrap within its width.
QString global_app() {
    return sheet({
        {QStringLiteral("QMainWindow, QDialog, QWidget"),
         {decl(QStringLiteral("background-color"), Colors::BACKGROUND), family(),
          decl(QStringLiteral("color"), Colors::TEXT_PRIMARY)}},
        {QStringLiteral("QScrollBar:vertical"),
         {decl(QStringLiteral("background"), Colors::BACKGROUND), QStringLiteral("width: 8px"),
          QStringLiteral("border-radius: 4px"), QStringLiteral("margin: 0")}},
        {QStringLiteral("QScrollBar::handle:vertical"),
         {decl(QStringLiteral("background"), Colors::BORDER_HOVER),
          QStringLiteral("border-radius: 4px"), QStringLiteral("min-height: 30px")}},
        {QStringLiteral("QScrollBar::handle:vertical:hover"),
         {decl(QStringLiteral("background"), Colors::TEXT_MUTED)}},
        {QStringLiteral("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"),
         {QStringLiteral("height: 0")}},
        {QStringLiteral("QScrollBar:horizontal"), {QStringLiteral("height: 0")}},
        {QStringLiteral("QMenuBar"),
         {decl(QStringLiteral("background-color"), Colors::HEADER_BG),
          decl(QStringLiteral("color"), Colors::HEADER_TEXT), QStringLiteral("padding: 2px 0"),
          QStringLiteral("font-size: 10pt")}},
        {QStringLiteral("QMenuBar::item"),
         {QStringLiteral("background: transparent"), QStringLiteral("padding: 5px 14px")}},
        {QStringLiteral("QMenuBar::item:selected"),
         {decl(QStringLiteral("background-color"), Colors::HEADER_SURFACE),
          QStringLiteral("border-radius: 4px")}},
        {QStringLiteral("QMenu"),
         {decl(QStringLiteral("background-color"), Colors::SURFACE),
          decl(QStringLiteral("border"), QStringLiteral("1px solid ") + Colors::BORDER),
          QStringLiteral("border-radius: 6px"), QStringLiteral("padding: 4px")}},
        {QStringLiteral("QMenu::item"),
         {QStringLiteral("padding: 7px 22px"), QStringLiteral("border-radius: 4px")}},
        {QStringLiteral("QMenu::item:selected"),
         {decl(QStringLiteral("background-color"), Colors::PRIMARY_SURFACE),
          decl(QStringLiteral("color"), Colors::PRIMARY)}},
        {QStringLiteral("QStatusBar"),
         {decl(QStringLiteral("background-color"), Colors::BACKGROUND),
          decl(QStringLiteral("border-top"), QStringLiteral("1px solid ") + Colors::BORDER),
          decl(QStringLiteral("color"), Colors::TEXT_SECONDARY),
          QStringLiteral("padding: 2px 10px"), QStringLiteral("font-size: 9pt")}},
        {QStringLiteral("QToolTip"),
         {decl(QStringLiteral("background-color"), Colors::TEXT_PRIMARY),
          decl(QStringLiteral("color"), Colors::TEXT_INVERSE), QStringLiteral("border: none"),
          QStringLiteral("border-radius: 4px"), QStringLiteral("padding: 4px 8px"),
          QStringLiteral("font-size: 9pt")}},
        {QStringLiteral("QProgressBar"),
         {decl(QStringLiteral("background-color"), Colors::BORDER), QStringLiteral("border: none"),
          QStringLiteral("border-radius: 4px")}},
        {QStringLiteral("QProgressBar::chunk"),
         {decl(QStringLiteral("background-color"), Colors::PRIMARY),
          QStringLiteral("border-radius: 4px")}},
        {QStringLiteral("QCheckBox"),
         {decl(QStringLiteral("color"), Colors::TEXT_PRIMARY), QStringLiteral("font-size: 10pt"),
          QStringLiteral("spacing: 8px")}},
        {QStringLiteral("QCheckBox::indicator"),
         {QStringLiteral("width: 16px"), QStringLiteral("height: 16px"),
          decl(QStringLiteral("border"), QStringLiteral("2px solid ") + Colors::BORDER_HOVER),
          QStringLiteral("border-radius: 3px"),
          decl(QStringLiteral("background-color"), Colors::SURFACE)}},
        {QStringLiteral("QCheckBox::indicator:checked"),
         {decl(QStringLiteral("background-color"), Colors::PRIMARY),
          decl(QStringLiteral("border-color"), Colors::PRIMARY)}},
        {QStringLiteral("QCheckBox::indicator:hover"),
         {decl(QStringLiteral("border-color"), Colors::PRIMARY)}},
        // The keyboard focus is marked by a ring of its own (focus_ring), shown only while the
        // keyboard is in use; the style's faint dotted rectangle would also show after a click.
        {QStringLiteral("QPushButton, QCheckBox"), {QStringLiteral("outline: none")}},
    });
}

}  // namespace Styles
