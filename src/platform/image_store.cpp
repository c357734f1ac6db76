// image_store.cpp -- loading, cutting, measuring and releasing images.
#include "image_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>

#include "picture_file.h"
#include "platform.h"
#include "png_decode.h"

namespace platform {
namespace {

using detail::DecodedPicture;

// Handles are never reused while the program runs, so a stale handle stays unknown
// instead of naming some later image.
std::unordered_map<ImageHandle, DecodedPicture> images;
ImageHandle nextHandle = 1;

ImageHandle storeImage(DecodedPicture&& image) {
    while (images.count(nextHandle) != 0 || nextHandle <= 0) {
        nextHandle = nextHandle <= 0 ? 1 : nextHandle + 1;
    }
    ImageHandle handle = nextHandle;
    nextHandle = nextHandle == INT32_MAX ? 1 : nextHandle + 1;
    images.emplace(handle, std::move(image));
    return handle;
}

// Reads, checks and decodes a file; on failure one line on stderr names it and says why.
bool decodeFile(const char* path, DecodedPicture* out) {
    detail::PictureFile file;
    std::string error;
    if (!detail::readPictureFile(path, &file, &error) || !detail::decodePng(file, out, &error)) {
        std::fprintf(stderr, "talvorin: cannot load %s: %s\n", path != nullptr ? path : "",
                     error.c_str());
        return false;
    }
    return true;
}

}  // namespace

ImageHandle loadImage(const char* path) {
    DecodedPicture image;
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
    DecodedPicture sheet;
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
        DecodedPicture tile;
        tile.width = tileWidth;
        tile.height = tileHeight;
        tile.pixels = detail::allocatePixels(tileWidth, tileHeight);
        int32_t left = (i % across) * tileWidth;
        int32_t top = (i / across) * tileHeight;
        for (int32_t row = 0; row < tileHeight; ++row) {
            const uint32_t* src =
                sheet.pixels.get() + static_cast<size_t>(top + row) * sheet.width + left;
            std::copy(src, src + tileWidth,
                      tile.pixels.get() + static_cast<size_t>(row) * tileWidth);
        }
        tile.opaque =
            detail::allOpaque(tile.pixels.get(), static_cast<size_t>(tileWidth) * tileHeight);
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
    const DecodedPicture& stored = found->second;
    *view = ImageView{stored.width, stored.height, stored.opaque, stored.pixels.get()};
    return true;
}

void releaseAllImages() {
    images.clear();
}

}  // namespace detail
}  // namespace platform
