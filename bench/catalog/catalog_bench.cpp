// The applications dialog against a plain QTableView + QSortFilterProxyModel over the same
// entries (not a test): catalog_bench [pairs] [sizes...].
//
// For each catalogue size (a quarter of the installers present, each with its version
// information, which the catalogue load reads), both sides run in this process
// after one warm-up run each, interleaved grid, table, grid, table... Each run times
//   open       the catalogue load (CatalogService, the same on both sides), every entry's
//              availability, the widgets, show and first paint;
//   keystroke  one letter typed into the search field that every entry matches, then paint;
//   narrowing  one more letter that leaves about a tenth of the entries, then paint.
// A third grid-only figure types the first letter again right after a file was created in the
// applications folder, when the dialog asks every matching entry's availability afresh.
// Nothing touches the network.

#include "common/theme.h"
#include "modules/app_installer/services/catalog_service.h"
#include "modules/app_installer/views/apps_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

using app_installer::AppEntry;

// The peer: the same entries (name, installer file, availability) in a filtered table.
class TableWindow : public QDialog {
public:
    // The model is filled completely before the proxy and the view see it, so the rows are mapped
    // and laid out once instead of on each insertion. Everything done here counts as opening time.
    explicit TableWindow(const QList<AppEntry>& apps) {
        resize(820, 600);
        auto* layout = new QVBoxLayout(this);
        field_ = new QLineEdit(this);
        layout->addWidget(field_);
        // Setting the size first lets the loop put items into existing cells, so the model does
        // not grow row by row.
        model_.setColumnCount(3);
        model_.setRowCount(apps.size());
        for (int row = 0; row < apps.size(); ++row) {
            const AppEntry& app = apps[row];
            model_.setItem(row, 0, new QStandardItem(app.display_name()));
            model_.setItem(row, 1, new QStandardItem(app.installer_filename));
            // Availability is asked once per entry and kept as text. Later keystrokes only filter
            // that text, which is why this side has no figure for a changed folder.
            model_.setItem(
                row, 2,
                new QStandardItem(app.is_available() ? QStringLiteral("● Disponível")
                                                     : QStringLiteral("⬇ Download ao instalar")));
        }
        proxy_.setSourceModel(&model_);
        proxy_.setFilterCaseSensitivity(Qt::CaseInsensitive);
        // Key column -1 makes the filter look at every column, so a row stays when its name, its
        // file or its availability contains the text.
        proxy_.setFilterKeyColumn(-1);
        auto* view = new QTableView(this);
        view->setModel(&proxy_);
        layout->addWidget(view);
        // The filter runs inside the signal, so its cost falls within the timed key click and not
        // in some later event. The fixed string is matched literally, and surrounding spaces are
        // dropped.
        connect(field_, &QLineEdit::textChanged, this,
                [this](const QString& text) { proxy_.setFilterFixedString(text.trimmed()); });
    }

    QLineEdit* field() const { return field_; }
    int shown() const { return proxy_.rowCount(); }

private:
    QLineEdit* field_ = nullptr;
    // Members are destroyed in reverse order, so the proxy goes before the model it reads. Keep
    // the two in this order.
    QStandardItemModel model_;
    QSortFilterProxyModel proxy_;
};

// Times are in milliseconds. The counts are the entries left after the first letter and after the
// narrowing one; they let the output show that both sides filtered alike. The table runs leave
// `fresh` at 0.
struct Times {
    double open = 0, key = 0, narrow = 0, fresh = 0;
    int shown_all = 0, shown_narrow = 0;
};

// Nanoseconds keep the fraction that whole milliseconds would lose: 1,500,000 ns gives 1.5.
double ms(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

// Used between measurements, outside the timed parts: it drains queued events and then keeps the
// event loop running for 30 ms, so short delayed work left by one step is not charged to the next.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    QTest::qWait(30);
}

// Ends a timed step. The second pass picks up work queued during the first; unlike settle() it
// does not wait, so no fixed delay enters the figures.
void paint() {
    QApplication::processEvents();
    QApplication::processEvents();
}

// The letter typed after "aplicativo 1" leaves the entries numbered 1x..., about a tenth.
const QString kNarrowPrefix = QStringLiteral("plicativo 1");

// The count is the label's first word, up to the first space. A word that is not a plain integer,
// such as "1.250", yields 0, so a change to the label's wording can break this figure.
int dialog_count(const app_installer::AppsDialog& dialog) {
    return dialog.count_label()->text().section(QLatin1Char(' '), 0, 0).toInt();
}

