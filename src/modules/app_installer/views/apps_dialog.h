#pragma once

// The applications dialog: a searchable grid of application cards, the download worker with its
// progress dialog, and the worker that refreshes the catalogue while the dialog is open.

#include "modules/app_installer/services/app_search.h"
#include "modules/app_installer/services/catalog_service.h"
#include "modules/app_installer/services/installer_presence.h"
#include "modules/app_installer/views/app_card.h"

#include <QDialog>
#include <QList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>

class QLabel;
class QLineEdit;

namespace app_installer {

class AppGrid;

class DownloadThread : public QThread {
    Q_OBJECT
public:
    DownloadThread(const QString& filename, const QString& dest, QObject* parent = nullptr,
                   const QString& sha256 = QString());

    // Asks the download to stop before its next chunk; it then ends without a signal.
    void cancel();

signals:
    void progress(int downloaded, int total);
    // The same report in bytes, without the 32-bit limit (total 0: unknown).
    void transferred(qint64 downloaded, qint64 total);
    void success();
    void failed(const QString& message);

protected:
    void run() override;

private:
    QString filename_;
    QString dest_;
    QString sha256_;
    std::atomic<bool> cancel_{false};
};

class CatalogUpdateThread : public QThread {
    Q_OBJECT
public:
    explicit CatalogUpdateThread(QObject* parent = nullptr);

    // Asks a running refresh to give up; it then ends quietly.
    void cancel();

signals:
    void updated();

protected:
    void run() override;

private:
    std::atomic<bool> cancel_{false};
};

class AppsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AppsDialog(QWidget* parent = nullptr);
    // Stops and waits for every worker this dialog started.
    ~AppsDialog() override;

    AppGrid* grid() const { return grid_; }
    QLineEdit* search_field() const { return search_; }
    QLabel* count_label() const { return count_label_; }

private:
    void _build_ui();
    // The titles and the search field.
    QWidget* _build_header();
    // The count and the close button.
    QWidget* _build_footer();
    // Shows the entries that the search field's text finds.
    void _render();
    void _take_catalogue();
    void _on_catalog_updated();
    void _on_install(const AppEntry& requested);
    void _launch(const AppEntry& app);
    void _download_and_launch(const AppEntry& app);
    struct DownloadAttempt {
        enum Outcome { Succeeded, Failed, Cancelled } outcome = Cancelled;
        QString message;  // of a failure
    };
    // One download with its progress box.
    DownloadAttempt _download(const AppEntry& app);
    // The failure box; true when the user chose "Tentar novamente".
    bool _retry_after_failure(const AppEntry& app, const QString& message);

    std::unique_ptr<CatalogService> service_;
    QList<AppEntry> apps_;
    AppSearch search_index_;
    InstallerPresence presence_;
    QLineEdit* search_ = nullptr;
    AppGrid* grid_ = nullptr;
    QLabel* count_label_ = nullptr;
    QList<DownloadThread*> download_threads_;
    CatalogUpdateThread* catalog_thread_ = nullptr;
    bool busy_ = false;  // an "Instalar" is being handled
    bool refresh_pending_ = false;
};

}  // namespace app_installer
