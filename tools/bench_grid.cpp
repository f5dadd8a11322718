// How the grid copes with a large fetched result: the personal window's grid and navigator bound to
// the directory dataset, offscreen. Times the re-query with the grid attached, a jump to the last row,
// paging down, a key press moving the current row, and a full repaint of the viewport.
//
// bench_grid DIR   (DIR holds ZARVIK.FDB, e.g. /tmp/zarvik-bench/1000000 made by bench_boxchange)
#include "data/DataModule2.h"
#include "data/Search.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbDataSource.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbNavigator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

double timed(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc < 2 || !QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: bench_grid DIR-with-ZARVIK.FDB\n");
        return 2;
    }
    try {
        DbDataSource source(nullptr, QStringLiteral("DataSource1"));
        DbGrid grid;
        grid.resize(655, 334);
        for (const char* f : {"N_TELEFONA", "FIO", "ULICA", "N_DOMA", "N_KVARTIRI", "POMETKI"})
            grid.addColumn(QString::fromLatin1(f), QString::fromLatin1(f), 80);
        grid.setOptions(DbGrid::Editing | DbGrid::Titles | DbGrid::Indicator | DbGrid::RowLines |
                        DbGrid::ColumnLines | DbGrid::RowHighlight | DbGrid::HighlightFocus);
        grid.setAutoFitColumns(true);
        DbNavigator navigator;
        navigator.setDataSource(&source);
        grid.setDataSource(&source);
        grid.show();

        double open = timed([&] {
            TDataModule2* dm = new TDataModule2(DirectoryVariant::Personal,
                                                [&](TDataModule2& m) { source.setDataSet(m.pFIBDataSet1); });
            DataModule2 = dm;
        });
        DbDataSet& ds = *DataModule2->pFIBDataSet1;
        const double requery = timed([&] { ::requery(ds, QStringLiteral("SELECT * FROM TSPR ")); });
        const double last = timed([&] { ds.last(); });
        const double pageUp = timed([&] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
            QApplication::sendEvent(&grid, &key);
        });
        const double up = timed([&] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
            QApplication::sendEvent(&grid, &key);
        });
        const double repaint = timed([&] { grid.viewport()->repaint(); });
        const double first = timed([&] { ds.first(); });
        std::printf("rows %d\nopen (first rows) %.1f ms\nre-query with grid bound %.1f ms\nlast row %.1f ms\n"
                    "page up %.2f ms\nrow up %.2f ms\nfull viewport repaint %.2f ms\nfirst row %.2f ms\n",
                    ds.rowCount(), open, requery, last, pageUp, up, repaint, first);
        delete DataModule2;
        DataModule2 = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
