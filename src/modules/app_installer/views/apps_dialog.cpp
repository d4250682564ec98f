/*
 * Runs the window where a user searches the catalogue and installs a program, fetching the
 * installer first when it is not on disk. Entries flow from the service into `apps_`; the search
 * index yields positions in that list, and the grid draws the cards for them. A card's request is
 * launched directly or goes through a worker thread with a modal progress box, looping while the
 * user asks for a retry. A second worker refreshes the catalogue file once per dialog, and its
 * result is held back while an install is being handled. Workers talk to the dialog through queued
 * signals and are stopped through atomic flags, so the dialog has to outlive them.
 */
#include "modules/app_installer/views/apps_dialog.h"
#include "common/feature_module.h"

#include "common/accessibility.h"
#include "common/breakable_text.h"
#include "common/services/github_assets_service.h"
#include "common/support_contact.h"
#include "common/theme.h"
#include "common/widgets.h"
#include "modules/app_installer/views/app_grid.h"
#include "modules/app_installer/views/download_progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace app_installer {
namespace {

constexpr int kScrollBarWidth = 8;  // the application style sheet's slim vertical bar

QString label_style(const QString& color) {
    return QStringLiteral("color: %1; background: transparent; border: none;").arg(color);
}

QLabel* make_label(const QString& text, const QFont& font, const QString& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(label_style(color));
    accessibility::name_after_text(label, text);
    return label;
}

// `html` with the support contact below it, when the build names one.
QString with_support_contact_html(const QString& html) {
    // The contact line is plain text and is escaped here, while `html` goes in untouched, so
    // callers must already have escaped any data in it.
    const QString line = support_contact_line();
    return line.isEmpty() ? html : html + QStringLiteral("<br><br>") + line.toHtmlEscaped();
}

// Why an installer was not started, and what the user can do.
QString launch_failure_text(const AppEntry& app, LaunchFailure failure) {
    // Break points are added to the plain name and escaping comes last; the other way round, a
    // break could fall inside an entity such as `&amp;`.
    const QString name = breakable(app.display_name()).toHtmlEscaped();
    switch (failure) {
        case LaunchFailure::BadSignature:
            return QStringLiteral(
                       "Não foi possível iniciar a instalação de <b>%1</b>.<br><br>O "
                       "instalador não tem uma assinatura digital válida e, por "
                       "segurança, não foi iniciado. Avise o suporte.")
                .arg(name);
        case LaunchFailure::PublisherNotAllowed:
            return QStringLiteral(
                       "Não foi possível iniciar a instalação de <b>%1</b>.<br><br>O "
                       "instalador foi assinado por um editor que a organização não permite "
                       "e, por segurança, não foi iniciado. Avise o suporte.")
                .arg(name);
        case LaunchFailure::RevocationUnknown:
            return QStringLiteral(
                       "Não foi possível iniciar a instalação de <b>%1</b>.<br><br>Não foi "
                       "possível confirmar que o certificado do instalador continua válido "
                       "e, por segurança, ele não foi iniciado. Verifique a conexão e tente "
                       "novamente; se o problema continuar, avise o suporte.")
                .arg(name);
        // Leaves the switch for the general text below, which also serves any value the cases do
        // not name.
        case LaunchFailure::Other:
            break;
    }
    return QStringLiteral(
               "Não foi possível iniciar a instalação de <b>%1</b>.<br><br>"
               "Verifique se o instalador está disponível e tente novamente.")
        .arg(name);
}

// Blocks until the box is closed, while a nested event loop keeps delivering signals to the dialog
// behind it. The text is read as markup, so names in `html` must arrive escaped.
void show_warning(QWidget* parent, const QString& title, const QString& html) {
    QMessageBox box(QMessageBox::Warning, title, html, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

}  // namespace

DownloadThread::DownloadThread(const QString& filename, const QString& dest, QObject* parent,
                               const QString& sha256)
    : QThread(parent), filename_(filename), dest_(dest), sha256_(sha256) {}

// Callable from another thread, because it does no more than set an atomic flag; it does not wait
// for `run()` to end.
void DownloadThread::cancel() {
    cancel_ = true;
}

// Runs in the worker thread, while this object itself belongs to the thread that created it.
// Signals emitted here are therefore queued to receivers in the GUI thread, and no widget may be
// touched directly.
void DownloadThread::run() {
    github_assets::DownloadControl control;
    // The transfer watches this object's own flag through the pointer, so the object must not be
    // destroyed before `run()` has returned.
    control.cancel = &cancel_;
    control.sha256 = sha256_;
    const auto report = [this](std::int64_t done, std::int64_t total) {
        // Goes out before the scaling below, so the byte counts stay exact.
        emit transferred(done, total);
        // The signal carries 32-bit numbers; larger files report in larger units, which keeps
        // the ratio (a volume may hold more than 2 TiB, so KiB alone is not enough).
        while (total > INT_MAX) {
            // Both numbers are halved together. With 1,500,000,000 of 3,000,000,000 bytes, one
            // pass gives 750,000,000 of 1,500,000,000, still one half and now within an int.
            done >>= 1;
            total >>= 1;
        }
        // The cap matters when `total` is 0 or small and the loop did not run: 3,000,000,000 bytes
        // done of an unknown total is reported as 2,147,483,647 instead of overflowing.
        emit progress(static_cast<int>(std::min<std::int64_t>(done, INT_MAX)),
                      static_cast<int>(total));
    };
    try {
        // Any outcome other than `Completed` ends the thread without a signal, which the dialog
        // reads as a cancelled attempt.
        if (github_assets::download_app(filename_, dest_, report, 120, control) ==
            github_assets::DownloadOutcome::Completed) {
            emit success();
        }
    } catch (const github_assets::DownloadError& e) {
        // An error that surfaces after a cancel request is dropped, since the user has already
        // given up on this download.
        if (!cancel_) {
            emit failed(user_error_text(e.message()));
        }
    } catch (const std::exception& e) {
        if (!cancel_) {
            emit failed(exception_text(e));
        }
    }
}

CatalogUpdateThread::CatalogUpdateThread(QObject* parent) : QThread(parent) {}

void CatalogUpdateThread::cancel() {
    cancel_ = true;
}

// Decides whether anything changed by comparing the file's bytes before and after the download. A
// file that cannot be read counts as empty, so a first successful download of a non-empty
// catalogue is announced as an update, while fetching identical content stays silent.
void CatalogUpdateThread::run() {
    try {
        const QString path = CATALOG_PATH();
        const QByteArray before = read_catalog_file(path).value_or(QByteArray());
        github_assets::DownloadControl control;
        control.cancel = &cancel_;
        control.check_catalog = &catalog_problem;
        github_assets::download_catalog(path, 10, control);
        const QByteArray after = read_catalog_file(path).value_or(QByteArray());
        // The flag is checked again here because a cancel may arrive after the download has
        // finished.
        if (after != before && !cancel_) {
            emit updated();
        }
    } catch (...) {
        // A refresh that fails leaves the dialog as it is.
    }
}

// ---------------------------------------------------------------------------------------------

AppsDialog::AppsDialog(QWidget* parent) : QDialog(parent) {
    // The order matters: the service supplies the entries, and the widgets must exist before
    // `_take_catalogue()` and `_render()` use them. The refresh starts last, after its signal is
    // connected, so the catalogue already on disk is shown without waiting for the network.
    service_ = std::make_unique<CatalogService>();
    _build_ui();
    _take_catalogue();
    _render();
    catalog_thread_ = new CatalogUpdateThread(this);
    connect(catalog_thread_, &CatalogUpdateThread::updated, this, &AppsDialog::_on_catalog_updated);
    catalog_thread_->start();
}

// Every worker is told to stop before the first wait, so they wind down side by side rather than
// one after another. The waits are required because the threads are children of this dialog, and
// Qt aborts the program when a running QThread is destroyed. Workers that ended earlier are still
// listed, and waiting for them returns at once.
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
    setMinimumSize(std::max(720, AppGrid::columns_width() + kScrollBarWidth), 540);
    // Only the opening size; Qt enlarges it if the minimum set above is greater.
    resize(820, 600);
    // A type selector also matches subclasses, and child windows inherit the sheet, so the
    // progress and message boxes opened from here get this background too.
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(Colors::BACKGROUND));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(_build_header());

