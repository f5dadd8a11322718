/*
 * Tests the picture-reading code: telling a picture's kind from its first bytes, the bitmap, icon
 * and JPEG decoders, the content check that raises the same errors, JPEG decoding at a scale in
 * eighths, sharing between Picture copies, and the geometry that places a picture in a client
 * area. Inputs come from the samples namespace, either Qt's own writers or files assembled field
 * by field, and results are compared as sizes, pixel colours or the message of a thrown
 * PictureError caught by errorOf. Most tests are tables whose case name is streamed into each
 * failure. Tests holding a QtWarnings expect its text to stay empty, so a decoder that makes Qt
 * print a warning also fails.
 */
#include "pictures/BitmapFile.h"
#include "pictures/JpegImage.h"
#include "pictures/Picture.h"
#include "pictures/PictureDecoders.h"
#include "pictures/PictureError.h"
#include "pictures/PictureGeometry.h"
#include "tests/pictures/PictureSamples.h"
#include "tests/support/QtWarnings.h"

#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>

#include <optional>

using namespace samples;

namespace {

// Returns the message of a PictureError thrown by f, or an empty string when f returns normally;
// any other exception escapes to the test, so an empty result means no picture error, not no error
// at all.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const PictureError& e) {
        return e.what();
    }
    return {};
}

// One detection case; an empty kind means the content is too short to decide, and detection must
// throw instead of returning a kind.
struct Detection {
    const char* name;
    QByteArray content;
    std::optional<PictureKind> kind; // nullopt: "Stream read error"
};

} // namespace

TEST(DetectPictureKind, RecognisesByTheFirstBytesAndKeepsThePosition) {
    // Three bytes are enough to see a bitmap or JPEG signature, but content that matches neither
    // needs six bytes before it counts as None: "abc" and the five-byte case throw while "hello
    // world" does not. Only the very start counts: a real bitmap behind an eight-byte prefix is
    // None.
    const Detection cases[] = {
        {"bitmap signature alone", QByteArray("BMx"), PictureKind::Bitmap},
        {"a real bitmap", bmp(8, 6), PictureKind::Bitmap},
        {"jpeg signature", QByteArray("\xFF\xD8\xFF", 3), PictureKind::Jpeg},
        {"a real jpeg", jpeg(8, 6), PictureKind::Jpeg},
        {"icon type 1, bytes 0-1 unexamined", QByteArray("\x7F\x7F\x01\x00zz", 6), PictureKind::Icon},
        {"icon type 0", QByteArray("\x00\x00\x00\x00\x01\x00", 6), PictureKind::Icon},
        {"a real icon", ico(16), PictureKind::Icon},
        {"type 2 (a cursor) is not an icon", QByteArray("\x00\x00\x02\x00\x01\x00", 6), PictureKind::None},
        {"graphic-field header before a bitmap",
         QByteArray("\x01\x00\x00\x01\x10\x00\x00\x00", 8) + bmp(2, 2), PictureKind::None},
        {"text", QByteArray("hello world"), PictureKind::None},
        {"one byte", QByteArray("B"), std::nullopt},
        {"two bytes", QByteArray("BM"), std::nullopt},
        {"three bytes neither", QByteArray("abc"), std::nullopt},
        {"five bytes neither", QByteArray("\x00\x00\x01\x00\x01", 5), std::nullopt},
        {"jpeg signature cut", QByteArray("\xFF\xD8", 2), std::nullopt},
    };
    for (const Detection& c : cases) {
        QByteArray content = c.content;
        QBuffer stream(&content);
        stream.open(QIODevice::ReadOnly);
        // The stream starts at offset 1, yet "BMx" must still be a bitmap, so detection looks at
        // the content's first bytes. The final check requires the position to be 1 again, in the
        // throwing cases too.
        stream.seek(1);
        if (c.kind) {
            EXPECT_EQ(DetectPictureKind(stream), *c.kind) << c.name;
        } else {
            EXPECT_EQ(errorOf([&] { DetectPictureKind(stream); }), "Stream read error") << c.name;
        }
        EXPECT_EQ(stream.pos(), 1) << c.name;
    }
}

