/*
 * Unit tests for the photo code's picture handling: spotting a picture's kind from a stream's
 * first bytes, the bitmap, icon and JPEG decoders and the errors they raise, reduced-scale JPEG
 * decoding, sharing of decoded pixels between Picture copies, and the geometry that places a
 * picture in a client area. Inputs come from the samples generators, whose pictures are red on the
 * left half and blue on the right, so decoded results can be checked by colour at known points.
 * Failures are compared by the PictureError message text, caught through errorOf.
 */
#include "personal/JpegImage.h"
#include "personal/PhotoImage.h"
#include "personal/Picture.h"
#include "personal/PictureDecoders.h"
#include "personal/PictureError.h"
#include "personal/PictureGeometry.h"
#include "tests/personal/PictureSamples.h"

#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>

#include <optional>

using namespace samples;

namespace {

// Runs f and returns the message of a PictureError it throws, or an empty string when f returns
// normally; an exception of any other type is not caught here and fails the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const PictureError& e) {
        return e.what();
    }
    return {};
}

// One row of the detection table: a label printed on failure, the bytes to detect and the expected
// outcome.
struct Detection {
    const char* name;
    QByteArray content;
    std::optional<PictureKind> kind; // nullopt: "Stream read error"
};

} // namespace

TEST(DetectPictureKind, RecognisesByTheFirstBytesAndKeepsThePosition) {
    // The short cases show how much input detection needs: "BM" alone fails though it holds the
    // bitmap signature, three bytes are enough for bitmap and jpeg, and "abc" or five bytes fail
    // because the icon check needs six.
    const Detection cases[] = {
        {"bitmap signature alone", QByteArray("BMx"), PictureKind::Bitmap},
        {"a real bitmap", bmp(8, 6), PictureKind::Bitmap},
        {"jpeg signature", QByteArray("\xFF\xD8\xFF", 3), PictureKind::Jpeg},
        {"a real jpeg", jpeg(8, 6), PictureKind::Jpeg},
        {"icon type 1, bytes 0-1 unexamined", QByteArray("\x7F\x7F\x01\x00zz", 6), PictureKind::Icon},
        {"icon type 0", QByteArray("\x00\x00\x00\x00\x01\x00", 6), PictureKind::Icon},
        {"a real icon", ico(16), PictureKind::Icon},
        {"type 2 (a cursor) is not an icon", QByteArray("\x00\x00\x02\x00\x01\x00", 6),
         PictureKind::Unrecognised},
        {"graphic-field header before a bitmap",
         QByteArray("\x01\x00\x00\x01\x10\x00\x00\x00", 8) + bmp(2, 2), PictureKind::Unrecognised},
        {"text", QByteArray("hello world"), PictureKind::Unrecognised},
        {"one byte", QByteArray("B"), std::nullopt},
        {"two bytes", QByteArray("BM"), std::nullopt},
        {"three bytes neither", QByteArray("abc"), std::nullopt},
        {"five bytes neither", QByteArray("\x00\x00\x01\x00\x01", 5), std::nullopt},
        {"jpeg signature cut", QByteArray("\xFF\xD8", 2), std::nullopt},
    };
    for (const Detection& c : cases) {
        // QBuffer needs a non-const byte array, so the row's content is copied first.
        QByteArray content = c.content;
        QBuffer stream(&content);
        stream.open(QIODevice::ReadOnly);
        // Starting at position 1 while "BMx" is still detected as a bitmap shows that detection
        // reads from the start of the stream whatever the current position.
        stream.seek(1);
        if (c.kind) {
            EXPECT_EQ(DetectPictureKind(stream), *c.kind) << c.name;
        } else {
            EXPECT_EQ(errorOf([&] { DetectPictureKind(stream); }), "Stream read error") << c.name;
        }
        // Also checked when detection throws, so a failed read must leave the caller's position
        // unchanged too.
        EXPECT_EQ(stream.pos(), 1) << c.name;
    }
}

TEST(PictureDecoders, InvalidContentRaisesTheDecodersError) {
    EXPECT_EQ(errorOf([] { decodeBitmap(QByteArray("BM") + QByteArray(60, '\x7F')); }),
              "Bitmap image is not valid");
    // A real bitmap cut to its first 40 bytes, so the pixel data is missing.
    EXPECT_EQ(errorOf([] { decodeBitmap(bmp(40, 30).left(40)); }), "Bitmap image is not valid");
    EXPECT_EQ(errorOf([] { decodeIcon(QByteArray("\x00\x00\x01\x00\x01\x00", 6)); }),
              "Icon image is not valid");
    // libjpeg's message numbers: a marker that is no SOI, a header cut short
    EXPECT_EQ(
        errorOf([] { JpegImage bad{QByteArray("\xFF\xD8\xFF\x00\x00\x00", 6)}; }).rfind("JPEG error #", 0),
        0u);
    const QByteArray good = jpeg(64, 48);
    // Only the message's prefix is checked here; the full message is streamed on failure to show
    // which number came out.
    const std::string cut = errorOf([&] { JpegImage cutShort{good.left(30)}; });
    EXPECT_EQ(cut.rfind("JPEG error #", 0), 0u) << cut;
    EXPECT_EQ(errorOf([] { JpegImage text{QByteArray("not a jpeg at all")}; }), "JPEG error #53");
    EXPECT_EQ(errorOf([] { JpegImage empty{QByteArray()}; }), "JPEG error #42");
}

