// picture_decoding.cpp -- the helper thread and still frames.
#include "platform/pictures/picture_decoding.h"

#include <string>
#include <thread>
#include <utility>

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

void useStillFrame() {
    if (imageTable.shared.load(std::memory_order_acquire)) {
        return;  // the helper is at it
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

void scheduleDecoding(ImageHandle /*handle*/) {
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
}

}  // namespace platform::detail