TEST(PictureDecoders, InvalidContentRaisesTheDecodersError) {
    // The signature is right but every header field is a run of 0x7F bytes.
    EXPECT_EQ(errorOf([] { decodeBitmap(QByteArray("BM") + QByteArray(60, '\x7F')); }),
              "Bitmap image is not valid");
    // Forty bytes of a real bitmap end inside its info header.
    EXPECT_EQ(errorOf([] { decodeBitmap(bmp(40, 30).left(40)); }), "Bitmap image is not valid");
    EXPECT_EQ(errorOf([] { decodeIcon(QByteArray("\x00\x00\x01\x00\x01\x00", 6)); }),
              "Icon image is not valid");
    // libjpeg's message numbers: a marker that is no SOI, a header cut short
    EXPECT_EQ(
        errorOf([] { JpegImage bad{QByteArray("\xFF\xD8\xFF\x00\x00\x00", 6)}; }).rfind("JPEG error #", 0),
        0u);
    const QByteArray good = jpeg(64, 48);
    const std::string cut = errorOf([&] { JpegImage cutShort{good.left(30)}; });
    EXPECT_EQ(cut.rfind("JPEG error #", 0), 0u) << cut;
    EXPECT_EQ(errorOf([] { JpegImage text{QByteArray("not a jpeg at all")}; }), "JPEG error #53");
    EXPECT_EQ(errorOf([] { JpegImage empty{QByteArray()}; }), "JPEG error #42");
}

TEST(PictureDecoders, JpegsOfAnySizeDecodeAtTheScaleShownAndOnlyWhatCannotFitIsRefused) {
    QtWarnings warnings;
    const QByteArray large = largeJpeg(9000, 8000);
    struct Case {
        const char* name;
        QByteArray content;
        QSize size;
        // The same message is expected from loading plus the panel's decode and from
        // checkPictureContent.
        const char* error; // at load or at the panel's decode; "" none
    };
    const Case cases[] = {
        {"small", jpeg(64, 48), {64, 48}, ""},
        {"9000 x 8000, a camera's", large, {9000, 8000}, ""},
        {"progressive 9000 x 8000 header",
         withClaimedSize(progressiveJpeg(16, 16), 9000, 8000),
         {9000, 8000},
         ""},
        // whole-picture coefficient buffers beyond the decoder's memory bound
        {"progressive 60000 x 60000 header",
         withClaimedSize(progressiveJpeg(16, 16), 60000, 60000),
         {60000, 60000},
         "Фото размером 60000 × 60000 точек слишком велико, его нельзя показать."},
        // beyond libjpeg's own 65500
        {"65535 x 65535 header",
         withClaimedSize(jpeg(16, 16), 65535, 65535),
         {},
         "Фото размером 65535 × 65535 точек слишком велико, его нельзя показать."},
    };
    for (const Case& c : cases) {
        const std::string error = errorOf([&] {
            const JpegImage image(c.content);
            EXPECT_EQ(image.size(), c.size) << c.name;
            image.decodeCovering({126, 126});
        });
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(errorOf([&] { checkPictureContent(c.content); }), c.error) << c.name;
    }
    // The panel's decode of the large one is an eighth; the photo window's covers a screen.
    const JpegImage j(large);
    const QImage panel = j.decodeCovering({126, 112});
    // At 9000 x 8000 one eighth already covers 126 x 112: 9000 / 8 = 1125 and 8000 / 8 = 1000.
    EXPECT_EQ(panel.size(), QSize(1125, 1000));
    // Column 100 lies in the red left half and column 1000 in the blue right half of the
    // 1125-pixel width.
    EXPECT_GT(qRed(panel.pixel(100, 500)), 200);
    EXPECT_GT(qBlue(panel.pixel(1000, 500)), 200);
    // One eighth (1125) is narrower than 1280, so two eighths are used: 2250 x 2000.
    EXPECT_EQ(j.decodeCovering({1280, 1138}).size(), QSize(2250, 2000));
    // Full size would pass the pixel bound: refused in the user's words.
    EXPECT_EQ(errorOf([&] { j.decode(); }),
              "Фото размером 9000 × 8000 точек слишком велико, его нельзя показать.");
    EXPECT_EQ(warnings.text(), "");
}

