/*
 * Subclasses of Qt's buttons, labels and frames that do all their work in the constructor and are
 * then used like their base classes. They add no members, signals or overrides. None has Q_OBJECT,
 * so style sheet selectors must name the Qt base class, as InfoBanner does with QFrame#infoBanner.
 */
#pragma once

// Ready-styled widgets from which the windows and dialogs are assembled.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

class PrimaryButton : public QPushButton {
public:
    explicit PrimaryButton(const QString& text, QWidget* parent = nullptr);
};

class SecondaryButton : public QPushButton {
public:
    explicit SecondaryButton(const QString& text, QWidget* parent = nullptr);
};

class SuccessButton : public QPushButton {
public:
    explicit SuccessButton(const QString& text, QWidget* parent = nullptr);
};

class GhostDangerButton : public QPushButton {
public:
    explicit GhostDangerButton(const QString& text, QWidget* parent = nullptr);
};

// Comes without a layout; whoever creates the card adds one for its content.
class Card : public QFrame {
public:
    explicit Card(QWidget* parent = nullptr);
};

class Divider : public QFrame {
public:
    explicit Divider(QWidget* parent = nullptr);
};

class TitleLabel : public QLabel {
public:
    explicit TitleLabel(const QString& text, QWidget* parent = nullptr);
};

class HeadingLabel : public QLabel {
public:
    explicit HeadingLabel(const QString& text, QWidget* parent = nullptr);
};

// May start empty and be filled with setText later: plain text, wrapping, font and colour stay as
// set.
class BodyLabel : public QLabel {
public:
    explicit BodyLabel(const QString& text = QString(), QWidget* parent = nullptr);
};

class CaptionLabel : public QLabel {
public:
    explicit CaptionLabel(const QString& text = QString(), QWidget* parent = nullptr);
};

class HeaderBar : public QWidget {
public:
    explicit HeaderBar(const QString& title, const QString& subtitle = QString(),
                       QWidget* parent = nullptr);
};

// Takes "success", "warning" or "error" as `kind`; anything else shows the primary colours.
class InfoBanner : public QFrame {
public:
    explicit InfoBanner(const QString& text, const QString& kind = QStringLiteral("info"),
                        QWidget* parent = nullptr);
};
