/*
 * Builds the shared widgets and checks them in two ways: by their properties, and by the pixels
 * they paint. Most tests walk a table whose rows hold a factory or a kind together with the
 * expected values, taken from common/theme.h, so the widgets are tied to the theme rather than to
 * copied colours. Pictures come from grab() and are either compared whole or probed at chosen
 * points. The scroll area tests show their widgets and run the event loop by hand, since the bar's
 * visibility settles through events. A QApplication must exist before these tests run.
 */
#include "common/widgets.h"
#include "common/content_scroll_area.h"
#include "common/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Family, size and weight as asked; a widget's font also carries resolution details of its own.
::testing::AssertionResult same_font(const QFont& actual, const QFont& expected) {
    // QFont's own == would also compare attributes that a widget's font picks up elsewhere, so
    // four are compared one by one.
    if (actual.family() == expected.family() && actual.pointSize() == expected.pointSize() &&
        actual.weight() == expected.weight() && actual.italic() == expected.italic()) {
        return ::testing::AssertionSuccess();
    }
    // Prints both fonts in full, including attributes that were not compared.
    return ::testing::AssertionFailure() << actual.toString().toStdString() << " instead of "
                                         << expected.toString().toStdString();
}

// grab() lays out and paints the widget with its children even if it was never shown. Callers
// probe fixed coordinates, which match widget coordinates at a device pixel ratio of 1.
QImage render(QWidget& widget, QSize size) {
    widget.resize(size);
    return widget.grab().toImage();
}

// The template's own font declarations win over the widget font: primary and success render bold.
TEST(Buttons, EveryKindAppliesItsTemplateFontCursorAndMinimumHeight) {
    struct Case {
        const char* name;
        // A factory rather than a widget, so that each button is created inside the loop, under
        // its own trace.
        std::function<QPushButton*()> make;
        QString sheet;
        int weight;
    };
    const Case cases[] = {
        {"primary", [] { return new PrimaryButton(QString()); }, Styles::btn_primary(),
         QFont::Bold},
        {"secondary", [] { return new SecondaryButton(QString()); }, Styles::btn_secondary(),
         QFont::Normal},
        {"success", [] { return new SuccessButton(QString()); }, Styles::btn_success(),
         QFont::Bold},
        {"ghost danger", [] { return new GhostDangerButton(QString()); },
         Styles::btn_ghost_danger(), QFont::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The button has no parent to delete it, so the test owns it.
        std::unique_ptr<QPushButton> button(c.make());
        EXPECT_EQ(button->styleSheet(), c.sheet);
        // Fonts::body(10) is of normal weight; the row's weight replaces it, so "primary" is
        // expected as body text at 10 points in bold.
        QFont expected = Fonts::body(10);
        expected.setWeight(c.weight);
        EXPECT_TRUE(same_font(button->font(), expected));
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(button->minimumHeight(), 38);
        // adjustSize() takes the size hint but respects the minimum height, so a button without
        // text still comes out at 38 or more.
        button->adjustSize();
        EXPECT_GE(button->height(), 38);  // even with an empty text
        // 0 means that no minimum width was set, which leaves the width to the text and the
        // layout.
        EXPECT_EQ(button->minimumWidth(), 0);
    }
}

// Which states change a button's look: success buttons have no pressed rule, ghost danger
// buttons neither a pressed nor a disabled rule.
TEST(Buttons, StatesWithoutARuleLookUnchanged) {
    struct Case {
        const char* name;
        std::function<QPushButton*()> make;
        // Both flags say whether the picture must differ from the normal one. False is as strict
        // as true: the two pictures then have to be equal.
        bool pressed_differs;
        bool disabled_differs;
    };
    const Case cases[] = {
        {"primary", [] { return new PrimaryButton(QStringLiteral("Iniciar")); }, true, true},
        {"secondary", [] { return new SecondaryButton(QStringLiteral("Cancelar")); }, true, true},
        {"success", [] { return new SuccessButton(QStringLiteral("Concluir")); }, false, true},
        {"ghost danger", [] { return new GhostDangerButton(QStringLiteral("Remover")); }, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        // The application sheet also has rules for QPushButton, so the states are compared with
        // both sheets in force.
        page.setStyleSheet(Styles::global_app());
        auto* layout = new QVBoxLayout(&page);
        QPushButton* button = c.make();
        // Keeps a focus mark out of the pictures; it could come or go with the state and look like
        // a difference.
        button->setFocusPolicy(Qt::NoFocus);
        // The layout makes the page the button's parent, so the button is deleted with the page at
        // the end of each round.
        layout->addWidget(button);
        page.resize(200, 70);
        const QImage normal = page.grab().toImage();
        button->setDown(true);
        const QImage pressed = page.grab().toImage();
        // Released again before disabling, so the third picture differs from the first in the
        // enabled state alone.
        button->setDown(false);
        button->setEnabled(false);
        const QImage disabled = page.grab().toImage();
        EXPECT_EQ(pressed != normal, c.pressed_differs);
        EXPECT_EQ(disabled != normal, c.disabled_differs);
    }
}

TEST(Labels, KindsSetFontWrapAndColour) {
    struct Case {
        const char* name;
        std::function<QLabel*()> make;
        QFont font;
        QString color;
    };
    // "body" and "caption" are built without a text, which also covers the default argument of
    // their constructors.
    const Case cases[] = {
        {"title", [] { return new TitleLabel(QStringLiteral("T")); }, Fonts::title(20),
         Colors::TEXT_PRIMARY},
        {"heading", [] { return new HeadingLabel(QStringLiteral("H")); }, Fonts::heading(13),
         Colors::TEXT_PRIMARY},
        {"body", [] { return new BodyLabel(); }, Fonts::body(10), Colors::TEXT_SECONDARY},
        {"caption", [] { return new CaptionLabel(); }, Fonts::caption(9), Colors::TEXT_MUTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QLabel> label(c.make());
        EXPECT_TRUE(label->wordWrap());
        EXPECT_TRUE(same_font(label->font(), c.font));
        // The transparent background matters on a card: the application rule for QWidget would
        // otherwise paint the page colour behind the text.
        EXPECT_EQ(label->styleSheet(),
                  QStringLiteral("color: %1; background: transparent;").arg(c.color));
        // A screen may recolour a label; font and wrapping stay.
        label->setStyleSheet(QStringLiteral("color: red;"));
        EXPECT_TRUE(same_font(label->font(), c.font));
        EXPECT_TRUE(label->wordWrap());
    }
}

TEST(Card, IsNamedForItsTemplateAndCarriesTheShadow) {
    Card card;
    // The name has to match the QFrame#card selector of Styles::card(), or the card loses its
    // background and border.
    EXPECT_EQ(card.objectName(), QStringLiteral("card"));
    EXPECT_EQ(card.styleSheet(), Styles::card());
    // The card leaves its layout to the caller. Qt lets a widget have one layout, so a layout
    // installed by the card would make Qt refuse the caller's own.
    EXPECT_EQ(card.layout(), nullptr);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(card.graphicsEffect());
    // The cast gives null for a missing effect or one of another type; the assertion ends the test
    // before the pointer is used.
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->blurRadius(), 16);
    EXPECT_EQ(shadow->offset(), QPointF(0, 3));
    // The last number is the alpha: 18 of 255, about 7 percent black.
    EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 18));
}

