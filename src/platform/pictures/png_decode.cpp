// png_decode.cpp -- stb_image, restricted to PNG, as the decoder; the same code natively and
// in the browser build, so a frame is the same pixels everywhere.
#include "platform/pictures/png_decode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Only PNG is decoded, whatever a file's content sniffs as; the size limit repeats the
// structure check's, as a second guard.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#define STBI_MALLOC(size) platform::detail::allocatePictureMemory(size)
#define STBI_REALLOC(memory, size) platform::detail::reallocatePictureMemory(memory, size)
#define STBI_FREE(memory) platform::detail::freePictureMemory(memory)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

static_assert(STBI_MAX_DIMENSIONS == platform::detail::kMaxPictureSide);

namespace platform::detail {
namespace {

// Every block starts with this header, so that freeing knows how it was made.
struct alignas(16) BlockHeader {
    size_t size;  // bytes after the header
    bool mapped;
};
// Bytes; smaller blocks come from malloc. Unused where nothing is mapped (the browser).
[[maybe_unused]] constexpr size_t kMappedFrom = size_t{1} << 20;

BlockHeader* headerOf(void* memory) {
    return static_cast<BlockHeader*>(memory) - 1;
}

}  // namespace

void* allocatePictureMemory(size_t size) {
    size_t total = size + sizeof(BlockHeader);
    if (total < size) {
        return nullptr;
    }
    void* block = nullptr;
    bool mapped = false;
#if defined(__linux__) && defined(MAP_POPULATE)
    if (size >= kMappedFrom) {
        block = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        mapped = block != MAP_FAILED;
        block = mapped ? block : nullptr;
    }
#endif
    if (block == nullptr) {
        block = std::malloc(total);
    }
    if (block == nullptr) {
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(block);
    *header = BlockHeader{size, mapped};
    return header + 1;
}

void* reallocatePictureMemory(void* memory, size_t size) {
    if (memory == nullptr) {
        return allocatePictureMemory(size);
    }
    void* moved = allocatePictureMemory(size);
    if (moved != nullptr) {
        std::memcpy(moved, memory, std::min(size, headerOf(memory)->size));
        freePictureMemory(memory);
    }
    return moved;
}

void freePictureMemory(void* memory) {
    if (memory == nullptr) {
        return;
    }
    BlockHeader* header = headerOf(memory);
#if defined(__linux__) && defined(MAP_POPULATE)
    if (header->mapped) {
        munmap(header, header->size + sizeof(BlockHeader));
        return;
    }
#endif
    std::free(header);
}

PixelBuffer allocatePixels(int32_t width, int32_t height) {
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t);
    return PixelBuffer(static_cast<uint32_t*>(allocatePictureMemory(bytes > 0 ? bytes : 1)));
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
