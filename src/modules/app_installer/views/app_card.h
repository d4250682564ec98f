#pragma once

// One application of the applications grid: icon, name, version, company, availability badge
// and its "Instalar" button. The grid reuses a card for another entry as the view scrolls.

#include "modules/app_installer/services/catalog_service.h"

#include <QFrame>
#include <QIcon>

class QLabel;
class QPushButton;

namespace app_installer {

// The file's own icon when the installer is present, else the generic file icon.
QIcon get_icon(const AppEntry& app);

class AppCard : public QFrame {
    Q_OBJECT
public:
    // Every card's size, in logical pixels; the grid lays its rows and columns out by it.
    static constexpr int WIDTH = 168;
    static constexpr int HEIGHT = 190;

    explicit AppCard(const AppEntry& app, QWidget* parent = nullptr);

    const AppEntry& app() const { return app_; }
    QPushButton* install_button() const { return button_; }

    // Shows another entry; asks once whether its installer is present.
    void set_app(const AppEntry& app);
    // Shows whether the installer is present now (badge and icon).
    void refresh_availability();
    // The look of a card under the pointer.
    void set_hovered(bool hovered);
    bool is_hovered() const { return hovered_; }
    // Whether the card shows the keyboard's mark: the focus ring frames its button.
    bool is_focus_marked() const { return focus_marked_; }

signals:
    void install_requested(const app_installer::AppEntry& app);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _show_texts();
    void _fit_texts();
    void _show_availability(bool available);
    void _describe_button();
    void _restyle();
    void _follow_focus_ring();

    AppEntry app_;
    QLabel* icon_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* company_ = nullptr;
    QLabel* badge_ = nullptr;
    QPushButton* button_ = nullptr;
    int available_ = -1;  // -1 before the first answer
    bool hovered_ = false;
    bool focus_marked_ = false;
};

}  // namespace app_installer
