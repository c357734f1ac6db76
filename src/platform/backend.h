// backend.h -- a backend's contract: every function a backend defines, each with its
// contract, and the shared pieces it builds on. A backend (backends/) includes this header
// and its own system's; the game never does. Shared code includes it only where it calls a
// backend's step: the present (frame_order.cpp) and a picture's load (image_store.cpp).
//
// A program links exactly one backend: the backend's objects first, then the shared library
// (talvorin_platform), so every function below that the shared code calls is there, whatever
// the linker. backend_check.cpp, linked with each backend and the shared library alone, names
// every function below: a backend that leaves one out fails its build at once.
//
// How a backend uses the shared pieces, in the order it calls them:
// startUp   resets the keys (resetKeys) and the pacing (restartPacing); a desktop window
//           does both, and starts decoding on a helper thread, with startWindowFrames.
// input     between frames (checkMessages, or whenever the system hands it over): key events
//           become keyboardEvent (or pressKey / releaseKey, KeySource::Keyboard); every pad's
//           state goes through addPadHolds, then once for all pads updatePadKeys
//           (KeySource::Gamepad); focus lost releases every key of its source.
// checkMessages
//           handles the system's events. A desktop window pauses by the PauseRule, sleeping
//           on its event queue while isPaused, then restarts its pacing.
// present   presentFrame (frame_order.h), the one order of every present: composeFrame,
//           takeDamage, showDamage (the backend shows the rectangles, scaled with the scaler
//           when the picture has another size, placed by letterbox in a desktop window, and
//           hands them to the display at once), useStillFrame after a still frame,
//           endKeyFrame, then waitForNextFrame (the backend paces: secondsUntilNextFrame
//           where it sleeps, frameDueAt where the system wakes it; input arriving meanwhile
//           counts for the next frame).
// isKeyHeld answerKeyQuery while running, which also notes End for the pads' Back rule.
// shutDown  shutDownDrawing, which frees every image, then closes the system's side.
#pragma once

#include <cstdint>
#include <string>

#include "platform/drawing/compositor.h"
#include "platform/drawing/scaler.h"
#include "platform/frame/frame_order.h"
#include "platform/keys/key_state.h"
#include "platform/keys/key_table.h"
#include "platform/keys/pad_keys.h"
#include "platform/pacing/frame_pacer.h"
#include "platform/pictures/image_store.h"
#include "platform/pictures/picture_decoding.h"
#include "platform/platform.h"
#include "platform/window/window_policy.h"

// What every backend defines. The images, drawing and vectorLength of platform.h are shared
// code that no backend implements.
namespace platform {

// platform.h's share, declared there for the game (which relies on what it says there).
void useWindowedMode(int32_t windowed);  // before startUp: a window (1) or full screen (0)
void setWindowTitle(const char* title);  // before startUp: the window's name
bool startUp();   // opens the window and input; false, after one line on stderr, when it cannot
void shutDown();  // shutDownDrawing, then closes the system's side; a second call does nothing
// The back buffer is always kScreenWidth x kScreenHeight: nothing a backend must change.
void setScreenMode(int32_t width, int32_t height, int32_t colourBits, int32_t refreshHz);
int32_t checkMessages();              // the system's events; non-zero once closed or shut down
void present();                       // presentFrame (frame_order.h) while running
int32_t isKeyHeld(int32_t scanCode);  // answerKeyQuery while running, else 0

namespace detail {

// Puts these rectangles of the back buffer on the screen and hands them to the display now.
void showDamage(const Damage& damage);
// Returns once the next frame is due; input arriving meanwhile counts for the next frame.
void waitForNextFrame();
// Before each picture file is read: Here, Later (only where mayComeLater) or Missing (why in
// `error`); a direct call, never through a pointer, since the browser's wait unwinds the stack.
FileArrival beforePictureLoad(const char* path, bool mayComeLater, std::string* error);

// A desktop window (backends/sdl/, backends/win32/) defines showDamage of the above itself;
// backends/desktop_window.cpp, compiled into it, defines the rest and calls its system's side:
namespace windowSystem {

// Opens the window (fittedClientSize; full screen unless `windowed`), sets what the picture
// helper runs first (or null); false, after one line on stderr, when it cannot.
bool openWindow(const char* title, bool windowed, HelperWork* helperFirst);
void startWindow();  // the frames have started (keys, pacing, pause rule): shows it, starts pads
void closeWindow();  // after the drawing has shut down: closes the window and the pads
// Handles one event, waiting for it when `wait` (paused); false when there is none (waiting:
// when none can come any more).
bool handleNextMessage(bool wait);
void messagesChecked();  // the frame starts: pads are read here where no events bring them
double secondsNow();     // a steady clock, in seconds
void sleepSeconds(double seconds);
bool displayPacedFrame();  // the display has already waited for this frame (a vertical blank)

}  // namespace windowSystem

}  // namespace detail

}  // namespace platform
