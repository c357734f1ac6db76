// window_policy.h -- what every desktop window decides alike (sdl/, win32/): its size on the
// screen, where the picture sits in it, when the game pauses, and how its frames start. Each
// backend keeps only the system calls around these.
#pragma once

#include <cstdint>

#include "platform/drawing/compositor.h"
#include "platform/pacing/frame_pacer.h"
#include "platform/pictures/picture_decoding.h"

namespace platform::detail {

// The smallest client area a window may be given: 320 x 180.
constexpr int32_t kMinimumClientWidth = 320;
constexpr int32_t kMinimumClientHeight = kMinimumClientWidth * 9 / 16;

struct ClientSize {
    int32_t width;
    int32_t height;
};

// The client area a new window asks for, given the room the screen leaves inside the
// window's frame: 1920 x 1080 where that fits, else the largest 16:9 size that does (but
// never below the minimum).
ClientSize fittedClientSize(int32_t roomWidth, int32_t roomHeight);

// Where the back buffer lands in a client area of this size: as large as fits with its
// shape kept, centred; the rest is black bars.
Rect letterbox(int32_t clientWidth, int32_t clientHeight);

// When the game pauses: while the window is minimised, or while it lacks the focus it once
// had. A window that never had the focus (no window manager gives it) keeps running.
struct PauseRule {
    bool hadFocus = false;
    bool focused = false;
    bool minimised = false;
};
void gainFocus(PauseRule& rule);
void loseFocus(PauseRule& rule);
void minimise(PauseRule& rule);
// Back from minimised; `focused` is whether it came back with the focus.
void restore(PauseRule& rule, bool focused);
bool isPaused(const PauseRule& rule);

// A window has opened, its first frame is next: no key held, pacing starts now, and the
// pictures the game loads next are decoded on a helper thread, which first runs
// `helperFirst` when given (faulting in the window's memory).
void startWindowFrames(PauseRule& rule, FramePacer& pacer, HelperWork helperFirst);

}  // namespace platform::detail
