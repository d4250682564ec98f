#pragma once

// The modal picker in which the user chooses one troubleshooting solution.

#include "common/services/solutions_service.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QString>

class QMouseEvent;
class QKeyEvent;

class SolutionCard : public QFrame {
    Q_OBJECT

public:
    explicit SolutionCard(const SolutionEntry& solution, QWidget* parent = nullptr);

    void set_selected(bool selected);
    const QString& solution_id() const { return solution_id_; }
    bool is_selected() const { return selected_; }

signals:
    void selected(const QString& solution_id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString solution_id_;
    bool selected_ = false;
};

class SolutionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SolutionsDialog(const QList<SolutionEntry>& solutions, QWidget* parent = nullptr);

    // The selected solution's id; empty when the list was empty.
    QString get_selected_solution() const { return selected_id_; }
    const QList<SolutionCard*>& cards() const { return cards_; }

    // Qt on Windows keeps a window whose layout has a height for its width at least that tall
    // whenever it is moved or resized, so the dialog could not be fitted to a screen shorter than
    // its cards, which scroll there. Its first size still follows the layout.
    bool hasHeightForWidth() const override { return false; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void _on_card_selected(const QString& solution_id);

private:
    void _build_ui();
    // The title and the line below it.
    QWidget* _build_header();
    // One card per solution, the first one selected.
    QWidget* _build_cards();
    // "Cancelar" and "Executar Solução", which also take Enter and the arrow keys.
    QWidget* _build_footer();
    void _move_selection(int step);
    bool _handle_selection_key(const QKeyEvent* event);

    QList<SolutionEntry> solutions_;
    QString selected_id_;
    QList<SolutionCard*> cards_;
};
