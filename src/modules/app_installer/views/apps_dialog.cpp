#include "modules/app_installer/views/apps_dialog.h"

#include "common/services/github_assets_service.h"
#include "common/theme.h"
#include "common/widgets.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace app_installer {
namespace {

constexpr int kCardWidth = 168;
constexpr int kCardHeight = 190;
constexpr int kColumns = 4;
constexpr int kGridMargin = 28;
constexpr int kGridSpacing = 16;
constexpr int kScrollBarWidth = 8;  // the application style sheet's slim vertical bar

QString label_style(const QString& color) {
    return QStringLiteral("color: %1; background: transparent; border: none;").arg(color);
}

QLabel* make_label(const QString& text, const QFont& font, const QString& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(label_style(color));
    return label;
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

void show_warning(QWidget* parent, const QString& title, const QString& html) {
    QMessageBox box(QMessageBox::Warning, title, html, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::RichText);
    box.exec();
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

// ---------------------------------------------------------------------------------------------

AppCard::AppCard(const AppEntry& app, QWidget* parent) : QFrame(parent), app_(app) {
    setObjectName(QStringLiteral("appCard"));
    setFixedSize(kCardWidth, kCardHeight);
    setCursor(Qt::PointingHandCursor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 14, 12, 12);
    layout->setSpacing(4);

    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setFixedHeight(52);
    icon_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    layout->addWidget(icon_);

    auto* name = make_label(app_.display_name(), Fonts::heading(9), Colors::TEXT_PRIMARY, this);
    name->setObjectName(QStringLiteral("appName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    layout->addWidget(name);

    if (!app_.display_version().isEmpty()) {
        auto* version =
            make_label(app_.display_version(), Fonts::caption(8), Colors::TEXT_MUTED, this);
        version->setObjectName(QStringLiteral("appVersion"));
        version->setAlignment(Qt::AlignCenter);
        layout->addWidget(version);
    }
    if (!app_.display_company().isEmpty()) {
        auto* company =
            make_label(app_.display_company(), Fonts::caption(7), Colors::TEXT_MUTED, this);
        company->setObjectName(QStringLiteral("appCompany"));
        company->setAlignment(Qt::AlignCenter);
        company->setWordWrap(true);
        layout->addWidget(company);
    }
    layout->addStretch();

    auto* badge = new QLabel(this);
    badge_ = badge;
    badge->setObjectName(QStringLiteral("appBadge"));
    badge->setFont(Fonts::caption(7));
    badge->setAlignment(Qt::AlignCenter);
    layout->addWidget(badge);
    _show_availability(app_.is_available());

    auto* button = new PrimaryButton(QStringLiteral("Instalar"), this);
    button->setMinimumHeight(32);
    // Enter in the search field must never start an installation.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this] { emit install_requested(app_); });
    layout->addWidget(button);
    _set_hovered(false);

    // The card's fixed height holds the texts of most entries. When a long name or company would
    // wrap beyond it, the company and then the name show on one elided line (the full text as
    // tooltip) instead of running into their neighbours. Measured with font metrics, since
    // asking the layout would polish every card ahead of time.
    const int text_width = width() - 24;
    const auto wrapped_height = [text_width](QLabel* label) {
        if (!label) {
            return 0;
        }
        const QFontMetrics metrics(label->font());
        if (!label->wordWrap()) {
            return metrics.height() + 4;
        }
        return metrics
                   .boundingRect(QRect(0, 0, text_width, 10000), Qt::TextWordWrap | Qt::AlignCenter,
                                 label->text())
                   .height() +
               4;
    };
    // The button's style: 10 pt text with 8 px of padding above and below.
    const int button_height = std::max(32, QFontMetrics(Fonts::body(10)).height() + 16);
    auto* version = findChild<QLabel*>(QStringLiteral("appVersion"));
    auto* company = findChild<QLabel*>(QStringLiteral("appCompany"));
    const auto needed = [&] {
        return 14 + 12 + 52 + 4 + wrapped_height(name) + wrapped_height(version) +
               wrapped_height(company) + wrapped_height(badge) + button_height;
    };
    const auto elide = [text_width](QLabel* label, const QString& text) {
        label->setWordWrap(false);
        label->setToolTip(text);
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, text_width));
    };
    if (company && needed() > height()) {
        elide(company, app_.display_company());
    }
    if (needed() > height()) {
        elide(name, app_.display_name());
    }
}

void AppCard::refresh_availability() {
    const bool available = app_.is_available();
    if (available != available_) {
        _show_availability(available);
    }
}

void AppCard::_show_availability(bool available) {
    available_ = available;
    icon_->setPixmap(get_icon(app_).pixmap(48, 48));
    badge_->setText(available ? QStringLiteral("● Disponível")
                              : QStringLiteral("⬇ Download ao instalar"));
    badge_->setStyleSheet(label_style(available ? Colors::SUCCESS : Colors::TEXT_MUTED));
}

void AppCard::enterEvent(QEvent* event) {
    _set_hovered(true);
    QFrame::enterEvent(event);
}

void AppCard::leaveEvent(QEvent* event) {
    _set_hovered(false);
    QFrame::leaveEvent(event);
}

void AppCard::_set_hovered(bool hovered) {
    setStyleSheet(QStringLiteral("QFrame#appCard { background-color: %1; border: 1.5px solid %2; "
                                 "border-radius: 10px; }")
                      .arg(hovered ? Colors::PRIMARY_SURFACE : Colors::SURFACE,
                           hovered ? Colors::PRIMARY : Colors::BORDER));
}

// ---------------------------------------------------------------------------------------------

DownloadThread::DownloadThread(const QString& filename, const QString& dest, QObject* parent,
                               const QString& sha256)
    : QThread(parent), filename_(filename), dest_(dest), sha256_(sha256) {}

void DownloadThread::cancel() {
    cancel_ = true;
}

void DownloadThread::run() {
    github_assets::DownloadControl control;
    control.cancel = &cancel_;
    control.sha256 = sha256_;
    const auto report = [this](std::int64_t done, std::int64_t total) {
        // The signal carries 32-bit numbers; larger files report in KiB, which keeps the ratio.
        if (total > INT_MAX) {
            done >>= 10;
            total >>= 10;
        }
        emit progress(static_cast<int>(std::min<std::int64_t>(done, INT_MAX)),
                      static_cast<int>(total));
    };
    try {
        if (github_assets::download_app(filename_, dest_, report, 120, control) ==
            github_assets::DownloadOutcome::Completed) {
            emit success();
        }
    } catch (const github_assets::DownloadError& e) {
        if (!cancel_) {
            emit failed(e.message());
        }
    } catch (const std::exception& e) {
        if (!cancel_) {
            emit failed(QString::fromUtf8(e.what()));
        }
    }
}

CatalogUpdateThread::CatalogUpdateThread(QObject* parent) : QThread(parent) {}

void CatalogUpdateThread::cancel() {
    cancel_ = true;
}

void CatalogUpdateThread::run() {
    try {
        const QString path = CATALOG_PATH();
        const QByteArray before = read_all(path);
        github_assets::DownloadControl control;
        control.cancel = &cancel_;
        github_assets::download_catalog(path, 10, control);
        const QByteArray after = read_all(path);
        if (after != before && !cancel_) {
            emit updated();
        }
    } catch (...) {
        // A refresh that fails leaves the dialog as it is.
    }
}

// ---------------------------------------------------------------------------------------------

AppsDialog::AppsDialog(QWidget* parent) : QDialog(parent) {
    service_ = std::make_unique<CatalogService>();
    apps_ = service_->get_all();
    _build_ui();
    catalog_thread_ = new CatalogUpdateThread(this);
    connect(catalog_thread_, &CatalogUpdateThread::updated, this, &AppsDialog::_on_catalog_updated);
    catalog_thread_->start();
}

AppsDialog::~AppsDialog() {
    for (DownloadThread* worker : download_threads_) {
        worker->cancel();
    }
    if (catalog_thread_) {
        catalog_thread_->cancel();
    }
    for (DownloadThread* worker : download_threads_) {
        worker->wait();
    }
    if (catalog_thread_) {
        catalog_thread_->wait();
    }
}

void AppsDialog::_build_ui() {
    setWindowTitle(QStringLiteral("Instalador de Aplicativos"));
    // Wide enough for the four fixed-size card columns (no horizontal scroll bar exists).
    setMinimumSize(std::max(720, kGridMargin * 2 + kColumns * kCardWidth +
                                     (kColumns - 1) * kGridSpacing + kScrollBarWidth),
                   540);
    resize(820, 600);
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(Colors::BACKGROUND));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("appsHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(
        QStringLiteral("QWidget#appsHeader { background-color: %1; }").arg(Colors::HEADER_BG));
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(28, 18, 28, 18);
    header_layout->setSpacing(16);

    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    titles->addWidget(make_label(QStringLiteral("📦  Instalador de Aplicativos"), Fonts::heading(14),
                                 Colors::HEADER_TEXT, header));
    titles->addWidget(make_label(QStringLiteral("Instale os principais programas com um clique"),
                                 Fonts::body(9), Colors::HEADER_SUBTITLE, header));
    header_layout->addLayout(titles, 1);

    search_ = new QLineEdit(header);
    search_->setPlaceholderText(QStringLiteral("🔍  Buscar..."));
    search_->setFixedSize(200, 36);
    search_->setFont(Fonts::body(10));
    search_->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; "
                                          "border: 1px solid %1; border-radius: 6px; "
                                          "padding: 0 10px; }"
                                          "QLineEdit:focus { border: 1px solid %3; }")
                               .arg(Colors::HEADER_SURFACE, Colors::HEADER_TEXT, Colors::PRIMARY));
    connect(search_, &QLineEdit::textChanged, this, &AppsDialog::_on_search);
    header_layout->addWidget(search_);
    root->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background-color: %1; border: none; }")
                              .arg(Colors::BACKGROUND));
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("appsContent"));
    content->setStyleSheet(
        QStringLiteral("QWidget#appsContent { background-color: %1; }").arg(Colors::BACKGROUND));
    grid_ = new QGridLayout(content);
    grid_->setContentsMargins(kGridMargin, 24, kGridMargin, 24);
    grid_->setSpacing(kGridSpacing);
    // Four columns even when fewer cards are shown.
    for (int column = 0; column < kColumns; ++column) {
        grid_->setColumnMinimumWidth(column, kCardWidth);
    }
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("appsFooter"));
    footer->setAttribute(Qt::WA_StyledBackground, true);
    footer->setFixedHeight(58);
    footer->setStyleSheet(
        QStringLiteral("QWidget#appsFooter { background-color: %1; border-top: 1px solid %2; }")
            .arg(Colors::SURFACE, Colors::BORDER));
    auto* footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(24, 0, 24, 0);
    count_label_ = make_label(QString(), Fonts::caption(9), Colors::TEXT_MUTED, footer);
    footer_layout->addWidget(count_label_);
    footer_layout->addStretch();
    auto* close_button = new SecondaryButton(QStringLiteral("Fechar"), footer);
    // Enter belongs to the search field: it must not close the dialog.
    close_button->setAutoDefault(false);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    footer_layout->addWidget(close_button);
    root->addWidget(footer);

    _render_all();
}

