// image_store.cpp -- loading, cutting, measuring and releasing images (SDL2_image decodes).
#include "image_store.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform.h"

namespace platform {
namespace {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    bool opaque = false;
    std::vector<uint32_t> pixels;
};

// Handles are never reused while the program runs, so a stale handle stays unknown
// instead of naming some later image.
std::unordered_map<ImageHandle, Image> images;
ImageHandle nextHandle = 1;

ImageHandle storeImage(Image&& image) {
    while (images.count(nextHandle) != 0 || nextHandle <= 0) {
        nextHandle = nextHandle <= 0 ? 1 : nextHandle + 1;
    }
    ImageHandle handle = nextHandle;
    nextHandle = nextHandle == INT32_MAX ? 1 : nextHandle + 1;
    images.emplace(handle, std::move(image));
    return handle;
}

bool allOpaque(const std::vector<uint32_t>& pixels) {
    for (uint32_t p : pixels) {
        if ((p >> 24) != 0xFF) {
            return false;
        }
    }
    return true;
}

// The PNG decoder prints its own complaints on stderr; they are held back so that a bad
// file gives exactly one line, ours, which names the file and the reason.
SDL_Surface* decodeQuietly(const char* path) {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && quiet >= 0) {
        dup2(quiet, STDERR_FILENO);
    }
    SDL_Surface* loaded = IMG_Load(path);
    if (saved >= 0 && quiet >= 0) {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
    }
    if (quiet >= 0) {
        close(quiet);
    }
    if (saved >= 0) {
        close(saved);
    }
    return loaded;
}

// Decodes a file into 0xAARRGGBB pixels; on failure writes the reason to stderr.
bool decodeFile(const char* path, Image* out) {
    if (path == nullptr) {
        std::fprintf(stderr, "talvorin: cannot load image: no file name\n");
        return false;
    }
    SDL_Surface* loaded = decodeQuietly(path);
    if (loaded == nullptr) {
        std::fprintf(stderr, "talvorin: cannot load %s: %s\n", path, IMG_GetError());
        return false;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (argb == nullptr) {
        std::fprintf(stderr, "talvorin: cannot load %s: %s\n", path, SDL_GetError());
        return false;
    }
    out->width = argb->w;
    out->height = argb->h;
    out->pixels.resize(static_cast<size_t>(argb->w) * static_cast<size_t>(argb->h));
    SDL_LockSurface(argb);
    for (int row = 0; row < argb->h; ++row) {
        const auto* src = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(row) * argb->pitch);
        std::copy(src, src + argb->w, out->pixels.begin() + static_cast<size_t>(row) * argb->w);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    out->opaque = allOpaque(out->pixels);
    return true;
}

}  // namespace

ImageHandle loadImage(const char* path) {
    Image image;
    if (!decodeFile(path, &image)) {
        return kNoImage;
    }
    return storeImage(std::move(image));
}

int32_t loadImageTiles(const char* path, int32_t count, int32_t across, int32_t down,
                       int32_t tileWidth, int32_t tileHeight, ImageHandle* handles) {
    if (handles == nullptr || count <= 0) {
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        handles[i] = kNoImage;
    }
    if (across <= 0 || down <= 0 || tileWidth <= 0 || tileHeight <= 0 ||
        static_cast<int64_t>(across) * down < count) {
        std::fprintf(stderr, "talvorin: cannot load %s: bad tile layout\n", path ? path : "");
        return -1;
    }
    Image sheet;
    if (!decodeFile(path, &sheet)) {
        return -1;
    }
    if (static_cast<int64_t>(across) * tileWidth > sheet.width ||
        static_cast<int64_t>(down) * tileHeight > sheet.height) {
        std::fprintf(stderr,
                     "talvorin: cannot load %s: %dx%d is smaller than %dx%d tiles of %dx%d\n", path,
                     sheet.width, sheet.height, across, down, tileWidth, tileHeight);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        Image tile;
        tile.width = tileWidth;
        tile.height = tileHeight;
        tile.pixels.resize(static_cast<size_t>(tileWidth) * tileHeight);
        int32_t left = (i % across) * tileWidth;
        int32_t top = (i / across) * tileHeight;
        for (int32_t row = 0; row < tileHeight; ++row) {
            const uint32_t* src =
                sheet.pixels.data() + static_cast<size_t>(top + row) * sheet.width + left;
            std::copy(src, src + tileWidth,
                      tile.pixels.begin() + static_cast<size_t>(row) * tileWidth);
        }
        tile.opaque = allOpaque(tile.pixels);
        handles[i] = storeImage(std::move(tile));
    }
    return 0;
}

void releaseImage(ImageHandle image) {
    images.erase(image);
}

void measureImage(ImageHandle image, int32_t* width, int32_t* height) {
    auto found = images.find(image);
    if (found == images.end()) {
        return;
    }
    if (width != nullptr) {
        *width = found->second.width;
    }
    if (height != nullptr) {
        *height = found->second.height;
    }
}

float vectorLength(Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

namespace detail {

bool findImage(ImageHandle image, ImageView* view) {
    auto found = images.find(image);
    if (found == images.end()) {
        return false;
    }
    const Image& stored = found->second;
    *view = ImageView{stored.width, stored.height, stored.opaque, stored.pixels.data()};
    return true;
}

void releaseAllImages() {
    images.clear();
}

}  // namespace detail
}  // namespace platform
