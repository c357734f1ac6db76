// image_store.cpp -- loading, cutting, measuring and releasing images.
#include "platform/pictures/image_store.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/pictures/image_table.h"
#include "platform/pictures/picture_decoding.h"
#include "platform/pictures/picture_file.h"
#include "platform/pictures/png_decode.h"

namespace platform {
namespace {

// Handles let go by the game whose table entries still stand, kept until forgetUnshownImages may
// erase them. It is guarded by TableLock like the table itself.
std::vector<ImageHandle> releasedImages;

// Reads and checks the file at `path` into `image`: measured, waiting for its pixels, or
// decoded at once when it is a sprite, so that damaged data fails the load itself.
bool readPicture(const char* path, detail::Image* image, std::string* error) {
    if (!detail::readPictureFile(path, &image->file, error)) {
        return false;
    }
    image->width = image->file.header.width;
    image->height = image->file.header.height;
    // An Image starts out as Ready, which findImage would take to mean that its pixels are there.
    image->stage = detail::Stage::Waiting;
    // A 256 x 256 picture has 65,536 pixels and is decoded here; one of 1920 x 1080 has 2,073,600
    // and stays Waiting.
    if (int64_t{image->width} * image->height <= detail::kDecodeAtLoadPixels) {
        detail::DecodedPicture picture;
        if (!detail::decodePng(image->file, &picture, error)) {
            return false;
        }
        detail::takePixels(*image, std::move(picture));
    }
    return true;
}

}  // namespace

ImageHandle loadImage(const char* path) {
    detail::Image image;
    image.name = path;
    std::string error;
    // True allows the answer Later: the handle is then given out before the file has been read,
    // and landArrivedPictures fills in the image behind it.
    detail::FileArrival arrival = detail::beforePictureLoad(path, true, &error);
    if (arrival == detail::FileArrival::Later) {
        image.stage = detail::Stage::Arriving;
    } else if (arrival == detail::FileArrival::Missing || !readPicture(path, &image, &error)) {
        detail::reportFailure(path, error);
        return kNoImage;
    }
    ImageHandle handle;
    {
        detail::TableLock lock;
        handle = detail::storeImage(std::move(image));
    }
    // The image must be in the table first. A running helper clears `shared` under the guard once
    // it finds nothing waiting, so it either still sees this image or has ended, and then a new
    // one can be started here.
    detail::scheduleDecoding(handle);
    return handle;
}

// Cuts the first `count` cells of a sheet, row by row, into images of their own. Returns 0, or -1
// on failure, with every handle then set to kNoImage unless `handles` or `count` itself was
// refused.
int32_t loadImageTiles(const char* path, int32_t count, int32_t across, int32_t down,
                       int32_t tileWidth, int32_t tileHeight, ImageHandle* handles) {
    if (handles == nullptr || count <= 0) {
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        handles[i] = kNoImage;
    }
    // The grid may have spare cells but not too few: 3 across and 2 down serve a count of 5, while
    // 7 is refused. The product is taken in 64 bits so that large arguments cannot overflow it.
    if (across <= 0 || down <= 0 || tileWidth <= 0 || tileHeight <= 0 ||
        static_cast<int64_t>(across) * down < count) {
        detail::reportFailure(path, "bad tile layout");
        return -1;
    }
    // The tiles are cut at once, so the sheet is decoded at once.
    detail::PictureFile file;
    detail::DecodedPicture sheet;
    std::string error;
    // Later is not allowed here, so any answer but Here is a failure. Each step needs the one
    // before it, and the first to fail stops the chain.
    if (detail::beforePictureLoad(path, false, &error) != detail::FileArrival::Here ||
        !detail::readPictureFile(path, &file, &error) || !detail::decodePng(file, &sheet, &error)) {
        detail::reportFailure(path, error);
        return -1;
    }
    // A sheet larger than the grid is accepted and its margin ignored; this check keeps the row
    // copies below inside the sheet.
    if (static_cast<int64_t>(across) * tileWidth > sheet.width ||
        static_cast<int64_t>(down) * tileHeight > sheet.height) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "%dx%d is smaller than %dx%d tiles of %dx%d",
                      sheet.width, sheet.height, across, down, tileWidth, tileHeight);
        detail::reportFailure(path, reason);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The stage stays Ready and the file empty, so a tile never goes through the decoding
        // routes.
        detail::Image tile;
        tile.width = tileWidth;
        tile.height = tileHeight;
        tile.name = path;
        tile.pixels = detail::allocatePixels(tileWidth, tileHeight);
        // With 4 across and tiles of 32 x 16, tile 6 is in column 2 of row 1: left is 64 and top
        // is 16.
        int32_t left = (i % across) * tileWidth;
        int32_t top = (i / across) * tileHeight;
        for (int32_t row = 0; row < tileHeight; ++row) {
            const uint32_t* src =
                sheet.pixels.get() + static_cast<size_t>(top + row) * sheet.width + left;
            std::copy(src, src + tileWidth,
                      tile.pixels.get() + static_cast<size_t>(row) * tileWidth);
        }
        // Asked for each tile, since a sheet with transparent parts can still hold solid tiles.
        tile.opaque =
            detail::allOpaque(tile.pixels.get(), static_cast<size_t>(tileWidth) * tileHeight);
        // Taken only once the tile is cut, so that a running helper is not held up by the copying.
        detail::TableLock lock;
        handles[i] = detail::storeImage(std::move(tile));
    }
    return 0;
}