TEST(PictureDecoders, AJpegHeaderClaimingAHugePictureIsRefusedBeforeAnyPixelMemory) {
    QByteArray content = jpeg(8, 8);
    // ASSERT ends the test if Qt's writer produced no such marker, since the offsets below are
    // counted from it.
    const qsizetype sof = content.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    // height and width: 10000 x 10000, 100 megapixels
    content[sof + 5] = '\x27';
    content[sof + 6] = '\x10';
    content[sof + 7] = '\x27';
    content[sof + 8] = '\x10';
    // The error must come from the constructor, which is given only the content.
    EXPECT_EQ(errorOf([&] { JpegImage huge{content}; }), "JPEG error #41");
}

TEST(PictureDecoders, ValidContentDecodesWithItsSize) {
    EXPECT_EQ(decodeBitmap(bmp(40, 30)).size(), QSize(40, 30));
    EXPECT_EQ(decodeIcon(ico(32)).size(), QSize(32, 32));
    // size() and decode() are checked separately, so both must agree with the source's 64x48.
    const JpegImage j(jpeg(64, 48));
    EXPECT_EQ(j.size(), QSize(64, 48));
    const QImage full = j.decode();
    EXPECT_EQ(full.size(), QSize(64, 48));
    // the sample's left half is red, its right half blue
    EXPECT_GT(qRed(full.pixel(5, 20)), 200);
    EXPECT_GT(qBlue(full.pixel(60, 20)), 200);
    // A sample saved from a greyscale image must decode to the same size.
    const JpegImage grey(jpeg(64, 48, QImage::Format_Grayscale8));
    EXPECT_EQ(grey.decode().size(), QSize(64, 48));
}

// Empty content and text of no recognised kind pass without error, while the single byte "x" fails
// at detection; empty content therefore passes without being detected at all.
TEST(PictureDecoders, CheckingContentRejectsWhatFailsToDecodeAndPassesTheRest) {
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

TEST(JpegScale, TheSmallestScaleThatStillCoversTheDrawnSize) {
    struct Case {
        QSize full, drawn;
        int denominator;
    };
    // For 640x480 drawn at 126x94, 640/8 = 80 is too narrow and 640/4 = 160 covers 126, giving 4;
    // 4000/8 = 500 still covers, and 8 is the largest denominator; 1000/8 = 125 falls short, so
    // 1000 gets 4; 250/2 = 125 falls short, so 250 gets 1.
    const Case cases[] = {
        {{4000, 3000}, {126, 94}, 8},  {{640, 480}, {126, 94}, 4},  {{130, 130}, {126, 126}, 1},
        {{250, 250}, {126, 126}, 1},   {{252, 252}, {126, 126}, 2}, {{1008, 1008}, {126, 126}, 8},
        {{1007, 1007}, {126, 126}, 8}, // 126 after rounding up
        {{1000, 1000}, {126, 126}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegImage::scaleDenominator(c.full, c.drawn), c.denominator) << c.full.width();
}

TEST(JpegScale, AReducedDecodeLooksLikeTheFullOneAtPanelSize) {
    const QByteArray content = jpeg(1024, 768);
    const JpegImage j(content);
    const QImage reduced = j.decodeCovering({126, 94});
    // 1024/8 = 128 and 768/8 = 96, the eighth-scale size that still covers 126x94.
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
    // The mean absolute difference per channel sample, out of 255, must stay below 3.
    EXPECT_LT(double(diff) / (126 * 94 * 3), 3.0);
}

TEST(Picture, CopiesShareTheGraphicAndItsDecodedPixels) {
    const Picture p = Picture::jpeg(std::make_shared<const JpegImage>(jpeg(64, 48)));
    const Picture copy = p;
    EXPECT_TRUE(copy.sameGraphic(p));
    EXPECT_EQ(copy.size(), QSize(64, 48));
    // Equal pixel addresses show the copy shares the decoded image instead of decoding again.
    EXPECT_EQ(p.image().constBits(), copy.image().constBits());
    // An empty QImage still counts as a graphic; only a default-constructed Picture has none.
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
    // Edges read left, top, right, bottom. For 640x480 in 126x126 the drawn height is 94, placed
    // at 16..110 with bands 0..16 and 110..126; 50x50 is enlarged to fill the client; for
    // 4000x3000 in 126x94 the width 125 leaves a one-column band on the right.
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
    // (126 - 131) / 2 = -2.5 becomes -2 and (126 - 121) / 2 = 2.5 becomes 2; with centring off the
    // origin stays at 0,0.
    EXPECT_EQ(naturalOrigin({126, 126}, {131, 131}, true), QPoint(-2, -2));
    EXPECT_EQ(naturalOrigin({126, 126}, {100, 121}, true), QPoint(13, 2));
    EXPECT_EQ(naturalOrigin({126, 126}, {131, 131}, false), QPoint(0, 0));
}

TEST(FitAndCentre, EnlargesOrReducesKeepingProportions) {
    struct Case {
        QSize client, picture;
        Edges drawn;
    };
    // 640x480 in 390x390 gives height 292 at (390 - 292) / 2 = 49; 640x480 in 500x200 gives width
    // 266 at 117..383; a zero picture dimension fills the whole client.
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
    // The bottom-left pixel is green, so every green pixel, including the opposite corner (3,0),
    // turns transparent, while the red pixel keeps its colour.
    EXPECT_EQ(qAlpha(t.pixel(0, 3)), 0);
    EXPECT_EQ(qAlpha(t.pixel(3, 0)), 0);
    EXPECT_EQ(t.pixel(1, 1), qRgb(255, 0, 0));
}
