// key_state.h -- which of the game's seven keys are held, from every input a backend has
// (the keyboard, gamepads), with quick taps latched: a key pressed and released between
// two frames still answers "held" for the next frame, so no tap is lost.
#pragma once

#include <cstdint>

#include "platform/keys/key_table.h"

namespace platform::detail {

enum class KeySource : uint8_t { Keyboard, Gamepad };

// A key went down or up on one input; `index` is a position in kKeyScanCodes.
void pressKey(int32_t index, KeySource source);
void releaseKey(int32_t index, KeySource source);
// Every key of that input is up (focus lost, a pad unplugged).
void releaseAllKeys(KeySource source);
// A keyboard event: down presses the key, unless it is the system's auto-repeat; up
// releases it.
void keyboardEvent(int32_t index, bool down, bool repeat);

// Held on any input now, or pressed since the frame began.
bool isKeyDown(int32_t index);

// The game's key query (platform::isKeyHeld) as every backend answers it: 1 while the key is
// down, else 0. A query for End is noted, for the pads' Back rule (pad_keys.h): the game asks
// for End only while its title shows.
int32_t answerKeyQuery(int32_t scanCode);
// Whether the game asked for End in this frame or the one before.
bool wasEndAskedLately();

// The taps have been answered by a whole frame, and the frame's End query is the last one.
void endKeyFrame();
// Start-up: nothing held.
void resetKeys();

}  // namespace platform::detail
