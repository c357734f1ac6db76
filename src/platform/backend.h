// backend.h -- what a backend of platform.h is, on one page: the functions it defines and
// the shared pieces it calls, in the order it calls them. A backend includes this header
// (and its own system's); the game never does.
//
// A backend defines, of platform.h: useWindowedMode, setWindowTitle, startUp, shutDown,
// setScreenMode, checkMessages, present and isKeyHeld; of frame_order.h, its system's two
// steps of a present, showDamage and waitForNextFrame; and, of image_store.h,
// beforePictureLoad (a browser fetches the file there; where the files are on disk,
// pictures_on_disk.cpp does nothing). The two desktop windows (sdl/, win32/) define all of
// platform.h's share once, in window/desktop_window.cpp, and each only its system's calls
// (desktop_window.h). Everything else in platform.h (the images, drawing, vectorLength) is
// shared code that no backend implements.
//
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
