// image_store.cpp -- loading, cutting, measuring and releasing images.
#include "image_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compositor.h"
#include "picture_file.h"
#include "platform.h"
#include "png_decode.h"

namespace platform {
namespace {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    bool opaque = false;
    bool released = false;       // let go by the game, kept while a frame still shows it
    std::string name;            // the file, for a message when decoding fails late
    detail::PictureFile file;    // the checked file, until its pixels are decoded
    detail::PixelBuffer pixels;  // empty until decoded
};

// Handles are never reused while the program runs, so a stale handle stays unknown
// instead of naming some later image, and a frame's list names its images unambiguously.
std::unordered_map<ImageHandle, Image> images;
ImageHandle nextHandle = 1;
std::vector<ImageHandle> releasedButShown;

ImageHandle storeImage(Image&& image) {
    while (images.count(nextHandle) != 0 || nextHandle <= 0) {
        nextHandle = nextHandle <= 0 ? 1 : nextHandle + 1;
    }
    ImageHandle handle = nextHandle;
    nextHandle = nextHandle == INT32_MAX ? 1 : nextHandle + 1;
    images.emplace(handle, std::move(image));
    return handle;
}

void reportFailure(const char* path, const std::string& reason) {
    std::fprintf(stderr, "talvorin: cannot load %s: %s\n", path != nullptr ? path : "",
                 reason.c_str());
}

// The image a game's handle names: known and not released.
Image* findUsable(ImageHandle handle) {
    auto found = images.find(handle);
    return found == images.end() || found->second.released ? nullptr : &found->second;
}

// Decodes a waiting image; a failure is reported and the image forgotten, like a file
// that was never there (it cannot be on screen: it was never drawn).
bool decodeWaiting(ImageHandle handle, Image& image) {
    detail::DecodedPicture picture;
    std::string error;
    if (!detail::decodePng(image.file, &picture, &error)) {
        reportFailure(image.name.c_str(), error);
        images.erase(handle);
        return false;
    }
    image.opaque = picture.opaque;
    image.pixels = std::move(picture.pixels);
    image.file = detail::PictureFile();
    return true;
}

}  // namespace

ImageHandle loadImage(const char* path) {
    Image image;
    std::string error;
    if (!detail::readPictureFile(path, &image.file, &error)) {
        reportFailure(path, error);
        return kNoImage;
    }
    image.width = image.file.header.width;
    image.height = image.file.header.height;
    image.name = path;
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
        reportFailure(path, "bad tile layout");
        return -1;
    }
    // The tiles are cut at once, so the sheet is decoded at once.
    detail::PictureFile file;
    detail::DecodedPicture sheet;
    std::string error;
    if (!detail::readPictureFile(path, &file, &error) || !detail::decodePng(file, &sheet, &error)) {
        reportFailure(path, error);
        return -1;
    }
    if (static_cast<int64_t>(across) * tileWidth > sheet.width ||
        static_cast<int64_t>(down) * tileHeight > sheet.height) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "%dx%d is smaller than %dx%d tiles of %dx%d",
                      sheet.width, sheet.height, across, down, tileWidth, tileHeight);
        reportFailure(path, reason);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        Image tile;
        tile.width = tileWidth;
        tile.height = tileHeight;
        tile.name = path;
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

void releaseImage(ImageHandle handle) {
    Image* image = findUsable(handle);
    if (image == nullptr) {
        return;
    }
    if (detail::isImageShown(handle)) {
        image->released = true;  // its pixels go once no frame shows them
        releasedButShown.push_back(handle);
    } else {
        images.erase(handle);
    }
}

void measureImage(ImageHandle handle, int32_t* width, int32_t* height) {
    const Image* image = findUsable(handle);
    if (image == nullptr) {
        return;
    }
    if (width != nullptr) {
        *width = image->width;
    }
    if (height != nullptr) {
        *height = image->height;
    }
}

float vectorLength(Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

namespace detail {

bool findImage(ImageHandle handle, ImageView* view) {
    Image* image = findUsable(handle);
    if (image == nullptr || (!image->pixels && !decodeWaiting(handle, *image))) {
        return false;
    }
    *view = ImageView{image->width, image->height, image->opaque, image->pixels.get()};
    return true;
}

bool decodeOneWaitingImage() {
    // The oldest first: the order in which the game loaded them.
    ImageHandle oldest = 0;
    for (const auto& [handle, image] : images) {
        if (!image.pixels && !image.released && (oldest == 0 || handle < oldest)) {
            oldest = handle;
        }
    }
    if (oldest == 0) {
        return false;
    }
    decodeWaiting(oldest, images.at(oldest));
    return true;
}

int32_t waitingImageCount() {
    int32_t count = 0;
    for (const auto& [handle, image] : images) {
        count += image.pixels ? 0 : 1;
    }
    return count;
}

void forgetUnshownImages() {
    auto gone =
        std::remove_if(releasedButShown.begin(), releasedButShown.end(), [](ImageHandle handle) {
            if (isImageShown(handle)) {
                return false;
            }
            images.erase(handle);
            return true;
        });
    releasedButShown.erase(gone, releasedButShown.end());
}

void releaseAllImages() {
    images.clear();
    releasedButShown.clear();
}

}  // namespace detail
}  // namespace platform
