#include "pictures/JpegImage.h"

#include "pictures/PictureError.h"

#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back into the
// decoding function, which holds nothing that needs destroying between setjmp and the jump.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void quiet(j_common_ptr) {} // warnings about corrupt data are not printed

// Where the pixels go: called once the output size is known; returns the first row and the stride,
// or nullptr when the memory cannot be had.
struct PixelSink {
    unsigned char* (*allocate)(void* context, int width, int height, int* stride);
    void* context;
};

struct Outcome {
    int code = 0;  // 0, else the library's message number
    int width = 0; // the header's size, once it was read
    int height = 0;
};

// The decode needs more memory than the bounds allow: the picture is valid but too large.
bool isTooBig(int code) {
    return code == JERR_IMAGE_TOO_BIG || code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY;
}

// After the library's longjmp: everything read here lives in the two structures, never in a local of the
// function that called setjmp (GCC cannot tell such a local from one that a longjmp clobbers).
Outcome failedDecode(jpeg_decompress_struct& cinfo, const ErrorManager& err) {
    Outcome outcome;
    const int code = err.pub.msg_code;
    outcome.code = code > 0 ? code : JERR_UNKNOWN_MARKER;
    outcome.width = static_cast<int>(cinfo.image_width);
    outcome.height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return outcome;
}

Outcome runDecoder(const unsigned char* data, unsigned long size, int eighths, const PixelSink* sink,
                   int* cmyk) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    Outcome outcome;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = quiet;
    if (setjmp(err.jump))
        return failedDecode(cinfo, err);
    jpeg_create_decompress(&cinfo);
    // Without a backing store, virtual arrays beyond this fail with JERR_NO_BACKING_STORE.
    cinfo.mem->max_memory_to_use = JpegImage::kMaxDecoderMemory;
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    outcome.width = static_cast<int>(cinfo.image_width);
    outcome.height = static_cast<int>(cinfo.image_height);
    if (sink) {
        cinfo.scale_num = static_cast<unsigned>(eighths);
        cinfo.scale_denom = 8;
        *cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        cinfo.out_color_space = *cmyk ? JCS_CMYK : JCS_EXT_RGBX;
        // The bound is on what is decoded, known before the decoder allocates anything large.
        jpeg_calc_output_dimensions(&cinfo);
        if (static_cast<long long>(cinfo.output_width) * cinfo.output_height > kMaxDecodedPixels)
            ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
        jpeg_start_decompress(&cinfo);
        int stride = 0;
        unsigned char* bits = sink->allocate(sink->context, static_cast<int>(cinfo.output_width),
                                             static_cast<int>(cinfo.output_height), &stride);
        if (!bits)
            ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row =
                bits + static_cast<std::size_t>(cinfo.output_scanline) * static_cast<std::size_t>(stride);
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
                break; // a suspending source never happens with memory input
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return outcome;
}

[[noreturn]] void raise(const Outcome& outcome) {
    if (isTooBig(outcome.code) && outcome.width > 0 && outcome.height > 0)
        throw pictureTooBig(QSize(outcome.width, outcome.height));
    throw PictureError("JPEG error #" + std::to_string(outcome.code));
}

unsigned char* allocateImage(void* context, int width, int height, int* stride) {
    auto* image = static_cast<QImage*>(context);
    *image = QImage(width, height, QImage::Format_RGBX8888);
    if (image->isNull())
        return nullptr;
    *stride = static_cast<int>(image->bytesPerLine());
    return image->bits();
}

// Adobe writes CMYK inverted; the product of each ink with black gives the colour.
void cmykToRgb(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const unsigned k = p[3];
            p[0] = static_cast<unsigned char>(p[0] * k / 255);
            p[1] = static_cast<unsigned char>(p[1] * k / 255);
            p[2] = static_cast<unsigned char>(p[2] * k / 255);
            p[3] = 255;
        }
    }
}

} // namespace

JpegImage::JpegImage(QByteArray data)
    : m_data(std::move(data)) {
    const Outcome outcome = runDecoder(reinterpret_cast<const unsigned char*>(m_data.constData()),
                                       static_cast<unsigned long>(m_data.size()), 8, nullptr, nullptr);
    if (outcome.code)
        raise(outcome);
    m_size = QSize(outcome.width, outcome.height);
}

QImage JpegImage::decode() const {
    return decodeEighths(8);
}

QImage JpegImage::decodeCovering(QSize atLeast) const {
    return decodeEighths(scaleEighths(m_size, atLeast));
}

QSize JpegImage::scaledSize(QSize full, int eighths) {
    const auto up = [eighths](int side) {
        return static_cast<int>((static_cast<long long>(side) * eighths + 7) / 8);
    };
    return QSize(up(full.width()), up(full.height()));
}

int JpegImage::scaleEighths(QSize full, QSize atLeast) {
    for (int n = 1; n < 8; ++n) {
        const QSize s = scaledSize(full, n);
        if (s.width() >= atLeast.width() && s.height() >= atLeast.height())
            return n;
    }
    return 8;
}

QImage JpegImage::decodeEighths(int eighths) const {
    QImage image;
    int cmyk = 0;
    const PixelSink sink{allocateImage, &image};
    const Outcome outcome = runDecoder(reinterpret_cast<const unsigned char*>(m_data.constData()),
                                       static_cast<unsigned long>(m_data.size()), eighths, &sink, &cmyk);
    if (outcome.code)
        raise(outcome);
    if (cmyk)
        cmykToRgb(image);
    return image;
}
