#include "pictures/PictureDecoders.h"
#include "tests/fuzz/FuzzInput.h"

#include <QCoreApplication>

// The icon decoder is a Qt plug-in, found through the application's library paths.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        decodeIcon(fuzzInput(data, size));
    } catch (const PictureError&) {
    }
    return 0;
}
