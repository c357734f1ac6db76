// image_store.cpp -- loading, cutting, measuring and releasing images.
#include "platform/pictures/image_store.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/pictures/picture_file.h"
#include "platform/pictures/png_decode.h"
#include "platform/platform.h"

namespace platform {
namespace {

enum class Stage : uint8_t {
    Waiting,   // checked and measured; pixels not decoded yet
    Decoding,  // being decoded by the helper thread
    Ready,     // pixels decoded
};

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    bool opaque = false;
    bool released = false;  // let go by the game, kept while a frame still shows it
    Stage stage = Stage::Ready;
    std::string name;            // the file, for a message when decoding fails late
    detail::PictureFile file;    // the checked file, until its pixels are decoded
    detail::PixelBuffer pixels;  // empty until decoded
};

// Handles are never reused while the program runs, so a stale handle stays unknown
// instead of naming some later image, and a frame's list names its images unambiguously.
std::unordered_map<ImageHandle, Image> images;
ImageHandle nextHandle = 1;
std::vector<ImageHandle> releasedImages;

// Decoding in the background (the window's start-up): a helper thread decodes waiting
// pictures in the order they were loaded, while the game opens its window and shows its
// first frames. It runs only while there is something to decode, and `images` is shared
// with it only then: every access takes StoreLock, which locks only while it runs.
struct MemoryRange {
    const void* memory;
    size_t bytes;
};

struct Helper {
    bool wanted = false;
    MemoryRange warm[4] = {};
    int32_t warmCount = 0;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    std::mutex guard;
    std::condition_variable finished;  // a picture's decoding ended
};
Helper helper;

detail::DecodeElsewhere handElsewhere = nullptr;  // set: waiting pictures go there

class StoreLock {
public:
    StoreLock() {
        if (helper.running.load(std::memory_order_acquire)) {
            lock_ = std::unique_lock<std::mutex>(helper.guard);
        }
    }
    std::unique_lock<std::mutex>& lock() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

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

// The decoded pixels take the place of the file they came from.
void takePixels(Image& image, detail::DecodedPicture&& picture) {
    image.opaque = picture.opaque;
    image.pixels = std::move(picture.pixels);
    image.file = detail::PictureFile();
    image.stage = Stage::Ready;
}

// Stores a decoding's outcome. A failure is reported and the image forgotten, like a
// file that was never there: it cannot be on screen, it was never drawn.
bool keepDecoded(ImageHandle handle, detail::DecodedPicture&& picture, bool decoded,
                 const std::string& error) {
    Image& image = images.at(handle);
    if (!decoded) {
        reportFailure(image.name.c_str(), error);
    }
    if (!decoded || image.released) {
        images.erase(handle);
        return false;
    }
    takePixels(image, std::move(picture));
    return true;
}

bool decodeNow(ImageHandle handle, Image& image) {
    detail::DecodedPicture picture;
    std::string error;
    bool decoded = detail::decodePng(image.file, &picture, &error);
    return keepDecoded(handle, std::move(picture), decoded, error);
}

ImageHandle oldestWaiting() {
    ImageHandle oldest = 0;
    for (const auto& [handle, image] : images) {
        if (image.stage == Stage::Waiting && !image.released && (oldest == 0 || handle < oldest)) {
            oldest = handle;
        }
    }
    return oldest;
}

// Faults the pages of a range in without writing to them, so it may run while the main
// thread uses the memory. Where the kernel cannot, nothing happens.
void faultIn(const MemoryRange& range) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto start = reinterpret_cast<uintptr_t>(range.memory) & ~(page - 1);
    auto end = reinterpret_cast<uintptr_t>(range.memory) + range.bytes;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)range;
#endif
}

void decodeInTheBackground() {
    for (int32_t i = 0; i < helper.warmCount; ++i) {
        faultIn(helper.warm[i]);
    }
    helper.warmCount = 0;
    std::unique_lock<std::mutex> lock(helper.guard);
    ImageHandle handle;
    while (!helper.stop.load() && (handle = oldestWaiting()) != 0) {
        Image& image = images.at(handle);  // stays: a release while Decoding only marks it
        image.stage = Stage::Decoding;
        lock.unlock();
        detail::DecodedPicture picture;
        std::string error;
        bool decoded = detail::decodePng(image.file, &picture, &error);
        lock.lock();
        keepDecoded(handle, std::move(picture), decoded, error);
        helper.finished.notify_all();
    }
    helper.running.store(false, std::memory_order_release);
}

// After a load: a helper is started when wanted and none is running.
void decodeSoon() {
    if (!helper.wanted || helper.running.load(std::memory_order_acquire)) {
        return;
    }
    if (helper.thread.joinable()) {
        helper.thread.join();
    }
    helper.running.store(true, std::memory_order_release);
    helper.thread = std::thread(decodeInTheBackground);
}

}  // namespace