TEST(PictureDecoders, ValidContentDecodesWithItsSize) {
    EXPECT_EQ(decodeBitmap(bmp(40, 30)).size(), QSize(40, 30));
    EXPECT_EQ(decodeIcon(ico(32)).size(), QSize(32, 32));
    const JpegImage j(jpeg(64, 48));
    EXPECT_EQ(j.size(), QSize(64, 48));
    const QImage full = j.decode();
    EXPECT_EQ(full.size(), QSize(64, 48));
    // the sample's left half is red, its right half blue
    EXPECT_GT(qRed(full.pixel(5, 20)), 200);
    EXPECT_GT(qBlue(full.pixel(60, 20)), 200);
    // A one-component JPEG must decode to the same size as a colour one.
    const JpegImage grey(jpeg(64, 48, QImage::Format_Grayscale8));
    EXPECT_EQ(grey.decode().size(), QSize(64, 48));
}

TEST(PictureDecoders, CheckingContentRejectsWhatFailsToDecodeAndPassesTheRest) {
    // Empty content is accepted, while a single byte (the "x" case below) is too short to detect
    // and throws.
    EXPECT_NO_THROW(checkPictureContent(QByteArray()));
    EXPECT_NO_THROW(checkPictureContent(QByteArray("plain text here")));
    EXPECT_NO_THROW(checkPictureContent(jpeg(300, 200)));
    EXPECT_NO_THROW(checkPictureContent(bmp(10, 10)));
    EXPECT_NO_THROW(checkPictureContent(ico(16)));
    EXPECT_EQ(errorOf([] { checkPictureContent(QByteArray("x")); }), "Stream read error");
    EXPECT_EQ(errorOf([] { checkPictureContent(QByteArray("\x00\x00\x01\x00\x01\x00", 6)); }),
              "Icon image is not valid");
    EXPECT_EQ(errorOf([] { checkPictureContent(QByteArray("BMxxxxxxxx")); }), "Bitmap image is not valid");
}

namespace {

const QRgb kGreen = qRgb(0, 255, 0), kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255);

// Each value is cut to a char, so values above 255 wrap around.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

// 4 x 2, palette green, red, blue: bottom row red, top row blue red blue red.
Dib rle8() {
    // Traced: 4,1 is a run of four red pixels (the bottom row); 0,0 ends the line; 0,3 is an
    // absolute run of colours 2,1,2 padded by one byte to an even length; 1,1 adds one red pixel;
    // 0,0 ends the line; 0,1 ends the bitmap.
    return {.width = 4,
            .height = 2,
            .bits = 8,
            .compression = 1,
            .palette = {kGreen, kRed, kBlue},
            .pixels = bytesOf({4, 1, 0, 0, 0, 3, 2, 1, 2, 0, 1, 1, 0, 0, 0, 1})};
}

struct BitmapCase {
    const char* name;
    QByteArray content;
    QSize size;             // empty: not valid
    // Left empty, only the size is checked.
    std::vector<QRgb> rows; // expected colours of the pixels, top row first, left to right
};

} // namespace