void AppsDialog::_render_all() {
    QVector<int> indices(apps_.size());
    for (int i = 0; i < indices.size(); ++i) {
        indices[i] = i;
    }
    _render(indices);
}

void AppsDialog::_discard_cards() {
    for (AppCard* card : cards_) {
        if (!card) {
            continue;
        }
        if (card == installing_) {
            // The card whose signal is being handled goes once that handler has returned.
            card->hide();
            card->deleteLater();
        } else {
            delete card;
        }
    }
    cards_.clear();
}

void AppsDialog::_render(const QVector<int>& indices) {
    // The content is rebuilt hidden: a visible one would lay out again for every card added.
    // A card is made once per catalogue entry and put back in the grid whenever its entry is
    // shown again, so typing a search does not rebuild and restyle every card.
    QWidget* content = grid_->parentWidget();
    const bool shown = content->isVisible();
    if (shown) {
        content->hide();
    }
    while (QLayoutItem* item = grid_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            if (qobject_cast<AppCard*>(widget)) {
                widget->hide();
            } else {
                delete widget;
            }
        }
        delete item;
    }
    if (stretched_row_ >= 0) {
        grid_->setRowStretch(stretched_row_, 0);
        stretched_row_ = -1;
    }
    if (indices.isEmpty()) {
        auto* empty = make_label(QStringLiteral("Nenhum aplicativo encontrado."), Fonts::body(11),
                                 Colors::TEXT_MUTED, content);
        empty->setAlignment(Qt::AlignCenter);
        grid_->addWidget(empty, 0, 0, 1, kColumns, Qt::AlignCenter);
        count_label_->setText(QStringLiteral("0 aplicativos"));
        if (shown) {
            content->show();
        }
        return;
    }
    if (cards_.size() != apps_.size()) {
        cards_ = QList<AppCard*>();
        cards_.reserve(apps_.size());
        for (int i = 0; i < apps_.size(); ++i) {
            cards_.append(nullptr);
        }
    }
    int available = 0;
    for (int i = 0; i < indices.size(); ++i) {
        AppCard*& card = cards_[indices[i]];
        if (!card) {
            card = new AppCard(apps_[indices[i]], content);
            connect(card, &AppCard::install_requested, this, &AppsDialog::_on_install);
        } else {
            card->refresh_availability();
            card->show();
        }
        grid_->addWidget(card, i / kColumns, i % kColumns);
        if (apps_[indices[i]].is_available()) {
            ++available;
        }
    }
    stretched_row_ = indices.size() / kColumns + 1;
    grid_->setRowStretch(stretched_row_, 1);
    count_label_->setText(
        QStringLiteral("%1 aplicativo(s) — %2 disponível(is)").arg(indices.size()).arg(available));
    if (shown) {
        content->show();
    }
}

