#include "modules/app_installer/views/app_card.h"

#include "common/accessibility.h"
#include "common/focus_ring.h"
#include "common/theme.h"
#include "common/widgets.h"

#include <QApplication>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace app_installer {
namespace {

// The card's layout; _fit_texts() adds up the same heights.
constexpr int kMarginX = 12;
constexpr int kMarginTop = 14;
constexpr int kMarginBottom = 12;
constexpr int kSpacing = 4;
constexpr int kIconHeight = 52;

QString label_style(const QString& color) {
    return QStringLiteral("color: %1; background: transparent; border: none;").arg(color);
}

// Texts of the entry are data: they are never read as markup.
QLabel* make_text_label(const QString& object_name, const QFont& font, const QString& color,
                        QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(object_name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(label_style(color));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A tool tip is always taken as rich text when it looks like markup; escaped, it shows as typed.
QString plain_tool_tip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

}  // namespace

QIcon get_icon(const AppEntry& app) {
    // One provider for every card of the process; cards live on the user-interface thread.
    static QFileIconProvider provider;
    QIcon icon = app.is_available() ? provider.icon(QFileInfo(app.installer_path()))
                                    : provider.icon(QFileIconProvider::File);
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        // Without an icon theme (a bare Linux desktop) the style's own file icon stands in.
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    }
    return icon;
}

AppCard::AppCard(const AppEntry& app, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("appCard"));
    setFixedSize(WIDTH, HEIGHT);
    setCursor(Qt::PointingHandCursor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMarginX, kMarginTop, kMarginX, kMarginBottom);
    layout->setSpacing(kSpacing);

    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setFixedHeight(kIconHeight);
    icon_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // The generic file icon, or the installer's own: the name beside it says what it is.
    accessibility::mark_decorative(icon_);
    layout->addWidget(icon_);

    name_ =
        make_text_label(QStringLiteral("appName"), Fonts::heading(9), Colors::TEXT_PRIMARY, this);
    layout->addWidget(name_);
    version_ =
        make_text_label(QStringLiteral("appVersion"), Fonts::caption(8), Colors::TEXT_MUTED, this);
    layout->addWidget(version_);
    company_ =
        make_text_label(QStringLiteral("appCompany"), Fonts::caption(7), Colors::TEXT_MUTED, this);
    layout->addWidget(company_);
    layout->addStretch();

    badge_ =
        make_text_label(QStringLiteral("appBadge"), Fonts::caption(7), Colors::TEXT_MUTED, this);
    layout->addWidget(badge_);

    button_ = new PrimaryButton(QStringLiteral("Instalar"), this);
    button_->setMinimumHeight(32);
    // Enter in the search field must never start an installation.
    button_->setAutoDefault(false);
    // The grid leads Tab from card to card itself (only the cards in view exist), so the
    // buttons stay out of the window's own Tab chain.
    button_->setFocusPolicy(Qt::ClickFocus);
    button_->installEventFilter(this);
    connect(button_, &QPushButton::clicked, this, [this] { emit install_requested(app_); });
    layout->addWidget(button_);
    _restyle();

    set_app(app);
}

void AppCard::set_app(const AppEntry& app) {
    app_ = app;
    _show_texts();
    _show_availability(app_.is_available());
}

void AppCard::_show_texts() {
    name_->setWordWrap(true);
    name_->setToolTip(QString());
    name_->setText(app_.display_name());
    version_->setToolTip(QString());
    version_->setText(app_.display_version());
    version_->setVisible(!version_->text().isEmpty());
    company_->setWordWrap(true);
    company_->setToolTip(QString());
    company_->setText(app_.display_company());
    company_->setVisible(!company_->text().isEmpty());
    _fit_texts();
}

