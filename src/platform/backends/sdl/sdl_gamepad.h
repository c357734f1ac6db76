// sdl_gamepad.h -- gamepads (SDL's game-controller layer) as a second way to hold the
// game's keys: the d-pad or left stick walks, A or d-pad up jumps, X, B or the right trigger
// fires, Start is Enter, Back is Esc -- and End on the title, for a press begun there.
#pragma once

#include <SDL.h>

namespace platform::gamepad {

// Opens the controller subsystem; pads plugged in now or later are picked up by events.
void start();
void stop();

// Device added or removed, a button or an axis moved; other events are ignored.
void handleEvent(const SDL_Event& event);

}  // namespace platform::gamepad
