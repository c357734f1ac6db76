// image_store.h -- the loaded images behind their handles, shared by every backend.
//
// loadImage reads and checks a file at once, so a missing or broken file is known at once
// and its size can be measured, but decodes the pixels only when they are first drawn, when
// a frame leaves time to spare (useStillFrame), or on a helper thread while the
// window opens (decodeInBackground): decoding does not hold up the first frames. A released image
// that a frame still shows keeps its pixels until no frame does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compositor.h"
#include "platform.h"

namespace platform::detail {

// Pixels are 0xAARRGGBB, rows packed without padding.
struct ImageView {
    int32_t width;
    int32_t height;
    bool opaque;  // every alpha is 255: rows can be copied instead of blended
    const uint32_t* pixels;
};

// The pixels behind a handle the game may use, decoded first if they were not yet. False
// when the handle names no image, or its data turns out to be damaged (one line on stderr,
// and the image then counts as missing).
bool findImage(ImageHandle image, ImageView* view);

// From now on, pictures loaded are decoded in the order they were loaded on a helper
// thread (the window's start-up); drawing one not decoded yet waits for it. Ends with
// releaseAllImages. Memory handed to warmInBackground before is faulted in by the helper
// first (the back buffer, the window surface), so that the first frame need not wait for
// the kernel to supply its pages.
void warmInBackground(const void* memory, size_t bytes);
void decodeInBackground();

// A frame whose present found nothing changed (a still screen) leaves time to decode one
// image whose pixels nobody has needed yet; every backend calls this after its present.
void useStillFrame(const Damage& damage);
int32_t waitingImageCount();

// Frees the pixels of released images that no frame shows any more.
void forgetUnshownImages();

// Every image goes, shown or not; part of shutDownDrawing (compositor.h).
void releaseAllImages();

}  // namespace platform::detail
