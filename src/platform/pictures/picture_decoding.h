// picture_decoding.h -- when and where a large picture's pixels are decoded.
//
// Sprites (up to kDecodeAtLoadPixels) are decoded as they are loaded, so that a sprite whose
// data is damaged fails its load exactly as a missing file does. Larger pictures (the
// full-screen ones, which the game never measures) wait: they are decoded when first drawn
// or measured, when a frame leaves time to spare (useStillFrame), or on a helper thread while
// a window opens (decodeInBackground). Decoding them does not hold up the first frames.
// Should one turn out damaged, it counts as missing from then on: no size, nothing drawn.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::detail {

// Pictures of at most this many pixels are decoded when they are loaded (256 x 256: every
// sprite; a full screen has 2,073,600).
constexpr int64_t kDecodeAtLoadPixels = 256 * 256;

// From now on, waiting pictures are decoded in the order they were loaded on a helper
// thread (a window's start-up); drawing one not decoded yet waits for it. `first`, when
// given, runs on that thread before anything is decoded, and the thread starts at once
// for it (a window faults its memory in there). Ends with releaseAllImages.
using HelperWork = void (*)();
void decodeInBackground(HelperWork first);

// A frame whose present found nothing changed (a still screen) leaves time to decode one
// image whose pixels nobody has needed yet; every backend calls this after such a present.
void useStillFrame();
int32_t waitingImageCount();

// The store's side (image_store.cpp): a picture was loaded (one waiting for its pixels goes
// to the helper, if one is wanted); and at shut-down, the helper stops.
void scheduleDecoding(ImageHandle image);
void stopDecoding();

}  // namespace platform::detail
