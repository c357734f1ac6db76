// desktop_window.h -- the game's window as both desktop backends run it (sdl/, win32/):
// desktop_window.cpp defines platform.h's window, message check, present and key query
// once, with the window's life, its pause and its pace; each backend defines only the
// system's calls (windowSystem, backend.h) and tells the window's events back through the
// functions below.
#pragma once

namespace platform::detail {

// The window's events, as the backend hears them. windowFocused and windowRestored are true
// when a paused game may now run again (a system waiting for messages must then wake).
void windowClosed();
bool windowFocused();
void windowUnfocused();  // the keyboard's keys are released too
void windowMinimised();
bool windowRestored(bool focused);
bool isWindowMinimised();
bool isWindowRunning();

}  // namespace platform::detail
