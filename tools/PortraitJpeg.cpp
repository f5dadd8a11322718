/*
 * Draws a seeded head-and-shoulders picture on an in-memory square RGB canvas and compresses it to
 * JPEG bytes with libjpeg. drawPortrait takes colours and head size from a Mersenne Twister seeded
 * by the caller, so one seed always gives the same picture, and paints the shapes back to front.
 * encode streams the canvas rows to libjpeg's memory destination and turns libjpeg's fatal errors
 * into a longjmp to a false return. portraitJpeg copies the result into a string and frees the
 * buffer.
 */
#include "tools/PortraitJpeg.h"

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

namespace tools {

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// Per-channel linear blend, truncated to a byte: red 200 blended toward 255 at t 0.4 gives 200 +
// 55 × 0.4 = 222.
Rgb mix(Rgb a, Rgb b, double t) {
    auto m = [t](unsigned char x, unsigned char y) { return static_cast<unsigned char>(x + (y - x) * t); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

class Canvas {
public:
    explicit Canvas(int size)
        : m_size(size)
        , m_pixels(static_cast<std::size_t>(size * size)) {}
    int size() const { return m_size; }
    const std::vector<Rgb>& pixels() const { return m_pixels; }

    void verticalGradient(Rgb top, Rgb bottom) {
        for (int y = 0; y < m_size; ++y) {
            // On a 130-pixel canvas, row y gets t = y / 129, so the first row is exactly top and
            // the last row is exactly bottom.
            const Rgb c = mix(top, bottom, static_cast<double>(y) / (m_size - 1));
            for (int x = 0; x < m_size; ++x)
                at(x, y) = c;
        }
    }
    // Filled ellipse, optionally only the part above maxY.
    void ellipse(double cx, double cy, double rx, double ry, Rgb c, double maxY = 1e9) {
        // The loop stops at row maxY, so hair drawn behind the face shows only above it. Only
        // pixels inside the canvas are ever visited.
        for (int y = 0; y < m_size && y <= maxY; ++y) {
            for (int x = 0; x < m_size; ++x) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                if (dx * dx + dy * dy <= 1.0)
                    at(x, y) = c;
            }
        }
    }
    void rect(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = std::max(0, y0); y < std::min(m_size, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(m_size, x1); ++x)
                at(x, y) = c;
    }

private:
    Rgb& at(int x, int y) { return m_pixels[static_cast<std::size_t>(y * m_size + x)]; }

    int m_size;
    std::vector<Rgb> m_pixels;
};

void drawPortrait(Canvas& c, std::uint32_t seed) {
    static constexpr std::array<Rgb, 6> kBackdrops = {{{170, 200, 230},
                                                       {200, 225, 190},
                                                       {235, 215, 180},
                                                       {215, 195, 225},
                                                       {190, 215, 215},
                                                       {230, 200, 200}}};
    static constexpr std::array<Rgb, 4> kSkins = {
        {{240, 205, 180}, {225, 185, 150}, {205, 160, 125}, {245, 215, 195}}};
    static constexpr std::array<Rgb, 5> kHair = {
        {{60, 40, 25}, {120, 80, 40}, {200, 170, 110}, {40, 35, 35}, {170, 170, 175}}};
    static constexpr std::array<Rgb, 6> kClothes = {
        {{50, 70, 130}, {130, 40, 50}, {60, 110, 70}, {90, 90, 100}, {160, 120, 60}, {40, 40, 50}}};

    std::mt19937 rng(seed);
    auto pick = [&rng](std::size_t n) { return rng() % n; };
    const double s = c.size() / 130.0; // drawn for 130 pixels, scaled to the canvas
    const Rgb backdrop = kBackdrops[pick(kBackdrops.size())];
    const Rgb skin = kSkins[pick(kSkins.size())];
    const Rgb hair = kHair[pick(kHair.size())];
    const Rgb clothes = kClothes[pick(kClothes.size())];
    // Half-width is 25 to 32 and half-height 31 to 36 at the 130-pixel scale. The picks run in
    // this fixed order, so reordering these lines changes every seed's portrait.
    const double headW = (25 + pick(8)) * s, headH = (31 + pick(6)) * s;
    const double cx = 65 * s, cy = 58 * s;

    // Shapes go back to front: a backdrop fading down from a lighter tint, shoulders, a darker
    // neck, back hair, face, fringe, eyes and mouth. Each shape overwrites what lies below it.
    c.verticalGradient(mix(backdrop, {255, 255, 255}, 0.4), backdrop);
    c.ellipse(cx, 150 * s, 58 * s, 48 * s, clothes);
    c.rect(static_cast<int>(cx - 10 * s), static_cast<int>(cy + headH - 8 * s), static_cast<int>(cx + 10 * s),
           static_cast<int>(cy + headH + 14 * s), mix(skin, {0, 0, 0}, 0.12));
    // The back hair ends 8 or 16 scaled pixels above the head centre.
    c.ellipse(cx, cy - 4 * s, headW + 4 * s, headH + 2 * s, hair, cy - (pick(2) ? 8 : 16) * s);
    c.ellipse(cx, cy, headW, headH, skin);
    c.ellipse(cx, cy - headH + 6 * s, headW, 12 * s, hair, cy - headH + 10 * s);
    for (const double side : {-1.0, 1.0})
        c.ellipse(cx + side * 10 * s, cy - 3 * s, 3.2 * s, 2.4 * s, {45, 40, 40});
    c.ellipse(cx, cy + 16 * s, 8 * s, 2.2 * s, {170, 80, 80});
}

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// error_exit must not return to libjpeg; jumping back to encode's setjmp meets that. The cast
// holds because base is ErrorManager's first member.
[[noreturn]] void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Plain C state only between setjmp and longjmp: nothing here needs a destructor.
bool encode(const Canvas& canvas, int quality, unsigned char** out, unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onJpegError;
    // Control comes back here after a libjpeg error. The compressor is destroyed and false is
    // returned, and the output buffer is left for portraitJpeg to free.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(canvas.size());
    cinfo.image_height = static_cast<JDIMENSION>(canvas.size());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const auto* data = reinterpret_cast<const unsigned char*>(canvas.pixels().data());
    while (cinfo.next_scanline < cinfo.image_height) {
        // Each row starts 3 × width bytes after the last, so at 130 pixels row 2 starts at byte
        // 780. The const_cast is needed only because libjpeg's row type is not const.
        JSAMPROW row = const_cast<unsigned char*>(data + cinfo.next_scanline * 3u * cinfo.image_width);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::string portraitJpeg(std::uint32_t seed, int size, int quality) {
    static_assert(sizeof(Rgb) == 3, "scanlines are packed RGB");
    Canvas canvas(size);
    drawPortrait(canvas, seed);

    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    const bool ok = encode(canvas, quality, &buffer, &length);
    std::string bytes = ok ? std::string(reinterpret_cast<const char*>(buffer), length) : std::string();
    std::free(buffer);
    if (!ok)
        throw std::runtime_error("JPEG encoding failed");
    return bytes;
}

} // namespace tools