void AppsDialog::_on_search(const QString& text) {
    const QString query = text.trimmed().toLower();
    if (query.isEmpty()) {
        _render_all();
        return;
    }
    QVector<int> found;
    for (int i = 0; i < apps_.size(); ++i) {
        if (apps_[i].display_name().toLower().contains(query) ||
            apps_[i].installer_filename.toLower().contains(query)) {
            found.append(i);
        }
    }
    _render(found);
}

void AppsDialog::_on_catalog_updated() {
    if (busy_) {
        // A download or launch is under way (its card is on the call stack): the grid is
        // rebuilt once it is over.
        refresh_pending_ = true;
        return;
    }
    service_->reload();
    apps_ = service_->get_all();
    _discard_cards();
    if (!search_->text().trimmed().isEmpty()) {
        _on_search(search_->text());
    } else {
        _render_all();
    }
}

void AppsDialog::_on_install(const AppEntry& app) {
    installing_ = qobject_cast<AppCard*>(sender());
    busy_ = true;
    if (app.is_available()) {
        _launch(app);
    } else {
        _download_and_launch(app);
    }
    busy_ = false;
    if (refresh_pending_) {
        refresh_pending_ = false;
        _on_catalog_updated();
    }
    installing_ = nullptr;
}

void AppsDialog::_launch(const AppEntry& app) {
    if (!service_->launch_installer(app)) {
        show_warning(this, QStringLiteral("Não foi possível iniciar a instalação"),
                     QStringLiteral("Não foi possível iniciar a instalação de <b>%1</b>.<br><br>"
                                    "Verifique se o instalador está disponível e tente novamente.")
                         .arg(app.display_name().toHtmlEscaped()));
    }
}

