// compositor.h -- what each frame draws, kept as a display list, and the back buffer
// composed from it: only the rectangles that changed since the last frame are composed
// again, and every backend is told exactly those rectangles.
//
// clearDrawTarget and drawImage (platform.h) only record. At present the backend calls
// composeFrame, which compares this frame's list with the one last composed and replays the
// list, clipped to each changed rectangle, with the same pixel code a full composition uses,
// so every pixel is exactly what composing everything would give.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::detail {

struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

constexpr int32_t kMaxDamageRects = 32;

// The parts of the back buffer that changed since the backend last took them.
struct Damage {
    bool everything;  // the whole screen: the first frame, a new screen, or much of it dirty
    int32_t count;    // otherwise these rectangles, none overlapping another
    Rect rects[kMaxDamageRects];
};

// The one back buffer, kScreenWidth x kScreenHeight, 0xAARRGGBB, always opaque. It holds
// the frame as of the last composeFrame.
const uint32_t* backBuffer();

// Brings the back buffer up to date with what was drawn, composing only what changed.
void composeFrame();

// What changed since the last call; the next call starts empty again.
Damage takeDamage();

// Nothing to show: the frame equals the one before (a still screen).
inline bool isStill(const Damage& damage) {
    return !damage.everything && damage.count == 0;
}

// Shut-down: the back buffer is brought up to date and keeps the last picture; both lists
// are forgotten, every image is freed (image_store.h), and the next frame is composed in full.
void shutDownDrawing();

// Whether the last composed frame or the frame being drawn uses this image, whose pixels
// must then outlive a release (the image store asks this through forgetUnshownImages).
bool isImageShown(ImageHandle image);

// The current list composed in full into `target` (kScreenWidth x kScreenHeight), with the
// same code; for checking that the changed rectangles give the same picture.
void composeEverythingInto(uint32_t* target);

// How many entries the list of the frame being drawn holds (bounded even when a frame never
// clears).
int32_t displayListLength();

}  // namespace platform::detail