// A folder that has not changed for a while, as on a user's machine.
void age_folder(const QString& apps_dir) {
    namespace fs = std::filesystem;
    // With an error code the call reports a failure here instead of throwing.
    std::error_code ec;
    fs::last_write_time(apps_dir.toStdString(),
                        fs::file_time_type::clock::now() - std::chrono::hours(1), ec);
}

// Expects the folder as prepare() leaves it. Each run builds a new dialog, and the steps depend on
// each other: every key click continues the text that the previous one left in the search field.
Times run_grid(const QString& apps_dir) {
    Times t;
    QElapsedTimer timer;
    timer.start();
    auto dialog = std::make_unique<app_installer::AppsDialog>();
    dialog->show();
    paint();
    t.open = ms(timer);
    settle();
    timer.restart();
    // The key goes straight to the field and is handled before the call returns, so paint() only
    // has the remaining events to process.
    QTest::keyClick(dialog->search_field(), Qt::Key_A);
    paint();
    t.key = ms(timer);
    t.shown_all = dialog_count(*dialog);
    // Completes "aplicativo 1" untimed; settling afterwards leaves only the next letter to be
    // measured.
    QTest::keyClicks(dialog->search_field(), kNarrowPrefix);
    settle();
    timer.restart();
    // The text becomes "aplicativo 19". With 2000 entries, the numbers beginning with 1 are 1,
    // 10-19, 100-199 and 1000-1999, 1111 in all; those beginning with 19 are 19, 190-199 and
    // 1900-1999, 111 in all.
    QTest::keyClick(dialog->search_field(), Qt::Key_9);
    paint();
    t.narrow = ms(timer);
    t.shown_narrow = dialog_count(*dialog);

    // A file appears in the folder: the next rendering asks every matching entry again.
    dialog->search_field()->clear();
    // The rendering caused by clearing the field must finish before the file is created; otherwise
    // it could be the one that meets the changed folder, and the timed letter would not.
    settle();
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    // Creating it moves the folder's modification time to now.
    QFile(apps_dir + "/new-file.tmp").open(QIODevice::WriteOnly);
    timer.restart();
    QTest::keyClick(dialog->search_field(), Qt::Key_A);
    paint();
    t.fresh = ms(timer);
    QFile::remove(apps_dir + "/new-file.tmp");
    // Removing the file also touches the folder, so the ageing comes last; the next run then finds
    // the same state as this one did.
    age_folder(apps_dir);
    return t;
}

// Follows the same steps as run_grid() up to the narrowing, with the same waits between them, so
// the figures can be divided pair by pair.
Times run_table() {
    Times t;
    QElapsedTimer timer;
    timer.start();
    app_installer::CatalogService service;
    auto window = std::make_unique<TableWindow>(service.get_all());
    window->show();
    paint();
    t.open = ms(timer);
    settle();
    timer.restart();
    QTest::keyClick(window->field(), Qt::Key_A);
    paint();
    t.key = ms(timer);
    t.shown_all = window->shown();
    QTest::keyClicks(window->field(), kNarrowPrefix);
    settle();
    timer.restart();
    QTest::keyClick(window->field(), Qt::Key_9);
    paint();
    t.narrow = ms(timer);
    t.shown_narrow = window->shown();
    return t;
}

// Catalogue of `size` lines; every fourth installer present (hard links to one sample file).
void prepare(const QString& apps_dir, int size) {
    namespace fs = std::filesystem;
    const fs::path dir = apps_dir.toStdString();
    // TARVO_SOURCE_DIR has to be a string literal, because it is joined to the path at compile
    // time.
    const fs::path sample = TARVO_SOURCE_DIR "/sample-assets/NotasRapidas-Setup.exe";
    QFile catalog(apps_dir + "/catalog.csv");
    catalog.open(QIODevice::WriteOnly | QIODevice::Truncate);
    catalog.write("id,installer_filename\n");
    for (int i = 0; i < size; ++i) {
        // The file number is padded to five digits and the id is not: entry 7 gives
        // "aplicativo_7,App00007-Setup.exe".
        const QString file = QStringLiteral("App%1-Setup.exe").arg(i, 5, 10, QLatin1Char('0'));
        catalog.write(QStringLiteral("aplicativo_%1,%2\n").arg(i).arg(file).toUtf8());
        const fs::path installer = dir / file.toStdString();
        std::error_code ec;
        // Installers from an earlier, smaller size stay in place and are skipped here. Nothing
        // removes them, so sizes have to be prepared in ascending order.
        if (i % 4 == 0 && !fs::exists(installer, ec)) {
            fs::create_hard_link(sample, installer, ec);
            // A hard link cannot cross file systems, for instance when the temporary folder is on
            // another one than the sources; a real copy is made then.
            if (ec) {
                fs::copy_file(sample, installer, ec);
            }
        }
    }
    // Closing writes out buffered lines before anyone reads the catalogue. Ageing follows because
    // each new file has renewed the folder's time.
    catalog.close();
    age_folder(apps_dir);
}

