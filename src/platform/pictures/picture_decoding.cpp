// picture_decoding.cpp -- the helper thread, decoding elsewhere, and still frames.
#include "platform/pictures/picture_decoding.h"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pictures/image_table.h"

namespace platform::detail {
namespace {

// The helper runs only while there is something to decode; the table is shared with it
// only then.
struct Helper {
    bool wanted = false;
    HelperWork first = nullptr;  // runs once on the next helper, before any decoding
    std::thread thread;
    std::atomic<bool> stop{false};
};
Helper helper;

DecodeElsewhere handElsewhere = nullptr;  // set: waiting pictures go there

void decodeInTheBackground() {
    if (helper.first != nullptr) {
        helper.first();
        helper.first = nullptr;
    }
    std::unique_lock<std::mutex> lock(imageTable.guard);
    ImageHandle handle;
    while (!helper.stop.load() && (handle = oldestWaiting()) != 0) {
        Image& image =
            imageTable.images.at(handle);  // stays: a release while Decoding only marks it
        image.stage = Stage::Decoding;
        lock.unlock();
        DecodedPicture picture;
        std::string error;
        bool decoded = decodePng(image.file, &picture, &error);
        lock.lock();
        keepDecoded(handle, std::move(picture), decoded, error);
        imageTable.decoded.notify_all();
    }
    imageTable.shared.store(false, std::memory_order_release);
}

// A helper is started when wanted and none is running.
void decodeSoon() {
    if (!helper.wanted || imageTable.shared.load(std::memory_order_acquire)) {
        return;
    }
    if (helper.thread.joinable()) {
        helper.thread.join();
    }
    imageTable.shared.store(true, std::memory_order_release);
    helper.thread = std::thread(decodeInTheBackground);
}

}  // namespace

void decodeInBackground(HelperWork first) {
    helper.wanted = true;
    if (first != nullptr && !imageTable.shared.load()) {
        helper.first = first;
        decodeSoon();
    }
}

void decodeElsewhere(DecodeElsewhere hand) {
    handElsewhere = hand;
    if (hand == nullptr) {
        return;
    }
    TableLock lock;
    std::vector<ImageHandle> waiting;
    for (const auto& [handle, image] : imageTable.images) {
        if (image.stage == Stage::Waiting && !image.released) {
            waiting.push_back(handle);
        }
    }
    std::sort(waiting.begin(), waiting.end());  // handles grow in load order
    for (ImageHandle handle : waiting) {
        const Image& image = imageTable.images.at(handle);
        hand(handle, image.file.bytes.data(), image.file.bytes.size());
    }
}

bool adoptDecodedPixels(ImageHandle handle, int32_t width, int32_t height, PixelBuffer pixels) {
    TableLock lock;
    auto found = imageTable.images.find(handle);
    if (found == imageTable.images.end() || found->second.stage != Stage::Waiting || !pixels ||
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
    TableLock lock;
    auto found = imageTable.images.find(handle);
    if (found != imageTable.images.end() && found->second.stage == Stage::Waiting) {
        keepDecoded(handle, DecodedPicture(), false, reason != nullptr ? reason : "");
    }
}

void useStillFrame() {
    if (imageTable.shared.load(std::memory_order_acquire) || handElsewhere != nullptr) {
        return;  // the helper, or whoever decodes elsewhere, is at it
    }
    ImageHandle oldest = oldestWaiting();
    if (oldest != 0) {
        decodeNow(oldest, imageTable.images.at(oldest));
    }
}

int32_t waitingImageCount() {
    TableLock lock;
    int32_t count = 0;
    for (const auto& [handle, image] : imageTable.images) {
        count += image.stage == Stage::Ready ? 0 : 1;
    }
    return count;
}

void scheduleDecoding(ImageHandle handle) {
    if (handElsewhere != nullptr) {
        const Image& image = imageTable.images.at(handle);
        if (image.stage == Stage::Waiting) {
            handElsewhere(handle, image.file.bytes.data(), image.file.bytes.size());
        }
    }
    decodeSoon();
}

void stopDecoding() {
    helper.stop.store(true);
    if (helper.thread.joinable()) {
        helper.thread.join();
    }
    helper.stop.store(false);
    helper.wanted = false;
    helper.first = nullptr;
    handElsewhere = nullptr;
}

}  // namespace platform::detail