void releaseImage(ImageHandle handle) {
    detail::TableLock lock;
    detail::Image* image = detail::findUsable(handle);
    if (image == nullptr) {
        return;
    }
    // The entry itself has to stay for now: the helper reads the image's file without holding the
    // lock, and a frame may still show the pixels.
    image->released = true;
    if (image->stage != detail::Stage::Decoding) {  // the helper drops one it is decoding when done
        releasedImages.push_back(handle);           // its pixels go once no frame shows them
    }
}

void measureImage(ImageHandle handle, int32_t* width, int32_t* height) {
    // Decoded first: a picture whose data is damaged has no size, as a missing one has none.
    detail::ImageView view;
    // On failure the caller's variables keep their values. Measuring a picture still on its way
    // also marks it as asked for.
    if (!detail::findImage(handle, &view)) {
        return;
    }
    if (width != nullptr) {
        *width = view.width;
    }
    if (height != nullptr) {
        *height = view.height;
    }
}

namespace detail {

// The view points into the table's own pixels, so it is good only until the image is erased.
bool findImage(ImageHandle handle, ImageView* view) {
    TableLock lock;
    Image* image = findUsable(handle);
    // The wait lets go of the guard and ends after any picture the helper finishes, so the handle
    // is looked up afresh each time: the image may be gone, or still Decoding. That stage is seen
    // only while the helper runs, when TableLock really holds the mutex the wait needs.
    while (image != nullptr && image->stage == Stage::Decoding) {
        imageTable.decoded.wait(lock.lock());  // the helper is on it: wait for its result
        image = findUsable(handle);
    }
    if (image != nullptr && image->stage == Stage::Arriving) {
        image->asked = true;  // drawn as nothing until it lands
        return false;
    }
    // When decodeNow fails the image has been forgotten, so `image` must not be touched after
    // that.
    if (image == nullptr || (image->stage == Stage::Waiting && !decodeNow(handle, *image))) {
        return false;
    }
    *view = ImageView{image->width, image->height, image->opaque, image->pixels.get()};
    return true;
}

// Collects the handles first and reads the files without the lock, so that the helper can go on
// meanwhile and no entry is erased during the walk over the table.
void landArrivedPictures() {
    std::vector<ImageHandle> arriving;
    {
        TableLock lock;
        for (const auto& [handle, image] : imageTable.images) {
            if (image.stage == Stage::Arriving && !image.released) {
                arriving.push_back(handle);
            }
        }
    }
    std::sort(arriving.begin(), arriving.end());  // in the order they were loaded
    for (ImageHandle handle : arriving) {
        Image landed;
        std::string error;
        {
            TableLock lock;
            landed.name = imageTable.images.at(handle).name;
        }
        FileArrival arrival = beforePictureLoad(landed.name.c_str(), true, &error);
        // The entry is left as Arriving and is tried again on the next call.
        if (arrival == FileArrival::Later) {
            continue;
        }
        bool read =
            arrival == FileArrival::Here && readPicture(landed.name.c_str(), &landed, &error);
        if (!read) {
            reportFailure(landed.name.c_str(), error);
        }
        {
            TableLock lock;
            if (read) {
                // The whole entry is replaced under the same handle, so the game's handle now
                // names the landed picture, and its `asked` mark is cleared.
                imageTable.images.at(handle) = std::move(landed);
            } else {
                imageTable.images.erase(handle);  // missing, as a file that was never there
            }
        }
        if (read) {
            scheduleDecoding(handle);
        }
    }
}

std::vector<std::string> takeAsksForArriving() {
    std::vector<ImageHandle> asked;
    TableLock lock;
    for (auto& [handle, image] : imageTable.images) {
        if (image.asked) {
            image.asked = false;
            if (image.stage == Stage::Arriving) {
                asked.push_back(handle);
            }
        }
    }
    std::sort(asked.begin(), asked.end());  // in the order they were loaded
    std::vector<std::string> names;
    for (ImageHandle handle : asked) {
        const std::string& name = imageTable.images.at(handle).name;
        // Several handles can name one file: if 3 and 9 are "a" and 5 is "b", the result is "a",
        // "b".
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

// Images still shown stay in the list for a later call. isShown runs under TableLock, so it must
// not call anything that takes that lock again, such as findImage.
void forgetUnshownImages(ImageShownCheck isShown) {
    TableLock lock;
    auto gone =
        std::remove_if(releasedImages.begin(), releasedImages.end(), [isShown](ImageHandle handle) {
            if (isShown(handle)) {
                return false;
            }
            imageTable.images.erase(handle);
            return true;
        });
    releasedImages.erase(gone, releasedImages.end());
}

void releaseAllImages() {
    // Must come first: it joins the helper, which may hold a reference into the table. After that
    // the table can be cleared without a lock.
    stopDecoding();
    imageTable.images.clear();
    releasedImages.clear();
}

}  // namespace detail
}  // namespace platform
