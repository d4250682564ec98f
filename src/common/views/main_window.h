#pragma once

// The main program's hub window: three action cards (checkup, solutions, installer), a status
// line at its foot and the "Configurações" menu.

#include "common/feature_module.h"
#include "common/widgets.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CheckupThread;
class QAction;
class Logger;
class QCloseEvent;
class QLabel;
class QPushButton;
class SolutionsService;
struct SolutionEntry;

class ActionCard : public Card {
public:
    ActionCard(const QString& icon, const QString& title, const QString& description,
               const QString& button_text, const QString& button_style = QStringLiteral("primary"),
               QWidget* parent = nullptr);

    QPushButton* button;
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Creates the worker of one checkup (not started, no parent).
    using CheckupThreadFactory = std::function<CheckupThread*()>;
    // Shows the application installer modally over the given window.
    using InstallerLauncher = std::function<void(QWidget* parent)>;

    // The window of the program: the process-wide solutions catalogue, a real checkup with
    // automatic repair, the application installer.
    explicit MainWindow(QWidget* parent = nullptr);
    // The same window on other collaborators (tests, tools).
    MainWindow(SolutionsService& solutions, CheckupThreadFactory make_checkup_thread,
               InstallerLauncher open_installer, QWidget* parent = nullptr);
    // Waits for a checkup that is still running, so no worker is destroyed while it runs.
    ~MainWindow() override;

    void _set_status(const QString& text, const QString& state = QStringLiteral("idle"));

    ActionCard* checkup_card() const { return checkup_card_; }
    ActionCard* solutions_card() const { return solutions_card_; }
    ActionCard* installer_card() const { return installer_card_; }
    QLabel* status_dot() const { return status_dot_; }
    QLabel* status_label() const { return status_label_; }
    QAction* about_action() const { return about_action_; }
    // The most recent checkup worker; null until the first checkup.
    CheckupThread* checkup_thread() const { return checkup_thread_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void _run_checkup();
    void _on_checkup_finished(const CheckupReport& report);
    void _show_solutions();
    void _open_app_installer();
    void _show_about();

private:
    void _build_ui();
    // The header bar, on the window's background.
    QWidget* _build_header(QWidget* central);
    // The question and the three action cards.
    QWidget* _build_cards(QWidget* central);
    QWidget* _build_footer();
    // The solution the user picks, or empty text when the picker is cancelled.
    QString _pick_solution(const QList<SolutionEntry>& solutions);
    // The status line and the box that follow a solution's run.
    void _report_solution(const QString& id, bool succeeded);
    void _build_menu();
    void _fit_minimum_size();
    void _release_checkup_thread();
    void _restore_focus_after_checkup();

    const Logger& logger_;
    SolutionsService& solutions_;
    CheckupThreadFactory make_checkup_thread_;
    InstallerLauncher open_installer_;
    std::unique_ptr<CheckupThread> checkup_thread_;

    ActionCard* checkup_card_ = nullptr;
    ActionCard* solutions_card_ = nullptr;
    ActionCard* installer_card_ = nullptr;
    QLabel* status_dot_ = nullptr;
    QLabel* status_label_ = nullptr;
    QAction* about_action_ = nullptr;
    QPointer<QWidget> focus_before_checkup_;
    QPointer<QWidget> focus_during_checkup_;
};