    grid_ = new AppGrid(this);
    grid_->setAccessibleName(QStringLiteral("Aplicativos"));
    grid_->setStyleSheet(
        QStringLiteral("QAbstractScrollArea { background-color: %1; border: none; }"
                       // where both bars show, the square between them
                       "QAbstractScrollArea::corner { background: %1; border: none; }")
            .arg(Colors::BACKGROUND));
    connect(grid_, &AppGrid::install_requested, this, &AppsDialog::_on_install);
    // The stretch gives the grid all the spare height, so header and footer do not grow with the
    // window.
    root->addWidget(grid_, 1);

    root->addWidget(_build_footer());
}

QWidget* AppsDialog::_build_header() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("appsHeader"));
    // Has the widget paint its style sheet background; the selector by object name keeps that rule
    // off the labels and the field inside.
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
    search_->setAccessibleName(QStringLiteral("Buscar aplicativos"));
    search_->setAccessibleDescription(
        QStringLiteral("Mostra os aplicativos cujo nome ou arquivo instalador contém o texto"));
    search_->setFixedSize(200, 36);
    search_->setFont(Fonts::body(10));
    // The resting border has the same colour as the background, so it is invisible, but it takes
    // up its pixel and the text does not shift when focus recolours it.
    search_->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; "
                                          "border: 1px solid %1; border-radius: 6px; "
                                          "padding: 0 10px; }"
                                          "QLineEdit:focus { border: 1px solid %3; }")
                               .arg(Colors::HEADER_SURFACE, Colors::HEADER_TEXT, Colors::PRIMARY));
    // Filters again on each change of the text; `_render()` reads the field itself, so the
    // signal's argument is dropped.
    connect(search_, &QLineEdit::textChanged, this, &AppsDialog::_render);
    header_layout->addWidget(search_);
    return header;
}