struct Spread {
    double min, median, max;
};

// Sorts its own copy and needs at least one value. The median is the element at size / 2: the
// fourth of 7 values, or the upper of the middle two when the number is even.
Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// Picks one measurement out of all runs; the member pointer says which, as in field(grid,
// &Times::key).
std::vector<double> field(const std::vector<Times>& runs, double Times::*member) {
    std::vector<double> values;
    for (const Times& t : runs) {
        values.push_back(t.*member);
    }
    return values;
}

// Divides run i by run i, so both lists need the same length. Neighbouring runs share the
// machine's momentary load, which largely cancels out. The median of these ratios can differ from
// the ratio of the two medians.
std::vector<double> ratios(const std::vector<Times>& a, const std::vector<Times>& b,
                           double Times::*member) {
    std::vector<double> values;
    for (std::size_t i = 0; i < a.size(); ++i) {
        values.push_back(a[i].*member / b[i].*member);
    }
    return values;
}

// main() fills this by position, so the order of the members must match the initializer there.
struct SizeResult {
    int size;
    Spread grid_open, table_open, open_ratio;
    Spread grid_key, table_key, key_ratio;
    Spread grid_narrow, table_narrow, narrow_ratio;
    Spread grid_fresh;
};

// Three 7-wide numbers with two spaces make 23 characters, plus 3 of gap: the same 26 as a 25-wide
// heading and its space in main().
void print_row(const char* what, Spread grid, Spread table, Spread ratio) {
    std::printf("  %-22s %7.2f %7.2f %7.2f   %7.2f %7.2f %7.2f   %6.2f %6.2f %6.2f\n", what,
                grid.min, grid.median, grid.max, table.min, table.median, table.max, ratio.min,
                ratio.median, ratio.max);
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir base;
    qputenv("TARVO_OMBRAL_BASE_DIR", base.path().toUtf8());
    qputenv("TARVO_OMBRAL_ASSETS_BASE", "file:///nonexistent-repository");
    // QApplication picks its platform plugin when constructed, so this must come before it. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Style, font and style sheet are set on the application, so both windows are drawn with the
    // same look.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setFont(QFont(Fonts::FAMILY, 10));
    app.setStyleSheet(Styles::global_app());
    // Text that is not a number converts to 0 and is raised to 1, so spread() always has a value
    // to work on.
    const int pairs = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 7;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        sizes.push_back(QString(argv[i]).toInt());
    }
    if (sizes.empty()) {
        sizes = {200, 1000, 2000, 5000, 20000};
    }
    // Ascending order is required twice: prepare() only adds installers, so 200 after 5000 would
    // find 1250 of them instead of 50, and the growth figures take the first and last results as
    // smallest and largest.
    std::sort(sizes.begin(), sizes.end());

    const QString apps_dir = base.path() + "/assets/apps";
    QDir().mkpath(apps_dir);
    std::printf(
        "catalog_bench: grid = the applications dialog, table = QTableView + "
        "QSortFilterProxyModel\n%d interleaved pairs per size after one warm-up run of "
        "each, in this process; times in ms\n",
        pairs);
    std::vector<SizeResult> results;
    for (const int size : sizes) {
        prepare(apps_dir, size);
        // The results of these two runs are dropped; they absorb one-time costs of the process,
        // such as loading fonts.
        run_grid(apps_dir);
        run_table();
        std::vector<Times> grid, table;
        for (int i = 0; i < pairs; ++i) {
            grid.push_back(run_grid(apps_dir));
            table.push_back(run_table());
        }
        SizeResult r{size,
                     spread(field(grid, &Times::open)),
                     spread(field(table, &Times::open)),
                     spread(ratios(grid, table, &Times::open)),
                     spread(field(grid, &Times::key)),
                     spread(field(table, &Times::key)),
                     spread(ratios(grid, table, &Times::key)),
                     spread(field(grid, &Times::narrow)),
                     spread(field(table, &Times::narrow)),
                     spread(ratios(grid, table, &Times::narrow)),
                     spread(field(grid, &Times::fresh))};
        results.push_back(r);
        // (size + 3) / 4 rounds up, matching every fourth entry counted from 0: 10 entries have
        // installers 0, 4 and 8, and 13 / 4 is 3. The shown counts come from the last pair.
        std::printf(
            "\n%d entries, %d installers present; shown after the keystroke: grid %d, "
            "table %d; after narrowing: grid %d, table %d\n",
            size, (size + 3) / 4, grid.back().shown_all, table.back().shown_all,
            grid.back().shown_narrow, table.back().shown_narrow);
        std::printf("  %-22s %-25s %-25s %s\n", "", "grid min/median/max", "table min/median/max",
                    "grid/table min/median/max");
        print_row("open", r.grid_open, r.table_open, r.open_ratio);
        print_row("keystroke (all match)", r.grid_key, r.table_key, r.key_ratio);
        print_row("keystroke (narrowing)", r.grid_narrow, r.table_narrow, r.narrow_ratio);
        std::printf(
            "  %-22s %7.2f %7.2f %7.2f   (grid only: a file was just created in the "
            "folder)\n",
            "keystroke, folder new", r.grid_fresh.min, r.grid_fresh.median, r.grid_fresh.max);
    }

    std::printf("\nmedians by size (ms)\n  %8s %10s %10s %8s %10s %10s %10s %10s\n", "entries",
                "grid open", "table open", "ratio", "grid key", "table key", "grid narr",
                "grid new");
    for (const SizeResult& r : results) {
        std::printf("  %8d %10.2f %10.2f %8.2f %10.2f %10.2f %10.2f %10.2f\n", r.size,
                    r.grid_open.median, r.table_open.median, r.open_ratio.median, r.grid_key.median,
                    r.table_key.median, r.grid_narrow.median, r.grid_fresh.median);
    }
    const SizeResult& smallest = results.front();
    const SizeResult& largest = results.back();
    // The conversion keeps the fraction: 200 to 500 entries is 2.5, where integer division would
    // give 2.
    const double size_growth = double(largest.size) / smallest.size;
    std::printf(
        "\ngrowth %d -> %d entries (x%.0f): open x%.1f, keystroke x%.1f, narrowing x%.1f "
        "(linear: at most x%.0f)\n",
        smallest.size, largest.size, size_growth,
        largest.grid_open.median / smallest.grid_open.median,
        largest.grid_key.median / smallest.grid_key.median,
        largest.grid_narrow.median / smallest.grid_narrow.median, size_growth);
    // These goals are tied to fixed sizes, so a run without 2000 or 20000 entries prints no
    // verdict for them.
    for (const SizeResult& r : results) {
        if (r.size == 2000) {
            std::printf("goal open at 2000 < 100 ms (median %.1f): %s\n", r.grid_open.median,
                        verdict(r.grid_open.median < 100));
            std::printf("goal open at 2000 <= 2x table (median ratio %.2f): %s\n",
                        r.open_ratio.median, verdict(r.open_ratio.median <= 2));
            std::printf("goal keystroke at 2000 < 16 ms (median %.1f): %s\n", r.grid_key.median,
                        verdict(r.grid_key.median < 16));
        }
        if (r.size == 20000) {
            std::printf("goal open at 20000 <= 3x table (median ratio %.2f): %s\n",
                        r.open_ratio.median, verdict(r.open_ratio.median <= 3));
            std::printf("goal keystroke at 20000 < 50 ms (median %.1f): %s\n", r.grid_key.median,
                        verdict(r.grid_key.median < 50));
        }
    }
    // Opening and the first keystroke must both grow no faster than the entries; narrowing is
    // printed above but not judged. From 200 to 20000 entries the limit is 100, so 8 ms may become
    // 800 ms. With a single size both sides are 1 and the goal counts as met.
    std::printf("goal growth at most linear: %s\n",
                verdict(largest.grid_open.median / smallest.grid_open.median <= size_growth &&
                        largest.grid_key.median / smallest.grid_key.median <= size_growth));
    // Missed goals appear only in the text; the exit code is 0 either way.
    return 0;
}
