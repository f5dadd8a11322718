/*
 * Decodes each fuzz input as a bitmap, treating a PictureError as normal.
 */
#include "pictures/PictureDecoders.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        decodeBitmap(fuzzInput(data, size));
    } catch (const PictureError&) {
    }
    return 0;
}