QWidget* AppsDialog::_build_footer() {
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
    return footer;
}

// The search index and presence data are rebuilt from the same list so that a position means the
// same entry in all of them. The grid keeps a pointer to the member `apps_`, not to a temporary. A
// call to `_render()` must follow, because the positions the grid still holds belong to the
// previous list.
void AppsDialog::_take_catalogue() {
    apps_ = service_->get_all();
    search_index_.reset(apps_);
    presence_.reset(apps_);
    grid_->set_catalogue(&apps_);
}

// `found` holds positions in `apps_`, in the order the grid shows them. With 12 matches of which 9
// have their installer present, the footer reads "12 aplicativo(s) — 9 disponível(is)".
void AppsDialog::_render() {
    const QVector<int> found = search_index_.find(search_->text());
    grid_->show_entries(found);
    if (found.isEmpty()) {
        count_label_->setText(QStringLiteral("0 aplicativos"));
        return;
    }
    count_label_->setText(QStringLiteral("%1 aplicativo(s) — %2 disponível(is)")
                              .arg(found.size())
                              .arg(presence_.count_present(apps_, found)));
}

void AppsDialog::_on_catalog_updated() {
    if (busy_) {
        // A download or launch is under way (its card is on the call stack): the grid is
        // rebuilt once it is over.
        refresh_pending_ = true;
        return;
    }
    // The service rereads its data before the list is copied from it. The search text is left
    // alone, so the user's filter applies to the new entries as well.
    service_->reload();
    _take_catalogue();
    _render();
}

void AppsDialog::_on_install(const AppEntry& requested) {
    // The card that asked may show another entry before this returns.
    const AppEntry app = requested;
    // The progress and message boxes run nested event loops, in which the catalogue worker's
    // signal can arrive; this flag makes `_on_catalog_updated()` postpone its work.
    busy_ = true;
    if (app.is_available()) {
        _launch(app);
    } else {
        _download_and_launch(app);
    }
    busy_ = false;
    // `busy_` is already false here, otherwise the call below would only postpone the refresh
    // again. It replaces `apps_`, so `requested` must not be used afterwards.
    if (refresh_pending_) {
        refresh_pending_ = false;
        _on_catalog_updated();
    }
}

void AppsDialog::_launch(const AppEntry& app) {
    // Starts as the general case, so the message still fits if the service reports no specific
    // reason.
    LaunchFailure failure = LaunchFailure::Other;
    if (!service_->launch_installer(app, &failure)) {
        show_warning(this, QStringLiteral("Não foi possível iniciar a instalação"),
                     with_support_contact_html(launch_failure_text(app, failure)));
    }
}

