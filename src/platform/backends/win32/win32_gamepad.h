// win32_gamepad.h -- XInput pads as a second way to hold the game's keys, with the same
// mapping as every backend (keys/pad_keys.h). XInput is loaded at run time; without it the
// game runs on the keyboard alone.
#pragma once

namespace platform::gamepad {

// Loads xinput1_4.dll, else xinput9_1_0.dll; nothing held.
void start();
void stop();

// Reads the pads once a frame; a pad plugged in or out is noticed here.
void poll();
// Every pad key is up (the window lost focus).
void releaseAll();

}  // namespace platform::gamepad
