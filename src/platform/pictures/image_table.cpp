// image_table.cpp -- the table of images, and keeping what decoding gave.
#include "platform/pictures/image_table.h"

#include <cstdio>
#include <utility>

namespace platform::detail {

// Images enter this shared table through storeImage and are looked up by handle. A decoding's
// result goes through keepDecoded, which either moves the pixels into the entry and makes it
// Ready, or erases the entry.
ImageTable imageTable;

ImageHandle storeImage(Image&& image) {
    ImageTable& table = imageTable;
    // Handles still in the table are skipped, which matters once the counter has gone back to 1.
    while (table.images.count(table.nextHandle) != 0 || table.nextHandle <= 0) {
        table.nextHandle = table.nextHandle <= 0 ? 1 : table.nextHandle + 1;
    }
    ImageHandle handle = table.nextHandle;
    table.nextHandle = table.nextHandle == INT32_MAX ? 1 : table.nextHandle + 1;
    table.images.emplace(handle, std::move(image));
    return handle;
}

Image* findUsable(ImageHandle handle) {
    auto found = imageTable.images.find(handle);
    return found == imageTable.images.end() || found->second.released ? nullptr : &found->second;
}

ImageHandle oldestWaiting() {
    // 0 can mean none because handles start at 1. The map is unordered, so all entries are
    // scanned: waiting handles 5, 3 and 9 give 3.
    ImageHandle oldest = 0;
    for (const auto& [handle, image] : imageTable.images) {
        if (image.stage == Stage::Waiting && !image.released && (oldest == 0 || handle < oldest)) {
            oldest = handle;
        }
    }
    return oldest;
}

void reportFailure(const char* path, const std::string& reason) {
    std::fprintf(stderr, "talvorin: cannot load %s: %s\n", path != nullptr ? path : "",
                 reason.c_str());
}

void takePixels(Image& image, DecodedPicture&& picture) {
    image.opaque = picture.opaque;
    image.pixels = std::move(picture.pixels);
    image.file = PictureFile();
    image.stage = Stage::Ready;
}

bool keepDecoded(ImageHandle handle, DecodedPicture&& picture, bool decoded,
                 const std::string& error) {
    Image& image = imageTable.images.at(handle);
    if (!decoded) {
        reportFailure(image.name.c_str(), error);
    }
    // releaseImage does not queue an image that is Decoding, so one released meanwhile has to be
    // erased here.
    if (!decoded || image.released) {
        imageTable.images.erase(handle);
        return false;
    }
    takePixels(image, std::move(picture));
    return true;
}

bool decodeNow(ImageHandle handle, Image& image) {
    DecodedPicture picture;
    std::string error;
    bool decoded = decodePng(image.file, &picture, &error);
    // After a false result the entry is erased, and the caller's `image` reference must not be
    // used again.
    return keepDecoded(handle, std::move(picture), decoded, error);
}

}  // namespace platform::detail