ImageHandle loadImage(const char* path) {
#if defined(__EMSCRIPTEN__)
    detail::beforePictureLoad();
#endif
    Image image;
    std::string error;
    if (!detail::readPictureFile(path, &image.file, &error)) {
        reportFailure(path, error);
        return kNoImage;
    }
    image.width = image.file.header.width;
    image.height = image.file.header.height;
    image.name = path;
    image.stage = Stage::Waiting;
    if (int64_t{image.width} * image.height <= detail::kDecodeAtLoadPixels) {
        // A sprite: decoded now, so that damaged data fails the load itself.
        detail::DecodedPicture picture;
        if (!detail::decodePng(image.file, &picture, &error)) {
            reportFailure(path, error);
            return kNoImage;
        }
        takePixels(image, std::move(picture));
    }
    ImageHandle handle;
    {
        StoreLock lock;
        handle = storeImage(std::move(image));
    }
    if (handElsewhere != nullptr) {
        const Image& stored = images.at(handle);
        if (stored.stage == Stage::Waiting) {
            handElsewhere(handle, stored.file.bytes.data(), stored.file.bytes.size());
        }
    }
    decodeSoon();
    return handle;
}

int32_t loadImageTiles(const char* path, int32_t count, int32_t across, int32_t down,
                       int32_t tileWidth, int32_t tileHeight, ImageHandle* handles) {
#if defined(__EMSCRIPTEN__)
    detail::beforePictureLoad();
#endif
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
        StoreLock lock;
        handles[i] = storeImage(std::move(tile));
    }
    return 0;
}

void releaseImage(ImageHandle handle) {
    StoreLock lock;
    Image* image = findUsable(handle);
    if (image == nullptr) {
        return;
    }
    image->released = true;
    if (image->stage != Stage::Decoding) {  // the helper drops one it is decoding when done
        releasedImages.push_back(handle);   // its pixels go once no frame shows them
    }
}

void measureImage(ImageHandle handle, int32_t* width, int32_t* height) {
    // Decoded first: a picture whose data is damaged has no size, as a missing one has none.
    detail::ImageView view;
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

float vectorLength(Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

namespace detail {

bool findImage(ImageHandle handle, ImageView* view) {
    StoreLock lock;
    Image* image = findUsable(handle);
    while (image != nullptr && image->stage == Stage::Decoding) {
        helper.finished.wait(lock.lock());  // the helper is on it: wait for its result
        image = findUsable(handle);
    }
    if (image == nullptr || (image->stage == Stage::Waiting && !decodeNow(handle, *image))) {
        return false;
    }
    *view = ImageView{image->width, image->height, image->opaque, image->pixels.get()};
    return true;
}

void warmInBackground(const void* memory, size_t bytes) {
    if (memory != nullptr && helper.warmCount < 4 && !helper.running.load()) {
        helper.warm[helper.warmCount++] = MemoryRange{memory, bytes};
    }
}

void decodeInBackground() {
    helper.wanted = true;
    if (helper.warmCount > 0) {
        decodeSoon();
    }
}

void decodeElsewhere(DecodeElsewhere hand) {
    handElsewhere = hand;
    if (hand == nullptr) {
        return;
    }
    StoreLock lock;
    std::vector<ImageHandle> waiting;
    for (const auto& [handle, image] : images) {
        if (image.stage == Stage::Waiting && !image.released) {
            waiting.push_back(handle);
        }
    }
    std::sort(waiting.begin(), waiting.end());  // handles grow in load order
    for (ImageHandle handle : waiting) {
        const Image& image = images.at(handle);
        hand(handle, image.file.bytes.data(), image.file.bytes.size());
    }
}

bool adoptDecodedPixels(ImageHandle handle, int32_t width, int32_t height, PixelBuffer pixels) {
    StoreLock lock;
    auto found = images.find(handle);
    if (found == images.end() || found->second.stage != Stage::Waiting || !pixels ||
        width != found->second.width || height != found->second.height) {
        return false;
    }
    DecodedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.opaque = allOpaque(pixels.get(), static_cast<size_t>(width) * height);
    picture.pixels = std::move(pixels);
    return keepDecoded(handle, std::move(picture), true, std::string());
}

void failDecodedElsewhere(ImageHandle handle, const char* reason) {
    StoreLock lock;
    auto found = images.find(handle);
    if (found != images.end() && found->second.stage == Stage::Waiting) {
        keepDecoded(handle, DecodedPicture(), false, reason != nullptr ? reason : "");
    }
}

void useStillFrame() {
    if (helper.running.load(std::memory_order_acquire) || handElsewhere != nullptr) {
        return;  // the helper, or whoever decodes elsewhere, is at it
    }
    ImageHandle oldest = oldestWaiting();
    if (oldest != 0) {
        decodeNow(oldest, images.at(oldest));
    }
}

int32_t waitingImageCount() {
    StoreLock lock;
    int32_t count = 0;
    for (const auto& [handle, image] : images) {
        count += image.stage == Stage::Ready ? 0 : 1;
    }
    return count;
}

void forgetUnshownImages(ImageShownCheck isShown) {
    StoreLock lock;
    auto gone =
        std::remove_if(releasedImages.begin(), releasedImages.end(), [isShown](ImageHandle handle) {
            if (isShown(handle)) {
                return false;
            }
            images.erase(handle);
            return true;
        });
    releasedImages.erase(gone, releasedImages.end());
}

void releaseAllImages() {
    helper.stop.store(true);
    if (helper.thread.joinable()) {
        helper.thread.join();
    }
    helper.stop.store(false);
    helper.wanted = false;
    handElsewhere = nullptr;
    images.clear();
    releasedImages.clear();
}

}  // namespace detail
}  // namespace platform
