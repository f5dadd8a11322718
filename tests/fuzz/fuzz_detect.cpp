/*
 * Fuzzes picture-kind detection on a buffer stream seeked to a start taken from the first byte,
 * then aborts if detection, even when it throws, moves the stream position.
 */
#include "pictures/PictureDecoders.h"
#include "tests/fuzz/FuzzInput.h"

#include <QBuffer>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray content = fuzzInput(data, size);
    QBuffer stream(&content);
    stream.open(QIODevice::ReadOnly);
    const qint64 start = size > 0 ? static_cast<qint64>(data[0] % (size + 1)) : 0;
    stream.seek(start);
    try {
        DetectPictureKind(stream);
    } catch (const PictureError&) {
    }
    if (stream.pos() != start)
        std::abort(); // the position must be kept
    return 0;
}
