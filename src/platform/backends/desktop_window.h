// desktop_window.h -- the game's window as both desktop backends run it (sdl/, win32/):
// desktop_window.cpp defines platform.h's window, message check, present and key query
// once, with the window's life, its pause and its pace; each backend defines only the
// system's calls below (namespace windowSystem) and tells the window's events back through
// the functions after them.
#pragma once

#include <cstdint>

#include "platform/pictures/picture_decoding.h"
#include "platform/window/window_policy.h"

namespace platform::detail {

namespace windowSystem {

// Opens the window, sized by fittedClientSize and named `title`, full screen unless
// `windowed`; sets `helperFirst` to what the picture helper thread runs first (or null).
// False, after one line on stderr (and whatever the system shows) saying why, when it cannot.
bool openWindow(const char* title, bool windowed, HelperWork* helperFirst);
// The window's frames have been started (keys, pacing, pause rule): shows it, starts the pads.
void startWindow();
// After the drawing has shut down: closes the window and the pads.
void closeWindow();

// Takes the next event and handles it: waiting for one when `wait` (the game is paused),
// else only one already there. False when there is none (or, waiting, none can come any
// more).
bool handleNextMessage(bool wait);
// The message check is over: the frame starts (the pads are read here where the system does
// not hand them over as events).
void messagesChecked();

double secondsNow();
void sleepSeconds(double seconds);
// Whether the display has already waited for this frame (a vertical blank at the show).
bool displayPacedFrame();

}  // namespace windowSystem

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
