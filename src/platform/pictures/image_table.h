// image_table.h -- the images behind their handles, as the store (image_store.cpp) and the
// decoding routes (picture_decoding.cpp) share them; nothing outside pictures/ uses this.
//
// While a helper thread decodes (picture_decoding.h), the table is shared with it: every
// access then takes TableLock, which locks only while the helper runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/pictures/picture_file.h"
#include "platform/pictures/png_decode.h"
#include "platform/platform.h"

namespace platform::detail {

enum class Stage : uint8_t {
    Arriving,  // its file is still on its way (image_store.h's FileArrival::Later)
    Waiting,   // checked and measured; pixels not decoded yet
    Decoding,  // being decoded by the helper thread
    Ready,     // pixels decoded
};

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    bool opaque = false;
    bool released = false;  // let go by the game, kept while a frame still shows it
    bool asked = false;     // drawn or measured while Arriving, since the backend last asked
    Stage stage = Stage::Ready;
    std::string name;    // the file, for a message when decoding fails late
    PictureFile file;    // the checked file, until its pixels are decoded
    PixelBuffer pixels;  // empty until decoded
};

// Handles are never reused while the program runs, so a stale handle stays unknown
// instead of naming some later image, and a frame's list names its images unambiguously.
struct ImageTable {
    std::unordered_map<ImageHandle, Image> images;
    ImageHandle nextHandle = 1;
    std::atomic<bool> shared{false};  // a helper thread uses the table
    std::mutex guard;
    std::condition_variable decoded;  // a helper's decoding ended
};
extern ImageTable imageTable;

class TableLock {
public:
    TableLock() {
        if (imageTable.shared.load(std::memory_order_acquire)) {
            lock_ = std::unique_lock<std::mutex>(imageTable.guard);
        }
    }
    std::unique_lock<std::mutex>& lock() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

// The caller holds TableLock.
ImageHandle storeImage(Image&& image);
// The image a game's handle names: known and not released.
Image* findUsable(ImageHandle handle);
// The oldest picture that waits for its pixels and is still wanted, or 0.
ImageHandle oldestWaiting();

// "talvorin: cannot load <path>: <reason>" on stderr.
void reportFailure(const char* path, const std::string& reason);

// The decoded pixels take the place of the file they came from.
void takePixels(Image& image, DecodedPicture&& picture);
// Stores a decoding's outcome. A failure is reported and the image forgotten, like a file
// that was never there: it cannot be on screen, it was never drawn. False when the image
// is gone (failed, or released meanwhile).
bool keepDecoded(ImageHandle handle, DecodedPicture&& picture, bool decoded,
                 const std::string& error);
// Decodes a waiting image on this thread and keeps the outcome.
bool decodeNow(ImageHandle handle, Image& image);

}  // namespace platform::detail
