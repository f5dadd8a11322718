#pragma once

#include <QSize>
#include <QString>

#include <stdexcept>
#include <string>

// A picture that cannot be read or decoded; the text is what the user sees.
class PictureError : public std::runtime_error {
public:
    explicit PictureError(const std::string& message)
        : std::runtime_error(message) {}
};

// Decoded pixels beyond this many are refused, so no content can ask for more than 256 MiB of
// pixels; a JPEG is decoded at a reduced scale when that is all that is shown.
constexpr long long kMaxDecodedPixels = 64LL * 1024 * 1024;

// A picture that is valid but too large to decode within the bound, even at its smallest scale.
inline PictureError pictureTooBig(QSize size) {
    return PictureError(QStringLiteral("Фото размером %1 × %2 точек слишком велико, его нельзя показать.")
                            .arg(size.width())
                            .arg(size.height())
                            .toStdString());
}
