#include "modules/app_installer/views/download_progress_dialog.h"

#include "common/breakable_text.h"
#include "common/theme.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

#include <algorithm>

namespace app_installer {
namespace {

// The widest line the detail shows in practice, so the box does not change its width as the
// numbers change.
const QString WIDEST_DETAIL =
    QStringLiteral("9.999,9 de 9.999,9 MB · 999,9 MB/s · cerca de 59 min");

}  // namespace

DownloadProgressDialog::DownloadProgressDialog(const QString& name, QWidget* parent)
    : QProgressDialog(QString(), QStringLiteral("Cancelar"), 0, 100, parent) {
    // The entry's name is data: the label never reads it as markup.
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    setLabel(label_);
    // A name without blanks may break anywhere on screen; a screen reader reads it as written.
    const QString shown = breakable(name);
    setLabelText(QStringLiteral("Baixando %1...").arg(shown));
    if (shown != name) {
        label_->setAccessibleName(QStringLiteral("Baixando %1...").arg(name));
    }

    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("downloadDetail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setFont(Fonts::body(9));
    detail_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Colors::TEXT_SECONDARY));

    // A name so long that its line would be more than twice as wide as the detail's widest
    // line wraps instead: on one line it would widen the box past its window, even past the
    // screen. Shorter names keep their one line.
    const int widest_label = 2 * detail_->fontMetrics().horizontalAdvance(WIDEST_DETAIL);
    if (label_->fontMetrics().horizontalAdvance(labelText()) > widest_label) {
        label_->setWordWrap(true);
    }

    bar_ = new QProgressBar(this);
    bar_->setAlignment(Qt::AlignCenter);
    setBar(bar_);

    clock_.start();
    _refresh_detail();
    connect(&refresh_, &QTimer::timeout, this, &DownloadProgressDialog::_refresh_detail);
    refresh_.start(REFRESH_MS);
    resize(sizeHint());
}

void DownloadProgressDialog::show_transferred(std::int64_t done, std::int64_t total) {
    const bool unknown = total <= 0;
    if (unknown != (maximum() == 0)) {
        // The value keeps counting either way; only the bar's look changes.
        const int value = this->value();
        setRange(0, unknown ? 0 : 100);
        bar_->setValue(value);
    }
    text_.record(done, total, clock_.elapsed());
}

void DownloadProgressDialog::_refresh_detail() {
    detail_->setText(text_.text(clock_.elapsed()));
}

int DownloadProgressDialog::_spacing() const {
    return style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, this);
}

QSize DownloadProgressDialog::sizeHint() const {
    const QSize base = QProgressDialog::sizeHint();
    if (!detail_) {
        return base;  // still being built
    }
    const int margins = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this) +
                        style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this);
    const int detail_width = detail_->fontMetrics().horizontalAdvance(WIDEST_DETAIL) + margins;
    return QSize(std::max(base.width(), detail_width),
                 base.height() + detail_->sizeHint().height() + _spacing());
}

void DownloadProgressDialog::_place_detail() {
    // QProgressDialog gives the label everything above the bar; the detail takes the bottom of
    // that. Worked out from the bar, which stays where it was put, so this may run any number of
    // times.
    if (!detail_ || !bar_) {
        return;  // still being built
    }
    const QRect bar = bar_->geometry();
    const int height = detail_->sizeHint().height();
    const int detail_top = bar.top() - _spacing() - height;
    label_->setGeometry(bar.left(), 0, bar.width(), std::max(0, detail_top));
    detail_->setGeometry(bar.left(), detail_top, bar.width(), height);
}

void DownloadProgressDialog::resizeEvent(QResizeEvent* event) {
    QProgressDialog::resizeEvent(event);
    _place_detail();
}

void DownloadProgressDialog::changeEvent(QEvent* event) {
    QProgressDialog::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        _place_detail();
    }
}

void DownloadProgressDialog::showEvent(QShowEvent* event) {
    QProgressDialog::showEvent(event);
    _place_detail();
}

}  // namespace app_installer
