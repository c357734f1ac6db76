// png_decode.cpp -- stb_image, restricted to PNG, as the decoder; the same code natively and
// in the browser build, so a frame is the same pixels everywhere.
#include "png_decode.h"

#include <cstring>

// Only PNG is decoded, whatever a file's content sniffs as; the size limit repeats the
// structure check's, as a second guard.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

static_assert(STBI_MAX_DIMENSIONS == platform::detail::kMaxPictureSide);

namespace platform::detail {

PixelBuffer allocatePixels(int32_t width, int32_t height) {
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t);
    return PixelBuffer(static_cast<uint32_t*>(std::malloc(bytes > 0 ? bytes : 1)));
}

bool allOpaque(const uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if ((pixels[i] >> 24) != 0xFF) {
            return false;
        }
    }
    return true;
}

bool decodePng(const PictureFile& file, DecodedPicture* picture, std::string* error) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(file.bytes.data(), static_cast<int>(file.bytes.size()),
                                          &width, &height, &channels, 4);
    if (rgba == nullptr) {
        *error = std::string("damaged image data (") + stbi_failure_reason() + ")";
        return false;
    }
    if (width != file.header.width || height != file.header.height) {
        stbi_image_free(rgba);
        *error = "damaged image data (the decoded size differs from the header's)";
        return false;
    }
    // R, G, B, A bytes become 0xAARRGGBB words in the same memory.
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* words = reinterpret_cast<uint32_t*>(rgba);
    for (size_t i = 0; i < count; ++i) {
        const stbi_uc* p = rgba + i * 4;
        uint32_t word = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) |
                        uint32_t{p[2]};
        std::memcpy(&words[i], &word, sizeof word);
    }
    picture->width = width;
    picture->height = height;
    picture->pixels = PixelBuffer(words);
    picture->opaque = allOpaque(words, count);
    return true;
}

}  // namespace platform::detail
