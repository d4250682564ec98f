#pragma once

// The applications dialog: a searchable grid of application cards, the download worker with its
// progress dialog, and the worker that refreshes the catalogue while the dialog is open.

#include "modules/app_installer/services/catalog_service.h"

#include <QDialog>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>

class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QScrollArea;

namespace app_installer {

// The file's own icon when the installer is present, else the generic file icon.
QIcon get_icon(const AppEntry& app);

class AppCard : public QFrame {
    Q_OBJECT
public:
    explicit AppCard(const AppEntry& app, QWidget* parent = nullptr);

    const AppEntry& app() const { return app_; }

    // Shows whether the installer is present now (badge and icon).
    void refresh_availability();

signals:
    void install_requested(const app_installer::AppEntry& app);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _set_hovered(bool hovered);
    void _show_availability(bool available);

    AppEntry app_;
    QLabel* icon_ = nullptr;
    QLabel* badge_ = nullptr;
    bool available_ = false;
};

class DownloadThread : public QThread {
    Q_OBJECT
public:
    DownloadThread(const QString& filename, const QString& dest, QObject* parent = nullptr,
                   const QString& sha256 = QString());

    // Asks the download to stop before its next chunk; it then ends without a signal.
    void cancel();

signals:
    void progress(int downloaded, int total);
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

    QGridLayout* grid() const { return grid_; }
    QLineEdit* search_field() const { return search_; }
    QLabel* count_label() const { return count_label_; }

private:
    void _build_ui();
    // Shows the entries of apps_ with these indices, in this order.
    void _render(const QVector<int>& indices);
    void _render_all();
    void _discard_cards();
    void _on_search(const QString& text);
    void _on_catalog_updated();
    void _on_install(const AppEntry& app);
    void _launch(const AppEntry& app);
    void _download_and_launch(const AppEntry& app);

    std::unique_ptr<CatalogService> service_;
    QList<AppEntry> apps_;
    QLineEdit* search_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QLabel* count_label_ = nullptr;
    QList<AppCard*> cards_;  // one per entry of apps_, made on its first rendering
    QList<DownloadThread*> download_threads_;
    CatalogUpdateThread* catalog_thread_ = nullptr;
    int stretched_row_ = -1;
    QPointer<AppCard> installing_;  // the card whose "Instalar" is being handled
    bool busy_ = false;
    bool refresh_pending_ = false;
};

}  // namespace app_installer