TEST(Divider, IsOnePixelOfBorderColour) {
    QWidget page;
    page.setStyleSheet(Styles::global_app());
    auto* layout = new QVBoxLayout(&page);
    auto* divider = new Divider(&page);
    layout->addWidget(divider);
    page.resize(200, 40);
    // Showing the page applies its layout. The height is read directly from the divider on the
    // next line, before a grab could trigger that.
    page.show();
    EXPECT_EQ(divider->height(), 1);
    const QImage image = divider->grab().toImage();
    // Row 0 is the divider's one row of pixels, and x = 100 lies well inside it, as the page is
    // 200 wide less the layout margins.
    EXPECT_EQ(image.pixelColor(100, 0), QColor(Colors::BORDER));
}

TEST(HeaderBar, TitleAloneOrWithSubtitle) {
    HeaderBar plain(QStringLiteral("Tarvo - Ombral"));
    HeaderBar full(QStringLiteral("Tarvo - Ombral"), QStringLiteral("Suporte automatizado"));

    for (HeaderBar* bar : {&plain, &full}) {
        EXPECT_EQ(bar->objectName(), QStringLiteral("headerBar"));
        // Qt paints a style sheet background for a custom QWidget subclass only with this
        // attribute set; without it the dark band would be missing.
        EXPECT_TRUE(bar->testAttribute(Qt::WA_StyledBackground));
        EXPECT_EQ(bar->layout()->contentsMargins(), QMargins(36, 28, 36, 28));
        EXPECT_EQ(bar->layout()->spacing(), 6);
    }

    const auto plain_labels = plain.findChildren<QLabel*>();
    // Without a subtitle there must be no second label at all, since even an empty one would add
    // its height and the spacing of 6.
    ASSERT_EQ(plain_labels.size(), 1);
    EXPECT_EQ(plain_labels[0]->text(), QStringLiteral("Tarvo - Ombral"));
    EXPECT_TRUE(same_font(plain_labels[0]->font(), Fonts::title(20)));
    EXPECT_EQ(plain_labels[0]->alignment(), Qt::AlignCenter);
    // Unlike TitleLabel, which wraps, the header keeps its title on one line.
    EXPECT_FALSE(plain_labels[0]->wordWrap());

    const auto full_labels = full.findChildren<QLabel*>();
    ASSERT_EQ(full_labels.size(), 2);
    // findChildren() lists children in the order they were added, so the title has to be created
    // before the subtitle for these indexes to hold.
    QLabel* subtitle = full_labels[1];
    EXPECT_EQ(subtitle->text(), QStringLiteral("Suporte automatizado"));
    // Size 10 is asked for here, not the factory's default of 11.
    EXPECT_TRUE(same_font(subtitle->font(), Fonts::subheading(10)));
    EXPECT_EQ(subtitle->font().weight(), QFont::Normal);
    EXPECT_EQ(subtitle->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(subtitle->styleSheet().contains(Colors::HEADER_SUBTITLE));

    EXPECT_LT(plain.sizeHint().height(), full.sizeHint().height());

    // The dark band is painted (styled background), with rounded corners left to the page.
    QWidget page;
    page.setStyleSheet(Styles::global_app());
    auto* layout = new QVBoxLayout(&page);
    // Without margins the bar fills the page, so pixel (0, 0) is the bar's own corner.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new HeaderBar(QStringLiteral("Título"), QString(), &page);
    layout->addWidget(bar);
    const QImage image = render(page, QSize(400, 120));
    // x = 20 lies left of the 36 pixel margin where the labels begin, so the probe meets bare
    // background. The corner at (0, 0) falls outside the rounding and shows the page.
    EXPECT_EQ(image.pixelColor(20, 60), QColor(Colors::HEADER_BG));
    EXPECT_NE(image.pixelColor(0, 0), QColor(Colors::HEADER_BG));
}

// Text and size are the same for each call, so two pictures can differ only through the kind.
QImage banner_image(const QString& kind) {
    QWidget page;
    page.setStyleSheet(Styles::global_app());
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(
        new InfoBanner(QStringLiteral("ℹ️  Mensagem\nsegunda linha"), kind, &page));
    return render(page, QSize(360, 100));
}

TEST(InfoBanner, UnknownKindLooksLikeInfo) {
    const QImage info = banner_image(QStringLiteral("info"));
    EXPECT_EQ(banner_image(QStringLiteral("debug")), info);
    EXPECT_EQ(banner_image(QString()), info);
    // Guards the equalities above, which would also hold if the kind had no effect on the picture.
    EXPECT_NE(banner_image(QStringLiteral("error")), info);
}

// An error text that looks like markup keeps its characters and its line break.
TEST(InfoBanner, ShowsTheTextAsGiven) {
    InfoBanner banner(QStringLiteral("Erro ao baixar: <html><b>404</b>\nTente novamente"),
                      QStringLiteral("error"));
    const auto labels = banner.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    // With its default format a QLabel guesses whether a text is markup, and tags like these could
    // vanish from the message.
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
    // The same message with a space in place of the line break, as the measure for the height
    // comparison below.
    InfoBanner one_line(QStringLiteral("Erro ao baixar: <html><b>404</b> Tente novamente"),
                        QStringLiteral("error"));
    const QLabel* single = one_line.findChild<QLabel*>();
    ASSERT_NE(single, nullptr);
    // The line break gives a second line at a width where the text would otherwise fit on one.
    EXPECT_GT(labels[0]->heightForWidth(800), single->heightForWidth(800));
}

TEST(InfoBanner, KindChoosesTheThreeColours) {
    struct Case {
        const char* kind;
        QString accent, background, border;
    };
    const Case cases[] = {
        {"info", Colors::PRIMARY, Colors::PRIMARY_SURFACE, Colors::PRIMARY_BORDER},
        {"success", Colors::SUCCESS, Colors::SUCCESS_SURFACE, Colors::SUCCESS_BORDER},
        {"warning", Colors::WARNING, Colors::WARNING_SURFACE, Colors::WARNING_BORDER},
        {"error", Colors::DANGER, Colors::DANGER_SURFACE, Colors::DANGER_BORDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        InfoBanner banner(QStringLiteral("Texto"), QString::fromLatin1(c.kind));
        EXPECT_EQ(banner.objectName(), QStringLiteral("infoBanner"));
        // Filled in the order background, border, accent: for "info" that is PRIMARY_SURFACE,
        // PRIMARY_BORDER, PRIMARY. The border-left line has to follow the border shorthand, which
        // would otherwise reset the left side to 1 pixel.
        EXPECT_EQ(banner.styleSheet(), QStringLiteral("QFrame#infoBanner {\n"
                                                      "    background-color: %1;\n"
                                                      "    border: 1px solid %2;\n"
                                                      "    border-left: 4px solid %3;\n"
                                                      "    border-radius: 6px;\n"
                                                      "}\n")
                                           .arg(c.background, c.border, c.accent));
        EXPECT_EQ(banner.layout()->contentsMargins(), QMargins(12, 10, 12, 10));
        const auto labels = banner.findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_TRUE(labels[0]->wordWrap());
        EXPECT_TRUE(same_font(labels[0]->font(), Fonts::body(10)));
        EXPECT_TRUE(labels[0]->styleSheet().contains(Colors::TEXT_PRIMARY));

        // The page lives inside the lambda and takes the banner with it; the returned image does
        // not depend on them. No application sheet is set, so the colours come from the banner's
        // own sheet.
        const QImage image = [&] {
            QWidget page;
            auto* layout = new QVBoxLayout(&page);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(
                new InfoBanner(QStringLiteral("x"), QString::fromLatin1(c.kind), &page));
            return render(page, QSize(300, 60));
        }();
        // The picture is 300 by 60. At half height, x = 1 lies in the 4 pixel accent stripe and x
        // = 250 is far right of the one-letter text, on bare background; y = 0 is the 1 pixel top
        // border.
        EXPECT_EQ(image.pixelColor(1, 30), QColor(c.accent));
        EXPECT_EQ(image.pixelColor(250, 30), QColor(c.background));
        EXPECT_EQ(image.pixelColor(250, 0), QColor(c.border));
    }
}

// A scroll area shows its vertical bar only where its content does not fit the whole width: it
// keeps no bar it showed while it was smaller, beside which a text would wrap once more.
TEST(ContentScrollArea, ShowsTheVerticalBarOnlyWhereTheContentDoesNotFit) {
    const QString text = QStringLiteral("O papel de parede foi gerado e configurado com sucesso!");
    struct Case {
        const char* name;
        int height_percent;  // of the height the content needs at the whole width
        bool bar;
    };
    const Case cases[] = {{"fits exactly", 100, false}, {"squeezed", 50, true}};
    for (const Case& c : cases) {
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        ContentScrollArea area(label);
        // The width of the text on a single line, with 2 pixels to spare. At this width it needs
        // one line; at a third of it, it has to wrap.
        const int width = label->fontMetrics().horizontalAdvance(text) + 2;
        // Starts too small on purpose, so that a bar is needed before the area grows to its final
        // size.
        area.resize(width / 3, 20);
        area.show();
        // Lets the pending layout and resize events run, so the small state is really reached
        // before the next resize.
        QApplication::processEvents();
        // If one line needs 16 pixels, the area becomes 16 high at 100 percent and 8 at 50
        // percent.
        area.resize(width, label->heightForWidth(width) * c.height_percent / 100);
        QApplication::processEvents();
        EXPECT_EQ(area.verticalScrollBar()->isVisible(), c.bar) << c.name;
        // Without a bar the label must have the whole width back; with one, the bar takes its
        // share and the check would not apply.
        if (!c.bar) {
            EXPECT_EQ(label->width(), width) << c.name;
        }
    }
}

// A content that grows once shown gets its bar, whether it is a single label or a widget whose
// layout holds the label.
TEST(ContentScrollArea, ShowsTheVerticalBarWhenTheContentGrows) {
    for (const bool in_layout : {false, true}) {
        auto* label = new QLabel(QStringLiteral("Uma linha."));
        label->setWordWrap(true);
        QWidget* content = label;
        if (in_layout) {
            content = new QWidget();
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(label);
        }
        ContentScrollArea area(content);
        // heightForWidth() answers for the bare label and, through the layout, for the containing
        // widget alike. The 4 extra pixels make sure that the single line fits.
        area.resize(200, content->heightForWidth(200) + 4);
        area.show();
        QApplication::processEvents();
        // Has to hold first: a bar already visible here would make the final check pass without
        // any growth.
        ASSERT_FALSE(area.verticalScrollBar()->isVisible()) << in_layout;
        // Twenty lines in an area made for one, so the bar is needed whatever the font.
        label->setText(QStringLiteral("Uma linha.\n").repeated(20));
        // A changed text first posts a layout request, whose handling can lead to further events;
        // the second pass picks those up.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(area.verticalScrollBar()->isVisible()) << in_layout;
    }
}

}  // namespace
