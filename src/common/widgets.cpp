/*
 * Gives standard Qt widgets the program's fonts, colours and sizes in their constructors. Buttons
 * go through style_button and the text labels through style_label, so a change there reaches the
 * whole family, and the constructors differ only in the sheet, font or colour they pass. HeaderBar
 * and InfoBanner build their inner labels themselves and must repeat the plain-text setting.
 * Building a button also installs the focus ring and button key handling, so a window needs no
 * setup of its own for them.
 */
#include "common/widgets.h"

#include "common/accessibility.h"
#include "common/button_keys.h"
#include "common/focus_ring.h"
#include "common/theme.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The button must already have its text, because its accessible name is taken from it here; the
// constructors pass the text to QPushButton first. The two install() calls run for each button
// built, so they must put up with being repeated.
void style_button(QPushButton* button, const QString& sheet) {
    button->setStyleSheet(sheet);
    button->setFont(Fonts::body(10));
    // A minimum and not a fixed height, so a button can still grow with a larger font.
    button->setMinimumHeight(38);
    button->setCursor(Qt::PointingHandCursor);
    focus_ring::install();
    button_keys::install();
    accessibility::name_after_text(button, button->text());
}

void style_label(QLabel* label, const QFont& font, const QString& color) {
    // What a label shows often comes from data or an error message: shown as it is, never taken
    // for markup.
    label->setTextFormat(Qt::PlainText);
    // Without wrapping, a long message would force the window to be as wide as its longest line.
    label->setWordWrap(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
}

// The fill, the thin outline and the thick left bar of an InfoBanner, the bar being the accent.
struct BannerColors {
    QString accent;
    QString background;
    QString border;
};

// The comparison is exact and case-sensitive: "error" gives the danger colours, but "Error", like
// "info" or any unknown kind, falls through to the primary ones.
BannerColors banner_colors(const QString& kind) {
    if (kind == QLatin1String("success")) {
        return {Colors::SUCCESS, Colors::SUCCESS_SURFACE, Colors::SUCCESS_BORDER};
    }
    if (kind == QLatin1String("warning")) {
        return {Colors::WARNING, Colors::WARNING_SURFACE, Colors::WARNING_BORDER};
    }
    if (kind == QLatin1String("error")) {
        return {Colors::DANGER, Colors::DANGER_SURFACE, Colors::DANGER_BORDER};
    }
    return {Colors::PRIMARY, Colors::PRIMARY_SURFACE, Colors::PRIMARY_BORDER};
}

}  // namespace

PrimaryButton::PrimaryButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    style_button(this, Styles::btn_primary());
}

SecondaryButton::SecondaryButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    style_button(this, Styles::btn_secondary());
}

SuccessButton::SuccessButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    style_button(this, Styles::btn_success());
}

GhostDangerButton::GhostDangerButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    style_button(this, Styles::btn_ghost_danger());
}

Card::Card(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("card"));
    setStyleSheet(Styles::card());
    // Black at alpha 18 of 255, about 7 percent, shifted 3 pixels down. The card takes ownership
    // of the effect, and since a widget holds only one, setting another on a card deletes this
    // shadow.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 18));
    setGraphicsEffect(shadow);
    focus_ring::install();
}

Divider::Divider(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::HLine);
    setFixedHeight(1);
    // The visible line is the background of a frame one pixel high; "border: none" keeps a frame
    // edge from taking up that pixel.
    setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(Colors::BORDER));
}

TitleLabel::TitleLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    style_label(this, Fonts::title(20), Colors::TEXT_PRIMARY);
}

HeadingLabel::HeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    style_label(this, Fonts::heading(13), Colors::TEXT_PRIMARY);
}

BodyLabel::BodyLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    style_label(this, Fonts::body(10), Colors::TEXT_SECONDARY);
}

CaptionLabel::CaptionLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    style_label(this, Fonts::caption(9), Colors::TEXT_MUTED);
}

HeaderBar::HeaderBar(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("headerBar"));
    // Needed because HeaderBar is a subclass of QWidget: without this attribute Qt would not paint
    // the background from its style sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#headerBar { background-color: %1; border-radius: 12px; }")
                      .arg(Colors::HEADER_BG));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 28, 36, 28);
    layout->setSpacing(6);

    auto* title_label = new QLabel(title, this);
    title_label->setTextFormat(Qt::PlainText);
    title_label->setFont(Fonts::title(20));
    title_label->setAlignment(Qt::AlignCenter);
    title_label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                   .arg(Colors::HEADER_TEXT));
    layout->addWidget(title_label);

    // Without a subtitle no label is made, so the bar has neither an empty line nor the 6 pixels
    // of spacing before it.
    if (!subtitle.isEmpty()) {
        auto* subtitle_label = new QLabel(subtitle, this);
        subtitle_label->setTextFormat(Qt::PlainText);
        subtitle_label->setFont(Fonts::subheading(10));
        subtitle_label->setAlignment(Qt::AlignCenter);
        subtitle_label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent; border: none;")
                .arg(Colors::HEADER_SUBTITLE));
        layout->addWidget(subtitle_label);
    }
}

InfoBanner::InfoBanner(const QString& text, const QString& kind, QWidget* parent) : QFrame(parent) {
    // Read once, here: the banner does not keep its kind, so another kind needs a new banner.
    const BannerColors colors = banner_colors(kind);
    setObjectName(QStringLiteral("infoBanner"));
    // The left border must come after the general one, which would otherwise reset it to 1 pixel.
    // The arguments follow the placeholders (fill, outline, bar), not the field order of
    // BannerColors.
    setStyleSheet(QStringLiteral("QFrame#infoBanner {\n"
                                 "    background-color: %1;\n"
                                 "    border: 1px solid %2;\n"
                                 "    border-left: 4px solid %3;\n"
                                 "    border-radius: 6px;\n"
                                 "}\n")
                      .arg(colors.background, colors.border, colors.accent));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);

    auto* label = new QLabel(text, this);
    // Shown exactly as given, line breaks included, even when the text (often an error
    // message) happens to contain something that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::body(10));
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::TEXT_PRIMARY));
    accessibility::name_after_text(label, text);
    layout->addWidget(label);
}