// Each pass runs a fresh worker and progress box, until the download succeeds, is cancelled, or
// fails and the user declines to retry. The cancel test comes first in the condition, so no
// failure box appears after a cancel.
void AppsDialog::_download_and_launch(const AppEntry& app) {
    for (;;) {
        const DownloadAttempt attempt = _download(app);
        if (attempt.outcome == DownloadAttempt::Succeeded) {
            _launch(app);
            return;
        }
        // A retry asks only for what is missing when the server allows it (the part file of
        // the broken transfer is kept for that).
        if (attempt.outcome == DownloadAttempt::Cancelled ||
            !_retry_after_failure(app, attempt.message)) {
            return;
        }
    }
}

// Shows the progress box in a nested event loop while the worker runs, and returns what the
// handlers stored in `attempt`. That starts as `Cancelled`, so a box closed without a success or
// failure signal counts as a cancel.
AppsDialog::DownloadAttempt AppsDialog::_download(const AppEntry& app) {
    auto* progress = new DownloadProgressDialog(app.display_name(), this);
    progress->setObjectName(QStringLiteral("downloadProgress"));
    progress->setWindowTitle(QStringLiteral("Baixando"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // The dialog closes on success, failure or "Cancelar", never on its own at 100.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);

    auto* worker =
        new DownloadThread(app.installer_filename, app.installer_path(), this, app.sha256);
    download_threads_.append(worker);

    DownloadAttempt attempt;
    // The box is the context object of these connections, so the lambdas run in its GUI thread and
    // end with it.
    connect(worker, &DownloadThread::progress, progress, [progress](int downloaded, int total) {
        if (total > 0) {
            // Widened before multiplying, as 750,000,000 * 100 does not fit an int; divided by
            // 1,500,000,000 it gives 50.
            progress->setValue(static_cast<int>(static_cast<qint64>(downloaded) * 100 / total));
        } else {
            // Without a known total each report moves the value by one and stops at 99, leaving
            // 100 to the success handler.
            progress->setValue(std::min(progress->value() + 1, 99));
        }
    });
    // The worker emits this ahead of `progress` for the same report, so the bar's range is
    // switched before the new value arrives.
    connect(worker, &DownloadThread::transferred, progress,
            &DownloadProgressDialog::show_transferred);
    connect(worker, &DownloadThread::success, progress, [progress, &attempt] {
        progress->setValue(100);
        attempt.outcome = DownloadAttempt::Succeeded;
        progress->accept();
    });
    connect(worker, &DownloadThread::failed, progress,
            [progress, &attempt](const QString& message) {
                attempt = {DownloadAttempt::Failed, message};
                progress->accept();
            });
    // Sets the flag at once in the GUI thread; `run()` has no event loop that could receive a
    // queued call.
    connect(progress, &QProgressDialog::canceled, worker, &DownloadThread::cancel,
            Qt::DirectConnection);
    worker->start();
    // Signals from a download that ends very quickly wait in the queue until this loop runs, so
    // they are not lost.
    progress->exec();
    // Nothing of this download reaches the handlers above any more.
    worker->disconnect(progress);
    // Deleting the box also discards calls already queued to it, which would otherwise write to
    // the local `attempt` after the return. The worker may still be finishing after a cancel; it
    // stays in `download_threads_` for the destructor to wait on.
    delete progress;
    return attempt;
}

bool AppsDialog::_retry_after_failure(const AppEntry& app, const QString& message) {
    // Both values go into one `arg()` call, so a "%2" inside the name is not mistaken for the
    // message's place.
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Erro no download"),
        with_support_contact_html(QStringLiteral("Não foi possível baixar <b>%1</b>.<br><br>%2")
                                      .arg(breakable(app.display_name()).toHtmlEscaped(),
                                           breakable(message).toHtmlEscaped())),
        QMessageBox::NoButton, this);
    box.setTextFormat(Qt::RichText);
    QPushButton* retry = box.addButton(QStringLiteral("Tentar novamente"), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("retryButton"));
    // "OK" (also Enter and Escape) ends it as before.
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return box.clickedButton() == retry;
}

}  // namespace app_installer
