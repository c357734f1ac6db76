// png_write.h -- writes 0xAARRGGBB pixels as an RGBA PNG file (for the replay tool's frame
// pictures and the tests' fixture pictures).
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// False, with the reason in `error`, when the file cannot be written.
bool writePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height,
              std::string* error);

}  // namespace tools
