// win32_show.h -- putting the frame into the window's client area. The game's window
// (win32_window.cpp) calls these; the benchmark's anchor links another way of showing in
// their place (tests/bench/win32_stretch_show.cpp).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/drawing/compositor.h"

namespace platform::win32 {

// A window opened: frames go to `dc`, its client area. The whole frame is shown for a
// while, as after any change.
void startShowing(HWND window, HDC dc);

// The window changed (size, style, restored): the window manager may settle a new size or
// frame a little later, and a window system may then drop what was drawn, so the whole
// frame is shown for the next few frames.
void showWholeFrameAWhile();

// WM_PAINT: the whole client area, black bars around the whole picture.
void showEverything();

// A present: what changed, or everything while the window settles.
void showFrame(const detail::Damage& damage);

}  // namespace platform::win32
