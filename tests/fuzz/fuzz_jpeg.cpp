#include "pictures/JpegImage.h"
#include "tests/fuzz/FuzzInput.h"

// What the program does with JPEG content: the header when loaded, the panel's reduced decode when
// drawn, the full-size decode in the photo window (only for moderate sizes, to keep runs fast).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const JpegImage image(fuzzInput(data, size));
        image.decodeCovering(QSize(126, 126));
        if (static_cast<long long>(image.size().width()) * image.size().height() <= 1024 * 1024)
            image.decode();
    } catch (const PictureError&) {
    }
    return 0;
}
