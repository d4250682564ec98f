#pragma once

// Modal dialogs in the system's own style, and the ResultDialogs facade that shows them.

#include "common/feature_module.h"

#include <QDialog>
#include <QList>
#include <QString>

class QKeyEvent;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class BaseDialog : public QDialog {
public:
    BaseDialog(QWidget* parent, const QString& title, int min_width = 440);

    // Qt on Windows keeps a window whose layout has a height for its width at least that tall
    // whenever it is moved or resized, so the dialog could not be fitted to a screen shorter than
    // its body, which scrolls there. Its first size still follows the layout.
    bool hasHeightForWidth() const override { return false; }

protected:
    void _add_header(const QString& icon, const QString& title,
                     const QString& subtitle = QString());
    QVBoxLayout* _add_body();
    void _add_footer(const QList<QPushButton*>& buttons);
    // Page Up and Page Down scroll the body where the screen leaves it too little height.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* root_;
    QScrollArea* body_area_ = nullptr;
};

class InfoDialog : public BaseDialog {
public:
    InfoDialog(QWidget* parent, const QString& title, const QString& message,
               const QString& icon = QStringLiteral("ℹ️"));
};

class SuccessDialog : public BaseDialog {
public:
    explicit SuccessDialog(QWidget* parent);
};

class IssuesDialog : public BaseDialog {
public:
    IssuesDialog(QWidget* parent, const QList<CheckResult>& checks, const RepairMap& fixes);
};

class ErrorDialog : public BaseDialog {
public:
    ErrorDialog(QWidget* parent, const QString& message);
};

class AboutDialog : public BaseDialog {
public:
    AboutDialog(const QString& name, const QString& version, QWidget* parent = nullptr);
};

class ResultDialogs {
public:
    ResultDialogs() = delete;
    static void show_success(QWidget* parent);
    static void show_issues(QWidget* parent, const QList<CheckResult>& checks,
                            const RepairMap& fixes);
    static void show_error(QWidget* parent, const QString& message);
    static void show_info(QWidget* parent, const QString& title, const QString& message,
                          const QString& icon = QStringLiteral("ℹ️"));
};
