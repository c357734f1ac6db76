// png_check.h -- checks a whole PNG file's structure before any decoder sees it.
//
// A picture file is outside input: it may be cut short, damaged, another format with a
// .png name, or a tiny header that declares a huge image. Only a file that passes these
// checks reaches the decoder, so no decoder ever meets a size bomb or a truncated stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::detail {

// Largest picture accepted: the game's largest is one screen (1920 x 1080).
constexpr int32_t kMaxPictureSide = 8192;                // pixels, either side
constexpr int64_t kMaxPicturePixels = int64_t{1} << 23;  // width x height, 4 screens

struct PngHeader {
    int32_t width;
    int32_t height;
    int32_t bitDepth;
    int32_t colourType;
    bool interlaced;
};

enum class PngProblem {
    None,
    NotPng,    // wrong signature: another format, or text
    CutShort,  // a chunk runs past the end, or the end chunk never comes
    TooLarge,  // the header declares more pixels than kMaxPicture*
    Damaged,   // a bad checksum, a bad header field, no image data
};

struct PngVerdict {
    PngProblem problem;
    PngHeader header;  // valid once the header chunk was read
    char detail[112];  // what exactly is wrong, for the one-line message
};

// Signature, header chunk first and sane, every chunk complete with a correct checksum,
// image data present and plausible for the declared size, the end chunk reached.
PngVerdict checkPng(const uint8_t* bytes, size_t size);

// The PNG chunk checksum (CRC-32 of the chunk's type and data).
uint32_t pngCrc(const uint8_t* bytes, size_t size);

}  // namespace platform::detail
