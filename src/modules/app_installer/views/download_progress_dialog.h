#pragma once

// The box of a running installer download: the label "Baixando {name}...", below it the line of
// what has arrived, the speed and the time left (refreshed a few times a second), the bar, and
// "Cancelar". The bar runs without an end while the server has sent no length.

#include "modules/app_installer/services/download_progress_text.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace app_installer {

class DownloadProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 250;

    DownloadProgressDialog(const QString& name, QWidget* parent);

    // The worker's report: `done` bytes of `total` (0: unknown).
    void show_transferred(std::int64_t done, std::int64_t total);

    QLabel* detail_label() const { return detail_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _refresh_detail();
    // Makes room for the detail line between the label and the bar that QProgressDialog placed.
    void _place_detail();
    int _spacing() const;

    QLabel* label_ = nullptr;
    QLabel* detail_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QTimer refresh_;
    QElapsedTimer clock_;
    DownloadProgressText text_;
};

}  // namespace app_installer
