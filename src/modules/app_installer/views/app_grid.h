#pragma once

// The applications grid: four columns of cards over a list of entries of any length. Only the
// cards that can be seen exist as widgets; they are reused for other entries as the view
// scrolls, so neither showing nor filtering costs more with a longer catalogue.

#include "modules/app_installer/services/catalog_service.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QVector>

#include <utility>

class QKeyEvent;
class QLabel;

namespace app_installer {

class AppCard;

class AppGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int COLUMNS = 4;

    // Width of the four card columns with their margins and gaps, without a scroll bar.
    static int columns_width();

    explicit AppGrid(QWidget* parent = nullptr);

    // The entries that the positions refer to; `apps` must outlive its use here. Every card is
    // bound anew at the next show_entries().
    void set_catalogue(const QList<AppEntry>* apps);
    // Shows these entries of the catalogue, in this order, from the top of the grid.
    void show_entries(const QVector<int>& indices);

    int count() const { return shown_.size(); }
    const AppEntry& entry(int position) const { return apps_->at(shown_.at(position)); }
    // The card at that place of the grid, when it is in view (null otherwise).
    AppCard* card_at(int row, int column) const;
    // That place of the grid in the coordinates of the viewport (scrolled).
    QRect cell_rect(int row, int column) const;
    // "Nenhum aplicativo encontrado.", shown over the columns when no entry is.
    QLabel* empty_label() const { return empty_; }
    // Scrolls the entry at `position` into view and gives its "Instalar" button the focus.
    void focus_entry(int position, Qt::FocusReason reason);

signals:
    void install_requested(const app_installer::AppEntry& app);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    // The arrow keys on a card's button move the focus by row and column.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct Slot {
        AppCard* card = nullptr;
        int position = -1;  // place in the grid, -1 when unused
        int entry = -1;     // index into the catalogue of what the card shows
    };

    void _update_scroll_range();
    void _layout(bool refresh);
    // The first position in view and the end of them.
    std::pair<int, int> _positions_in_view() const;
    // Binds a slot to every position in [first, end), keeping the focused card's; which of the
    // slots that existed before came into view.
    QVector<bool> _bind_slots(int first, int end);
    // Moves the bound cards to their places and hides the others; a card that came into view, or
    // any when `refresh`, asks again whether its installer is present.
    void _place_cards(const QVector<bool>& arriving, bool refresh);
    void _place_empty_label();
    void _follow_pointer();
    // A slot that is neither in use nor kept, or a new one with a card made for `entry`.
    int _take_free_slot(const QVector<bool>& keep, int entry);
    int _focused_slot() const;
    int _arrow_target(int position, const QKeyEvent& key) const;
    void _focus_outside(bool next);
    // Where a column and a row begin in the grid's own (unscrolled) coordinates.
    int _column_x(int column) const;
    int _row_y(int row) const;

    const QList<AppEntry>* apps_ = nullptr;
    QVector<int> shown_;
    QVector<Slot> slots_;
    QLabel* empty_ = nullptr;
};

}  // namespace app_installer
