// png_write.cpp -- PNG encoding through stb_image_write, the encoder that pairs with the
// game's decoder.
#include "png_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace tools {
namespace {

// Turns packed 32-bit pixels into a PNG on disk. writePng splits the pixels into bytes and hands
// them to the stb encoder, which sends its output through writeBytes. That callback cannot return
// a result, so a short write is remembered in the Sink, and writePng reads the flag once the
// encoder is done.
struct Sink {
    std::FILE* file;
    bool failed;
};

void writeBytes(void* context, void* data, int size) {
    auto* sink = static_cast<Sink*>(context);
    if (!sink->failed &&
        std::fwrite(data, 1, static_cast<size_t>(size), sink->file) != static_cast<size_t>(size)) {
        sink->failed = true;
    }
}

}  // namespace

bool writePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height,
              std::string* error) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < rgba.size() / 4; ++i) {
        uint32_t p = pixels[i];
        // Shifting picks the channels by value, whatever the machine's byte order: 0x80FF4020
        // becomes FF 40 20 80.
        rgba[i * 4 + 0] = static_cast<uint8_t>(p >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(p);
        rgba[i * 4 + 3] = static_cast<uint8_t>(p >> 24);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    Sink sink{file, false};
    bool encoded =
        stbi_write_png_to_func(writeBytes, &sink, width, height, 4, rgba.data(), width * 4) != 0;
    // Closing flushes what is still buffered, so a full disk may show only here. It also runs
    // after a failed encode, to release the file.
    bool closed = std::fclose(file) == 0;
    if (!encoded || sink.failed || !closed) {
        *error = encoded ? "write failed" : "cannot encode the picture";
        return false;
    }
    return true;
}

}  // namespace tools
