#pragma once

#include <cstdint>
#include <string>

namespace tools {

// A small head-and-shoulders picture as JPEG bytes; the seed chooses colours and proportions.
std::string portraitJpeg(std::uint32_t seed, int size = 130, int quality = 85);

} // namespace tools
