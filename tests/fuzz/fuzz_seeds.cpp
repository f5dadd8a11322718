// Writes the seed corpus of the fuzz targets: small valid and truncated bitmaps, JPEGs and icons.
// Usage: fuzz_seeds DIR   (creates DIR/jpeg, DIR/bitmap, DIR/icon, DIR/detect)
#include "tests/pictures/PictureSamples.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>

namespace {

// Joins the folder and name with a slash; a file that cannot be opened for writing is skipped
// silently, and an existing one is overwritten.
void write(const QString& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// The whole file and cuts of it: inside the header, in the middle, one byte short.
void withCuts(const QString& dir, const QString& name, const QByteArray& bytes) {
    write(dir, name, bytes);
    // Cuts are tried at 3, 20, half and size-1 bytes, and only those strictly between 0 and the
    // size are written: a 30-byte file gives cuts 3, 20, 15 and 29, and a 10-byte file gives 3, 5
    // and 9; a repeated cut just rewrites the same file.
    for (qsizetype cut : {qsizetype(3), qsizetype(20), bytes.size() / 2, bytes.size() - 1})
        if (cut > 0 && cut < bytes.size())
            write(dir, name + QStringLiteral(".cut%1").arg(cut), bytes.left(cut));
}

} // namespace

int main(int argc, char** argv) {
    // The application object is created before any image is encoded, since Qt finds its
    // image-format plug-ins through the application's library paths.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        // A wrong argument count exits with 2 and writes nothing.
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // mkpath also makes the root itself and succeeds on folders already there.
    for (const char* sub : {"jpeg", "bitmap", "icon", "detect"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    const QString jpeg = root + "/jpeg", bitmap = root + "/bitmap", icon = root + "/icon",
                  detect = root + "/detect";

    withCuts(jpeg, "rgb.jpg", samples::jpeg(24, 16));
    withCuts(jpeg, "grey.jpg", samples::jpeg(17, 9, QImage::Format_Grayscale8));
    // The last argument is the writer's quality; this seed is written whole, without cuts.
    write(jpeg, "q20.jpg", samples::encoded(samples::halves(64, 48), "JPEG", 20));
    {
        QByteArray progressive;
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // Progressive scans must be requested before write(); the buffer fills the byte array that
        // is then cut.
        writer.setProgressiveScanWrite(true);
        writer.write(samples::halves(40, 30));
        withCuts(jpeg, "progressive.jpg", progressive);
    }
    withCuts(bitmap, "rgb.bmp", samples::bmp(9, 7));
    withCuts(bitmap, "indexed.bmp", samples::encoded(samples::halves(8, 8, QImage::Format_Indexed8), "BMP"));
    withCuts(bitmap, "mono.bmp", samples::encoded(samples::halves(13, 5, QImage::Format_Mono), "BMP"));
    {
        using samples::Dib;
        const auto bytes = [](std::initializer_list<int> values) {
            QByteArray b;
            for (int v : values)
                b.append(static_cast<char>(v));
            return b;
        };
        const QList<QRgb> palette{qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};
        // Compression 1 with 8 bits is BMP's 8-bit run-length coding; the pixel bytes are handed
        // over as they stand.
        Dib rle8{.width = 4, .height = 2, .bits = 8, .compression = 1, .palette = palette};
        rle8.pixels = bytes({4, 1, 0, 0, 0, 3, 2, 1, 2, 0, 1, 1, 0, 2, 1, 0, 0, 1});
        withCuts(bitmap, "rle8.bmp", samples::bmpFile(rle8));
        // Compression 2 is BMP's 4-bit run-length coding.
        Dib rle4{.width = 5, .height = 2, .bits = 4, .compression = 2, .palette = palette};
        rle4.pixels = bytes({5, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1});
        withCuts(bitmap, "rle4.bmp", samples::bmpFile(rle4));
        // A 12-byte header is the BMP core header, here with no palette and 24-bit pixels.
        Dib core{.headerSize = 12, .width = 2, .height = 2, .bits = 24};
        core.pixels = bytes({255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0});
        withCuts(bitmap, "core.bmp", samples::bmpFile(core));
        Dib topDown = core;
        // The same pixels behind a 40-byte header with a negative height, which BMP reads as rows
        // stored top-down.
        topDown.headerSize = 40;
        topDown.height = -2;
        write(bitmap, "topdown.bmp", samples::bmpFile(topDown));
        // Compression 3 takes the colour masks from the masks bytes, here for 16-bit pixels.
        Dib fields{.width = 2, .height = 1, .bits = 16, .compression = 3};
        fields.masks = bytes({0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
        fields.pixels = bytes({0x00, 0xF8, 0x1F, 0x00});
        withCuts(bitmap, "fields.bmp", samples::bmpFile(fields));
        // A 124-byte header is BMP's fifth header version.
        Dib v5{.headerSize = 124, .width = 3, .height = 2, .bits = 8, .palette = palette};
        v5.pixels = bytes({0, 1, 2, 0, 2, 1, 0, 0});
        write(bitmap, "v5.bmp", samples::bmpFile(v5));
    }
    withCuts(icon, "png.ico",
             samples::pngIcon(samples::encoded(samples::halves(8, 8, QImage::Format_ARGB32), "PNG"), 8));
    withCuts(icon, "icon16.ico", samples::ico(16));
    withCuts(icon, "icon32.ico", samples::ico(32));
    write(detect, "bm", "BMxyz");
    write(detect, "jpeg", QByteArray("\xFF\xD8\xFF\xE0\x00\x10", 6));
    write(detect, "icon", QByteArray("\x00\x00\x01\x00\x01\x00", 6));
    // The only detect seed that carries a whole bitmap, placed after an eight-byte prefix.
    write(detect, "header-first", QByteArray("\x01\x00\x00\x01\x10\x00\x00\x00", 8) + samples::bmp(2, 2));
    write(detect, "short", "ab");
    return 0;
}
