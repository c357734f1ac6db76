// pad_keys.h -- what a gamepad holds, as the game's keys; the same rule for every backend
// with pads: the d-pad or left stick walks, A or d-pad up jumps, X, B or the right trigger
// fires, Start is Enter, Back is Esc -- and End on the title, for a press begun there.
#pragma once

#include <cstdint>

#include "platform/keys/key_table.h"

namespace platform::detail {

// One pad's state as its backend reads it. Stick: -32768 (left) .. 32767 (right);
// trigger: 0 (released) .. 32767 (pulled in full).
struct PadReading {
    int32_t leftStickX = 0;
    int32_t rightTrigger = 0;
    bool dpadLeft = false;
    bool dpadRight = false;
    bool dpadUp = false;
    bool a = false;
    bool b = false;
    bool x = false;
    bool start = false;
    bool back = false;
};

// A resting stick never reads exactly 0; beyond about a third of its travel it walks.
constexpr int32_t kStickDeadZone = 12000;
constexpr int32_t kTriggerPressed = 16000;  // the right trigger fires past half its travel

// Adds what `pad` holds to `holds` (all pads together hold the union); Back holds Esc, and
// End is decided by PadKeys.
void addPadHolds(const PadReading& pad, bool holds[kKeyCount]);

// The pads' side of the shared key state, with the Back rule: Back also holds End when its
// press began while the game was asking for End (the title shows; key_state.h notes it), so
// the Back that took the game to the title does not also end it.
struct PadKeys {
    bool holds[kKeyCount] = {};  // what the pads hold now, as the game's keys
    bool backMeansEnd = false;
};

// Nothing held, nothing asked (start-up).
void resetPadKeys(PadKeys& keys);
// Brings the shared key state in line with what all pads hold now (from addPadHolds).
void updatePadKeys(PadKeys& keys, bool holds[kKeyCount]);

}  // namespace platform::detail
