#pragma once

#include <stdexcept>
#include <string>

// A picture that cannot be read or decoded; the text is what the user sees.
class PictureError : public std::runtime_error {
public:
    explicit PictureError(const std::string& message)
        : std::runtime_error(message) {}
};
