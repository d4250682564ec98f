#pragma once

// The startup program's only window: a small frameless card in the bottom-right corner of the
// primary screen that shows the logon checkup's progress and outcome, then closes itself.

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QTimer;

class StartupFeedbackWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int WIDTH = 440;
    static constexpr int HEIGHT = 250;
    static constexpr int RIGHT_GAP = 20;
    static constexpr int TASKBAR_ROOM = 56;
    static constexpr int HEADER_HEIGHT = 52;
    static constexpr int ACCENT_HEIGHT = 4;
    static constexpr int CORNER_RADIUS = 12;
    static constexpr int SLIDE_DISTANCE = 20;
    static constexpr int SLIDE_DURATION_MS = 350;
    static constexpr int SUCCESS_CLOSE_MS = 5000;
    static constexpr int PARTIAL_CLOSE_MS = 10000;
    static constexpr int ERROR_CLOSE_MS = 12000;

    StartupFeedbackWindow();

    // Final position of the window: its margins from the bottom-right corner of the screen's
    // available area (in logical pixels, so they scale with the window).
    static QRect final_geometry(const QRect& available_area);
    // The same on a screen of the given size that is free up to its edges.
    static QRect final_geometry(const QSize& screen_size) {
        return final_geometry(QRect(QPoint(0, 0), screen_size));
    }

public slots:
    void show_checking(const QString& module_name, int progress);
    void show_fixing(const QString& module_name, int progress);
    void show_success(const QString& message = QString());
    void show_partial_success(int fixed, int total);
    void show_error(const QString& message);

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _build_ui();
    // The title bar with the close button.
    QWidget* _build_header();
    // The status, the detail, the progress bar and the phase.
    QWidget* _build_body();
    void _round_corners();
    void _position();
    void _set_progress_color(const QString& color);
    void _set_accent(const QString& color);
    void _set_state(const QString& status, const QString& detail, int progress,
                    const QString& phase, const QString& color,
                    const QString& detail_end = QString());
    void _show_detail(const QString& detail, const QString& detail_end);
    int _detail_room() const;
    void _close_after(int delay_ms);
    void _dismiss();

    QLabel* status_label_ = nullptr;
    QLabel* detail_label_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QLabel* phase_label_ = nullptr;
    QWidget* accent_bar_ = nullptr;
    QPointer<QPropertyAnimation> slide_animation_;
};