TEST(PictureDecoders, BitmapsAreCheckedAgainstTheirHeadersBeforeQtReadsThem) {
    QtWarnings warnings;
    const QByteArray qt24 = bmp(9, 7);
    const QByteArray qt8 = encoded(halves(130, 130, QImage::Format_Indexed8), "BMP");
    const QByteArray qt1 = encoded(halves(13, 5, QImage::Format_Mono), "BMP");
    Dib bitFields{.width = 2, .height = 1, .bits = 16, .compression = 3};
    // Little-endian masks 0xF800, 0x07E0 and 0x001F. Pixel 0xF800 keeps red's top five bits,
    // giving 248, not 255, as the expected rows show.
    bitFields.masks = bytesOf({0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
    bitFields.pixels = bytesOf({0x00, 0xF8, 0x1F, 0x00});
    Dib core{.headerSize = 12, .width = 2, .height = 2, .bits = 24};
    // Each row is six bytes of blue, green, red plus two padding bytes, and the bottom row comes
    // first in the file.
    core.pixels = bytesOf({255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0}); // blue red / green blue
    Dib topDown = core;
    topDown.headerSize = 40;
    // A negative height makes the first stored row the top one, so the same bytes give the rows in
    // the opposite order.
    topDown.height = -2;
    Dib rle8Skipping = rle8(); // delta to the top row's third pixel, two red, end: the rest is colour 0
    // 0,2,2,1 moves two pixels right and one row up, from the bottom row's start to the top row's
    // third pixel; 2,1 paints two red pixels; 0,1 ends the bitmap. Every pixel left unwritten
    // takes colour 0, green.
    rle8Skipping.pixels = bytesOf({0, 2, 2, 1, 2, 1, 0, 1});
    Dib rle4{.width = 4, .height = 1, .bits = 4, .compression = 2, .palette = {kGreen, kRed, kBlue}};
    // 0x12 alternates colour 1 and colour 2 over four pixels: red, blue, red, blue.
    rle4.pixels = bytesOf({4, 0x12, 0, 1});
    Dib rle8Cut = rle8();
    // The four bytes removed are the final end of line and end of bitmap that follow the top row's
    // last run.
    rle8Cut.pixels.chop(4); // neither end of line nor end of bitmap after the top row
    Dib rle8Absolute = rle8();
    rle8Absolute.pixels = bytesOf({4, 1, 0, 0, 0, 4, 2, 1}); // 4 literal pixels, 2 given
    Dib topDownRle = rle8();
    // A negative height is not accepted together with RLE compression.
    topDownRle.height = -2;
    Dib bogusOffset = core;
    bogusOffset.offBits = 10000;
    Dib twoBits = core;
    twoBits.bits = 2;
    Dib rleOf24 = core;
    rleOf24.headerSize = 40;
    rleOf24.compression = 1;
    Dib manyColours = rle8();
    manyColours.compression = 0;
    // 303 palette entries are more than an 8-bit picture can index.
    for (int i = 0; i < 300; ++i)
        manyColours.palette << kRed;
    manyColours.pixels = QByteArray(16, '\0');
    Dib hugeRle = rle8();
    hugeRle.width = 9000;
    hugeRle.height = 8000;
    // The data is only an end of bitmap, which with a small size would be valid (unwritten pixels
    // take colour 0); the pixel count alone leads to the too-large message instead of "not valid".
    hugeRle.pixels = bytesOf({0, 1});

    const BitmapCase cases[] = {
        {"Qt's 24-bit", qt24, {9, 7}, {}},
        {"Qt's 8-bit", qt8, {130, 130}, {}},
        {"Qt's 1-bit", qt1, {13, 5}, {}},
        {"16-bit bit fields", bmpFile(bitFields), {2, 1}, {qRgb(248, 0, 0), qRgb(0, 0, 248)}},
        {"OS/2 core header", bmpFile(core), {2, 2}, {kGreen, kBlue, kBlue, kRed}},
        {"top-down", bmpFile(topDown), {2, 2}, {kBlue, kRed, kGreen, kBlue}},
        {"RLE8", bmpFile(rle8()), {4, 2}, {kBlue, kRed, kBlue, kRed, kRed, kRed, kRed, kRed}},
        {"RLE8 skipping pixels",
         bmpFile(rle8Skipping),
         {4, 2},
         {kGreen, kGreen, kRed, kRed, kGreen, kGreen, kGreen, kGreen}},
        {"RLE4", bmpFile(rle4), {4, 1}, {kRed, kBlue, kRed, kBlue}},
        {"cut inside the file header", qt24.left(10), {}, {}},
        {"cut inside the info header", qt24.left(30), {}, {}},
        {"cut inside the palette", qt8.left(54 + 100), {}, {}},
        {"8-bit cut in half (the stale rows)", qt8.left(qt8.size() / 2), {}, {}},
        {"24-bit one byte short", qt24.left(qt24.size() - 1), {}, {}},
        {"1-bit one row short", qt1.left(qt1.size() - 4), {}, {}},
        {"bit fields cut inside the masks", bmpFile(bitFields).left(14 + 40 + 6), {}, {}},
        {"RLE8 cut before its end", bmpFile(rle8Cut), {}, {}},
        {"RLE8 literal run cut", bmpFile(rle8Absolute), {}, {}},
        {"RLE8 top-down", bmpFile(topDownRle), {}, {}},
        {"data offset past the end", bmpFile(bogusOffset), {}, {}},
        {"2 bits a pixel", bmpFile(twoBits), {}, {}},
        {"RLE8 of 24 bits", bmpFile(rleOf24), {}, {}},
        {"300 colours", bmpFile(manyColours), {}, {}},
    };
    for (const BitmapCase& c : cases) {
        if (c.size.isEmpty()) {
            EXPECT_EQ(errorOf([&] { decodeBitmap(c.content); }), "Bitmap image is not valid") << c.name;
            EXPECT_EQ(errorOf([&] { checkPictureContent(c.content); }), "Bitmap image is not valid")
                << c.name;
            continue;
        }
        QImage image;
        EXPECT_EQ(errorOf([&] { image = decodeBitmap(c.content); }), "") << c.name;
        EXPECT_EQ(image.size(), c.size) << c.name;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            // Case pixels run top row first, left to right, so the index splits into column and
            // row by the width.
            const int x = static_cast<int>(i) % c.size.width(), y = static_cast<int>(i) / c.size.width();
            // Forcing the alpha byte to 0xFF compares colours alone, since qRgb values are fully
            // opaque and decoded formats may differ in alpha.
            EXPECT_EQ(image.pixel(x, y) | 0xFF000000u, c.rows[i]) << c.name << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(errorOf([&] { decodeBitmap(bmpFile(hugeRle)); }),
              "Фото размером 9000 × 8000 точек слишком велико, его нельзя показать.");
    EXPECT_EQ(warnings.text(), "");
}

TEST(PictureDecoders, IconsAreCheckedAgainstTheirDirectoryAndHeaders) {
    QtWarnings warnings;
    const QByteArray icon = ico(32);
    const QByteArray png = encoded(halves(48, 48, QImage::Format_ARGB32), "PNG");
    QByteArray farOffset = icon; // the entry's offset far beyond the content
    // Bytes 18-21 are the first directory entry's image offset: the six-byte header plus the
    // entry's twelve bytes before it. pngIcon writes 22 there.
    farOffset.replace(18, 4, QByteArray("\x61\x61\x2D\x69", 4));
    QByteArray typeZero = icon;
    // Detection accepts type 0 as an icon, but the decoder must refuse it.
    typeZero[2] = 0;
    QByteArray wideEntry = icon; // the directory says 64 wide: more rows than are there
    // Bytes 6 and 7 are the entry's width and height.
    wideEntry[6] = 64;
    wideEntry[7] = 64;
    struct Case {
        const char* name;
        QByteArray content;
        QSize size; // empty: not valid
    };
    const Case cases[] = {
        {"Qt's icon", icon, {32, 32}},
        {"a PNG inside", pngIcon(png, 48), {48, 48}},
        {"cut inside the directory", icon.left(12), {}},
        {"cut inside the image header", icon.left(22 + 20), {}},
        {"cut inside the pixels", icon.left(icon.size() / 2), {}},
        {"mask one byte short", icon.left(icon.size() - 1), {}},
        {"offset beyond the end", farOffset, {}},
        {"type 0", typeZero, {}},
        {"directory larger than the image", wideEntry, {}},
        {"PNG cut in half", pngIcon(png, 48).left(22 + png.size() / 2), {}},
        {"PNG without its header", pngIcon(png.left(12), 48), {}},
    };
    for (const Case& c : cases) {
        QImage image;
        const std::string error = errorOf([&] { image = decodeIcon(c.content); });
        if (c.size.isEmpty()) {
            EXPECT_EQ(error, "Icon image is not valid") << c.name;
            EXPECT_EQ(errorOf([&] { checkPictureContent(c.content); }), "Icon image is not valid") << c.name;
        } else {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(image.size(), c.size) << c.name;
        }
    }
    EXPECT_EQ(warnings.text(), "");
}

TEST(JpegScale, TheSmallestScaleInEighthsThatStillCoversTheDrawnSize) {
    struct Case {
        QSize full, drawn;
        int eighths;
    };
    const Case cases[] = {
        {{4000, 3000}, {126, 94}, 1},  {{640, 480}, {126, 94}, 2},      {{130, 130}, {126, 126}, 8},
        {{250, 250}, {126, 126}, 5},   {{252, 252}, {126, 126}, 4},     {{1008, 1008}, {126, 126}, 1},
        {{1007, 1007}, {126, 126}, 1}, // 126 after rounding up
        {{1000, 1000}, {126, 126}, 2}, {{9000, 8000}, {1280, 1138}, 2}, {{9000, 8000}, {2300, 2000}, 3},
        {{100, 100}, {390, 390}, 8}, // a small picture enlarged: full size
    };
    // The expected value is the smallest n from 1 to 8 whose scaled size, rounded up, reaches the
    // drawn size in both directions: 250 x 4 / 8 = 125 is short of 126, so 5; 130 needs all 8,
    // since 7 gives 114; 1007 / 8 = 125.875 rounds up to 126.
    for (const Case& c : cases) {
        EXPECT_EQ(JpegImage::scaleEighths(c.full, c.drawn), c.eighths)
            << c.full.width() << " " << c.drawn.width();
    }
    const JpegImage j(jpeg(250, 250));
    EXPECT_EQ(j.decodeEighths(5).size(), JpegImage::scaledSize({250, 250}, 5));
    // 250 x 5 / 8 = 156.25 rounds up to 157; 250 x 3 / 8 = 93.75 gives 94.
    EXPECT_EQ(j.decodeEighths(5).size(), QSize(157, 157));
    EXPECT_EQ(j.decodeEighths(3).size(), QSize(94, 94));
}

TEST(JpegScale, AReducedDecodeLooksLikeTheFullOneAtPanelSize) {
    const QByteArray content = jpeg(1024, 768);
    const JpegImage j(content);
    const QImage reduced = j.decodeCovering({126, 94});
    // 1024 / 8 = 128 and 768 / 8 = 96 cover 126 x 94, so one eighth is chosen.
    EXPECT_EQ(reduced.size(), QSize(128, 96));
    const QImage a = reduced.scaled(126, 94, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage b = j.decode().scaled(126, 94, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    long long diff = 0;
    for (int y = 0; y < 94; ++y)
        for (int x = 0; x < 126; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            diff +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // The mean difference per colour channel after both are smoothly scaled to panel size must
    // stay under 3 of 255.
    EXPECT_LT(double(diff) / (126 * 94 * 3), 3.0);
}

TEST(Picture, CopiesShareTheGraphicAndItsDecodedPixels) {
    const Picture p = Picture::jpeg(std::make_shared<const JpegImage>(jpeg(64, 48)));
    const Picture copy = p;
    EXPECT_TRUE(copy.sameGraphic(p));
    EXPECT_EQ(copy.size(), QSize(64, 48));
    // Both copies hand back pixels at the same address, so the decoded image is shared, not
    // decoded for each copy.
    EXPECT_EQ(p.image().constBits(), copy.image().constBits());
    // A null image makes an empty Picture that still has a graphic; only a default Picture has
    // none.
    EXPECT_TRUE(Picture::bitmap(QImage()).isEmpty());
    EXPECT_TRUE(Picture::bitmap(QImage()).hasGraphic());
    EXPECT_FALSE(Picture().hasGraphic());
    EXPECT_EQ(errorOf([] { Picture::icon(QByteArray("\x00\x00\x01\x00\x01\x00", 6)).size(); }),
              "Icon image is not valid");
}

TEST(StretchPlacement, KeepsProportionsAndFillsTheBands) {
    struct Case {
        QSize client, picture;
        Edges drawn, band1, band2;
    };
    // Edges read left, top, right, bottom. 640 x 480 in 126 x 126 is 94 high (from 94.5), placed
    // at (126 - 94) / 2 = 16, with bands above and below.
    const Case cases[] = {
        {{126, 126}, {640, 480}, {0, 16, 126, 110}, {0, 0, 126, 16}, {0, 110, 126, 126}},
        {{126, 126}, {480, 640}, {16, 0, 110, 126}, {0, 0, 16, 126}, {110, 0, 126, 126}},
        {{126, 126}, {50, 50}, {0, 0, 126, 126}, {0, 0, 0, 126}, {126, 0, 126, 126}},
        {{126, 126}, {0, 50}, {0, 0, 126, 126}, {}, {}},
        {{0, 126}, {50, 50}, {0, 0, 0, 126}, {}, {}},
        {{126, 94}, {4000, 3000}, {0, 0, 125, 94}, {0, 0, 0, 94}, {125, 0, 126, 94}},
    };
    for (const Case& c : cases) {
        const StretchPlacement s = stretchPlacement(c.client, c.picture);
        EXPECT_EQ(s.picture, c.drawn) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(s.band1, c.band1) << c.picture.width();
        EXPECT_EQ(s.band2, c.band2) << c.picture.width();
    }
}

TEST(NaturalOrigin, CentredHalvesTruncateTowardZero) {
    // (126 - 131) / 2 = -2.5 truncates to -2, not -3; (126 - 121) / 2 = 2.5 gives 2.
    EXPECT_EQ(naturalOrigin({126, 126}, {131, 131}, true), QPoint(-2, -2));
    EXPECT_EQ(naturalOrigin({126, 126}, {100, 121}, true), QPoint(13, 2));
    // Not centred, the origin stays at the corner.
    EXPECT_EQ(naturalOrigin({126, 126}, {131, 131}, false), QPoint(0, 0));
}

TEST(FitAndCentre, EnlargesOrReducesKeepingProportions) {
    struct Case {
        QSize client, picture;
        Edges drawn;
    };
    const Case cases[] = {
        {{390, 390}, {640, 480}, {0, 49, 390, 341}}, {{390, 390}, {130, 130}, {0, 0, 390, 390}},
        {{390, 390}, {100, 200}, {97, 0, 292, 390}}, {{500, 200}, {640, 480}, {117, 0, 383, 200}},
        {{200, 500}, {300, 600}, {0, 50, 200, 450}}, {{390, 390}, {0, 10}, {0, 0, 390, 390}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitAndCentre(c.client, c.picture), c.drawn)
            << c.picture.width() << "x" << c.picture.height();
}

TEST(PhotoImage, BitmapsLoseTheirBottomLeftColour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.setPixel(1, 1, qRgb(255, 0, 0));
    const QImage t = withBottomLeftTransparent(image);
    EXPECT_EQ(qAlpha(t.pixel(0, 3)), 0);
    // The top-right pixel shares the bottom-left's green and becomes transparent too, while red
    // keeps its colour.
    EXPECT_EQ(qAlpha(t.pixel(3, 0)), 0);
    EXPECT_EQ(t.pixel(1, 1), qRgb(255, 0, 0));
}
