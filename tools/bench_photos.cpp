// Moving between rows with photos: the time from a row change to the painted photo panel, reading
// the blob included. The panel is the personal window's: 130 x 130, stretched, over the directory
// dataset; the grid is bound too, so a key press moves the row as in the program.
//
// bench_photos [DIR]   (default /tmp/zarvik-bench-photos; the database is made there on the first run)
#include "data/DataModule2.h"
#include "data/Search.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbDataSource.h"
#include "dataset/DbField.h"
#include "dbwidgets/DbGrid.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "personal/DBImages.h"
#include "pictures/JpegImage.h"
#include "pictures/PictureDecoders.h"
#include "tools/DirectorySchema.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

namespace {

// Something with a photo's entropy: gradients, shapes and grain, so the JPEG is photo-sized.
QImage photoLike(int w, int h, quint32 seed) {
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsv(int(rng.bounded(360)), 120, 220));
    g.setColorAt(1, QColor::fromHsv(int(rng.bounded(360)), 200, 90));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv(int(rng.bounded(360)), 150, 180, 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(int(rng.bounded(w)), int(rng.bounded(h))), int(rng.bounded(w / 4 + 1)),
                      int(rng.bounded(h / 4 + 1)));
    }
    p.end();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(24)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return image;
}

std::string encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes.toStdString();
}

struct Kind {
    const char* name;
    int w, h;
    const char* format;
    int rows;
};
const Kind kKinds[] = {
    {"130x130 JPEG", 130, 130, "JPEG", 12},
    {"130x130 BMP", 130, 130, "BMP", 12},
    {"4000x3000 JPEG", 4000, 3000, "JPEG", 8},
    {"4000x3000 BMP", 4000, 3000, "BMP", 4},
};

void makeDatabase(const std::string& path) {
    tools::DirectoryDatabase::create(path);
    fb::Attachment att = tools::DirectoryDatabase::attach(path);
    fb::Transaction tr(att, {"write", "nowait", "read_committed", "rec_version"});
    {
        fb::Statement st(att, tr,
                         "INSERT INTO TSPR (PID, FIO, DRUGI, RABOTA, RODICHI, UCHEBA, FOTO) "
                         "VALUES (?, ?, 0, 0, 0, 0, ?)");
        int pid = 0;
        for (int k = 0; k < int(std::size(kKinds)); ++k) {
            const Kind& kind = kKinds[k];
            for (int i = 0; i < kind.rows; ++i) {
                ++pid;
                std::fprintf(stderr, "\rmaking %s %d/%d   ", kind.name, i + 1, kind.rows);
                st.setInt(0, pid);
                char name[32];
                std::snprintf(name, sizeof name, "%d %s %02d", k, kind.name, i);
                st.setText(1, name);
                st.setBlob(
                    2, fb::writeBlob(att, tr, encoded(photoLike(kind.w, kind.h, quint32(pid)), kind.format)));
                st.execute(tr);
            }
        }
        att.executeImmediate(tr, "SET GENERATOR GEN_PID TO " + std::to_string(pid));
    }
    tr.commit();
    std::fprintf(stderr, "\n");
}

