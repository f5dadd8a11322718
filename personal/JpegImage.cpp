#include "personal/JpegImage.h"

#include "personal/PictureError.h"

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

struct Header {
    int width = 0;
    int height = 0;
};

// 0 on success, else the library's message number.
int runDecoder(const unsigned char* data, unsigned long size, int denominator, Header* header,
               const PixelSink* sink, int* cmyk) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = quiet;
    if (setjmp(err.jump)) {
        const int code = err.pub.msg_code;
        jpeg_destroy_decompress(&cinfo);
        return code > 0 ? code : JERR_UNKNOWN_MARKER;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    if (static_cast<long long>(cinfo.image_width) * cinfo.image_height > JpegImage::kMaxPixels)
        ERREXIT1(&cinfo, JERR_IMAGE_TOO_BIG, 65500);
    header->width = static_cast<int>(cinfo.image_width);
    header->height = static_cast<int>(cinfo.image_height);
    if (sink) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = static_cast<unsigned>(denominator);
        *cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        cinfo.out_color_space = *cmyk ? JCS_CMYK : JCS_EXT_RGBX;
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
    return 0;
}

[[noreturn]] void raise(int code) {
    throw PictureError("JPEG error #" + std::to_string(code));
}

unsigned char* allocateImage(void* context, int width, int height, int* stride) {
    auto* image = static_cast<QImage*>(context);
    if (static_cast<long long>(width) * height > JpegImage::kMaxPixels)
        return nullptr;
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
    Header header;
    if (const int code = runDecoder(reinterpret_cast<const unsigned char*>(m_data.constData()),
                                    static_cast<unsigned long>(m_data.size()), 1, &header, nullptr, nullptr))
        raise(code);
    m_size = QSize(header.width, header.height);
}

QImage JpegImage::decode() const {
    return decodeScaled(1);
}

QImage JpegImage::decodeCovering(QSize atLeast) const {
    return decodeScaled(scaleDenominator(m_size, atLeast));
}

int JpegImage::scaleDenominator(QSize full, QSize atLeast) {
    int denominator = 1;
    for (int d : {2, 4, 8}) {
        // libjpeg rounds a scaled size up
        const int w = (full.width() + d - 1) / d;
        const int h = (full.height() + d - 1) / d;
        if (w < atLeast.width() || h < atLeast.height())
            break;
        denominator = d;
    }
    return denominator;
}

QImage JpegImage::decodeScaled(int denominator) const {
    QImage image;
    Header header;
    int cmyk = 0;
    const PixelSink sink{allocateImage, &image};
    if (const int code =
            runDecoder(reinterpret_cast<const unsigned char*>(m_data.constData()),
                       static_cast<unsigned long>(m_data.size()), denominator, &header, &sink, &cmyk))
        raise(code);
    if (cmyk)
        cmykToRgb(image);
    return image;
}