void AppsDialog::_download_and_launch(const AppEntry& app) {
    auto* progress = new QProgressDialog(QStringLiteral("Baixando %1...").arg(app.display_name()),
                                         QStringLiteral("Cancelar"), 0, 100, this);
    progress->setObjectName(QStringLiteral("downloadProgress"));
    progress->setWindowTitle(QStringLiteral("Baixando"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // The dialog closes on success, failure or "Cancelar", never on its own at 100.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    auto* bar = new QProgressBar(progress);
    bar->setAlignment(Qt::AlignCenter);
    progress->setBar(bar);
    progress->setValue(0);

    auto* worker =
        new DownloadThread(app.installer_filename, app.installer_path(), this, app.sha256);
    download_threads_.append(worker);

    bool succeeded = false;
    bool failed = false;
    QString failure;
    connect(worker, &DownloadThread::progress, progress, [progress](int downloaded, int total) {
        if (total > 0) {
            progress->setValue(static_cast<int>(static_cast<qint64>(downloaded) * 100 / total));
        } else {
            progress->setValue(std::min(progress->value() + 1, 99));
        }
    });
    connect(worker, &DownloadThread::success, progress, [progress, &succeeded] {
        progress->setValue(100);
        succeeded = true;
        progress->accept();
    });
    connect(worker, &DownloadThread::failed, progress,
            [progress, &failed, &failure](const QString& message) {
                failed = true;
                failure = message;
                progress->accept();
            });
    connect(progress, &QProgressDialog::canceled, worker, &DownloadThread::cancel,
            Qt::DirectConnection);
    worker->start();
    progress->exec();
    // Nothing of this download reaches the handlers above any more.
    worker->disconnect(progress);
    delete progress;

    if (succeeded) {
        _launch(app);
    } else if (failed) {
        show_warning(this, QStringLiteral("Erro no download"),
                     QStringLiteral("Não foi possível baixar <b>%1</b>.<br><br>%2")
                         .arg(app.display_name().toHtmlEscaped(), failure.toHtmlEscaped()));
    }
}

}  // namespace app_installer