// Processor time of the whole process (the embedded engine reads blobs in the calling thread):
// what a move costs when the machine is not shared; wall-clock time is shown beside it.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::string dir = argc > 1 ? argv[1] : "/tmp/zarvik-bench-photos";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/ZARVIK.FDB";
    int rc = 0;
    try {
        if (!std::filesystem::exists(file))
            makeDatabase(file);
        QDir::setCurrent(QString::fromStdString(dir));

        DbDataSource source(nullptr, QStringLiteral("DataSource1"));
        QWidget window;
        window.resize(805, 418);
        TpDBImage panel(&window);
        panel.setObjectName(QStringLiteral("pDBImage1"));
        panel.setGeometry(8, 68, 130, 130);
        panel.setStretch(true);
        panel.setTabStop(false);
        panel.setDataSource(&source);
        panel.setDataField(QStringLiteral("FOTO"));
        DbGrid grid(&window);
        grid.setGeometry(150, 68, 655, 334);
        grid.addColumn(QStringLiteral("FIO"), QStringLiteral("FIO"), 200);
        grid.setOptions(DbGrid::Titles | DbGrid::Indicator | DbGrid::RowHighlight);
        grid.setDataSource(&source);
        window.show();

        auto* dm = new TDataModule2(DirectoryVariant::Personal,
                                    [&](TDataModule2& m) { source.setDataSet(m.pFIBDataSet1); });
        DataModule2 = dm;
        DbDataSet& ds = *dm->pFIBDataSet1;
        requery(ds, QStringLiteral("SELECT * FROM TSPR ORDER BY FIO"));
        QApplication::processEvents();

        // Row change to painted panel, one kind after another; each row visited from a row of the
        // same kind, so the previous picture is always of the same size.
        std::map<int, std::vector<double>> times, cpuTimes;
        int row = 0;
        for (int k = 0; k < int(std::size(kKinds)); ++k) {
            const int first = row;
            row += kKinds[k].rows;
            for (int pass = 0; pass < 2; ++pass)
                for (int r = first; r < row; ++r) {
                    QElapsedTimer t;
                    t.start();
                    const double cpu = cpuMs();
                    ds.moveTo(r);
                    panel.repaint();
                    const double ms = t.nsecsElapsed() / 1e6;
                    if (r != first || pass > 0) { // the first move of a kind warms up
                        times[k].push_back(ms);
                        cpuTimes[k].push_back(cpuMs() - cpu);
                    }
                }
        }
        std::printf("row change to painted 130 px panel, blob read included\n"
                    "  (wall-clock median and max; processor time median and max):\n");
        for (int k = 0; k < int(std::size(kKinds)); ++k) {
            const auto& v = times[k];
            const auto& c = cpuTimes[k];
            std::printf("  %-15s wall %7.2f ms %7.2f ms   cpu %7.2f ms %7.2f ms  (%zu moves)\n",
                        kKinds[k].name, median(v), *std::max_element(v.begin(), v.end()), median(c),
                        *std::max_element(c.begin(), c.end()), v.size());
        }

        // Where the time of one large row goes.
        for (int r : {24, 32}) {
            ds.moveTo(r);
            QElapsedTimer t;
            t.start();
            const QByteArray content = ds.fieldByName(QStringLiteral("FOTO")).asBytes();
            const double read = t.nsecsElapsed() / 1e6;
            t.restart();
            double header = 0, decode = 0;
            if (r == 24) {
                const JpegImage jpeg(content);
                header = t.nsecsElapsed() / 1e6;
                t.restart();
                jpeg.decodeCovering(QSize(126, 94));
            } else {
                decodeBitmap(content);
            }
            decode = t.nsecsElapsed() / 1e6;
            std::printf(
                "  row %d: %.1f MB, blob read %.1f ms, header %.2f ms, decode for the panel %.1f ms\n", r,
                content.size() / 1e6, read, header, decode);
        }

        // The photo window's picture: full size from the same JPEG.
        ds.moveTo(24);
        QElapsedTimer full;
        full.start();
        const QSize fullSize = panel.Picture().image().size();
        std::printf("full-size decode for the photo window (%dx%d JPEG): %.1f ms\n", fullSize.width(),
                    fullSize.height(), full.nsecsElapsed() / 1e6);

        // A held arrow key: the key repeats arrive faster than a large photo decodes, so several wait
        // in the queue; each moves the row, and only the row that stays is read and decoded.
        grid.setFocus();
        ds.moveTo(24);
        QApplication::processEvents();
        const int before = panel.loadCount();
        QElapsedTimer held;
        held.start();
        const int repeats = 7;
        for (int i = 0; i < repeats; ++i)
            QApplication::postEvent(
                &grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true));
        QApplication::processEvents();
        QApplication::processEvents();
        std::printf("held Down key, %d queued repeats over 4000x3000 JPEG rows: row %d -> %d, %d field "
                    "loads, %.1f ms\n",
                    repeats, 24, ds.currentRow(), panel.loadCount() - before, held.nsecsElapsed() / 1e6);
        delete DataModule2;
        DataModule2 = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    fb::ClientLibrary::shutdownAll();
    return rc;
}