// The card's fixed height holds the texts of most entries. When a long name or company would
// wrap beyond it, the company and then the name show on one elided line (the full text as tool
// tip) instead of running into their neighbours. So does a word too long for a line, which
// wrapping cannot break and the card would cut off at both ends, and a version too wide for its
// line. Measured with font metrics, since asking the layout would polish every card ahead of
// time.
void AppCard::_fit_texts() {
    // The labels' width: the card's own border (from its style sheet) and the layout's margins
    // lie on both sides.
    ensurePolished();
    const int text_width = contentsRect().width() - 2 * kMarginX;
    // The text's size on its label, with the label's 4 px of room.
    const auto measure = [text_width](const QLabel* label) {
        if (label->isHidden()) {
            return QSize();
        }
        const QFontMetrics metrics(label->font());
        const QSize text =
            label->wordWrap() ? metrics
                                    .boundingRect(QRect(0, 0, text_width, 10000),
                                                  Qt::TextWordWrap | Qt::AlignCenter, label->text())
                                    .size()
                              : QSize(metrics.horizontalAdvance(label->text()), metrics.height());
        return text + QSize(0, 4);
    };
    // The button's style: 10 pt text with 8 px of padding above and below.
    const int button_height = std::max(32, QFontMetrics(Fonts::body(10)).height() + 16);
    const int fixed_height = kMarginTop + kMarginBottom + kIconHeight + kSpacing +
                             measure(badge_).height() + button_height;
    const QSize name = measure(name_);
    const QSize version = measure(version_);
    QSize company = measure(company_);
    const auto needed = [&] {
        return fixed_height + name.height() + version.height() + company.height();
    };
    const auto elide = [text_width](QLabel* label) {
        const QString text = label->text();
        label->setWordWrap(false);
        label->setToolTip(plain_tool_tip(text));
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, text_width));
    };
    if (!company_->isHidden() && (needed() > height() || company.width() > text_width)) {
        elide(company_);
        company = measure(company_);
    }
    if (needed() > height() || name.width() > text_width) {
        elide(name_);
    }
    if (version.width() > text_width) {
        elide(version_);
    }
}

void AppCard::refresh_availability() {
    const bool available = app_.is_available();
    if (int(available) != available_) {
        _show_availability(available);
    }
}

void AppCard::_show_availability(bool available) {
    const bool restyle = available_ < 0 || bool(available_) != available;
    available_ = available;
    icon_->setPixmap(get_icon(app_).pixmap(48, 48));
    if (restyle) {
        badge_->setText(available ? QStringLiteral("● Disponível")
                                  : QStringLiteral("⬇ Download ao instalar"));
        badge_->setStyleSheet(label_style(available ? Colors::SUCCESS : Colors::TEXT_MUTED));
        accessibility::name_after_text(badge_, badge_->text());
    }
    _describe_button();
}

// Every card's button reads "Instalar", so its accessible name says which application it
// installs, and its description what the card shows beside the name.
void AppCard::_describe_button() {
    button_->setAccessibleName(QStringLiteral("Instalar %1").arg(app_.display_name()));
    QStringList facts;
    for (const QString& fact : {app_.display_version(), app_.display_company(),
                                accessibility::spoken_text(badge_->text())}) {
        if (!fact.isEmpty()) {
            facts << fact;
        }
    }
    button_->setAccessibleDescription(facts.join(QStringLiteral(", ")));
}

// The card is marked while the keyboard focus ring frames its button, so the card that the
// keyboard is on stands out as a whole.
void AppCard::_follow_focus_ring() {
    const bool marked = button_->isVisible() && focus_ring::marked_widget() == button_;
    if (marked == focus_marked_) {
        return;
    }
    focus_marked_ = marked;
    // While marked, a press of the pointer anywhere may take the ring away.
    if (marked) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
    _restyle();
}

void AppCard::set_hovered(bool hovered) {
    if (hovered != hovered_) {
        hovered_ = hovered;
        _restyle();
    }
}

void AppCard::enterEvent(QEvent* event) {
    set_hovered(true);
    QFrame::enterEvent(event);
}

void AppCard::leaveEvent(QEvent* event) {
    set_hovered(false);
    QFrame::leaveEvent(event);
}

bool AppCard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == button_ && (type == QEvent::FocusIn || type == QEvent::FocusOut ||
                               type == QEvent::KeyPress || type == QEvent::Hide)) {
        // The ring has already followed this event (it watches the whole application first).
        _follow_focus_ring();
    } else if (focus_marked_ && (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin)) {
        // Application filters installed later run first: look once the ring has seen it too.
        QTimer::singleShot(0, this, &AppCard::_follow_focus_ring);
    }
    return QFrame::eventFilter(watched, event);
}

void AppCard::_restyle() {
    const QString fill = hovered_ ? Colors::PRIMARY_SURFACE : Colors::SURFACE;
    const QString edge = focus_marked_ ? QStringLiteral("2px solid ") + Colors::PRIMARY
                         : hovered_    ? QStringLiteral("1.5px solid ") + Colors::PRIMARY
                                       : QStringLiteral("1.5px solid ") + Colors::BORDER;
    setStyleSheet(
        QStringLiteral("QFrame#appCard { background-color: %1; border: %2; border-radius: 10px; }")
            .arg(fill, edge));
}

}  // namespace app_installer
