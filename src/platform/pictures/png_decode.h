// png_decode.h -- turning a checked PNG file into pixels: the one decoder of every backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pictures/picture_file.h"

namespace platform::detail {

// Memory for pictures and for the decoder's work. Large blocks are mapped with their pages
// filled in at once, which costs the kernel half as much as touching them one page at a
// time: most of a full-screen picture's decoding time is otherwise spent there.
void* allocatePictureMemory(size_t size);
void* reallocatePictureMemory(void* memory, size_t size);
void freePictureMemory(void* memory);

struct FreePixels {
    void operator()(uint32_t* pixels) const { freePictureMemory(pixels); }
};
// Pixels are 0xAARRGGBB, rows packed without padding.
using PixelBuffer = std::unique_ptr<uint32_t[], FreePixels>;

PixelBuffer allocatePixels(int32_t width, int32_t height);

struct DecodedPicture {
    int32_t width = 0;
    int32_t height = 0;
    bool opaque = false;  // every alpha is 255: rows can be copied instead of blended
    PixelBuffer pixels;
};

// Decodes a file that passed the structure check. False, with the decoder's reason in
// `error`, when the image data itself is damaged.
bool decodePng(const PictureFile& file, DecodedPicture* picture, std::string* error);

bool allOpaque(const uint32_t* pixels, size_t count);

}  // namespace platform::detail
