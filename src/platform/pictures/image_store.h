// image_store.h -- the loaded images behind their handles, shared by every backend.
//
// loadImage reads and checks a file at once, so a missing or broken file is known at once.
// Sprites (up to kDecodeAtLoadPixels) are decoded at once too, so that a sprite whose data
// is damaged fails its load exactly as a missing file does. Larger pictures (the full-screen
// ones, which the game never measures) are decoded only when first drawn or measured, when
// a frame leaves time to spare (useStillFrame), or on a helper thread while the window
// opens (decodeInBackground): decoding them does not hold up the first frames. Should one
// of those turn out damaged, it counts as missing from then on: no size, nothing drawn.
//
// A released image keeps its pixels until whoever draws them (the compositor) says no frame
// shows them any more (forgetUnshownImages); the store itself knows nothing of frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pictures/png_decode.h"
#include "platform/platform.h"

namespace platform::detail {

// Pictures of at most this many pixels are decoded when they are loaded (256 x 256: every
// sprite; a full screen has 2,073,600).
constexpr int64_t kDecodeAtLoadPixels = 256 * 256;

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

#if defined(__EMSCRIPTEN__)
// Defined by the web backend and called before each picture is loaded: in a browser page the
// whole start-up would otherwise run as one task on the page's only thread, which then
// neither paints nor answers. Before the first frame, the backend lets the page have its
// turn when loading has gone on for a while.
void beforePictureLoad();
#endif

// Frees the pixels of released images for which isShown answers false.
using ImageShownCheck = bool (*)(ImageHandle image);
void forgetUnshownImages(ImageShownCheck isShown);

// Every image goes, shown or not (shut-down).
void releaseAllImages();

}  // namespace platform::detail
