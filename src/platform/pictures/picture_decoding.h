// picture_decoding.h -- when and where a large picture's pixels are decoded.
//
// Sprites (up to kDecodeAtLoadPixels) are decoded as they are loaded, so that a sprite whose
// data is damaged fails its load exactly as a missing file does. Larger pictures (the
// full-screen ones, which the game never measures) wait: they are decoded when first drawn
// or measured, when a frame leaves time to spare (useStillFrame), on a helper thread while
// a window opens (decodeInBackground), or elsewhere (decodeElsewhere: a browser's worker).
// Decoding them does not hold up the first frames. Should one turn out damaged, it counts
// as missing from then on: no size, nothing drawn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pictures/png_decode.h"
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

// Decoding elsewhere (a browser's worker, with the same decoder): from now on every picture
// waiting to be decoded is handed to `hand` with its checked file's bytes, in load order,
// those waiting already first; its pixels come back through adoptDecodedPixels, or its
// failure through failDecodedElsewhere. Meanwhile it waits as before, except that still
// frames leave it alone; should a frame need it first, it is decoded here. A null `hand`
// goes back to decoding here.
using DecodeElsewhere = void (*)(ImageHandle image, const uint8_t* bytes, size_t size);
void decodeElsewhere(DecodeElsewhere hand);
// Pixels (0xAARRGGBB, rows packed) decoded elsewhere for a picture that still waits. False,
// and nothing kept, when it does not wait any more or the size is not the file's.
bool adoptDecodedPixels(ImageHandle image, int32_t width, int32_t height, PixelBuffer pixels);
// Its data turned out damaged: one line, and it counts as missing from then on.
void failDecodedElsewhere(ImageHandle image, const char* reason);

// A frame whose present found nothing changed (a still screen) leaves time to decode one
// image whose pixels nobody has needed yet; every backend calls this after such a present.
void useStillFrame();
int32_t waitingImageCount();

// The store's side (image_store.cpp): a picture was loaded (one waiting for its pixels goes
// to whoever decodes); and at shut-down, the helper stops and nothing is decoded elsewhere.
void scheduleDecoding(ImageHandle image);
void stopDecoding();

}  // namespace platform::detail
