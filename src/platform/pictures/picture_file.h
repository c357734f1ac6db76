// picture_file.h -- finding a picture file, reading it whole and checking it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pictures/png_check.h"

namespace platform::detail {

// No picture the game could use comes near this; a larger file is not read at all.
constexpr size_t kMaxPictureFileBytes = size_t{64} << 20;

struct PictureFile {
    std::vector<uint8_t> bytes;  // the whole file
    PngHeader header;
};

// Reads the picture `path` names and checks its structure (png_check.h). A relative name
// is looked for under the working directory first, then in the data folder installed
// beside the program (<prefix>/games/talvorin or .../bin/talvorin: <prefix>/share/talvorin/).
// False, with the reason in `error` (one line, without the file's name), when there is no
// usable file.
bool readPictureFile(const char* path, PictureFile* file, std::string* error);

}  // namespace platform::detail
