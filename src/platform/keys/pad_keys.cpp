// pad_keys.cpp -- gamepad buttons and sticks as the game's keys, for every backend with pads.
#include "platform/keys/pad_keys.h"

#include "platform/keys/key_state.h"

namespace platform::detail {

// Pad readings are OR-ed into one array of holds, which updatePadKeys compares with the previous
// array so that only changes reach the shared key state. The array has to start cleared, since
// addPadHolds never clears an entry.
void addPadHolds(const PadReading& pad, bool holds[kKeyCount]) {
    holds[keyIndex(kKeyLeft)] |= pad.dpadLeft || pad.leftStickX < -kStickDeadZone;
    holds[keyIndex(kKeyRight)] |= pad.dpadRight || pad.leftStickX > kStickDeadZone;
    holds[keyIndex(kKeyUp)] |= pad.a || pad.dpadUp;
    holds[keyIndex(kKeySpace)] |= pad.x || pad.b || pad.rightTrigger > kTriggerPressed;
    holds[keyIndex(kKeyEnter)] |= pad.start;
    holds[keyIndex(kKeyEsc)] |= pad.back;
}

void resetPadKeys(PadKeys& keys) {
    keys = PadKeys{};
}

void updatePadKeys(PadKeys& keys, bool holds[kKeyCount]) {
    bool back = holds[keyIndex(kKeyEsc)];
    // Decided only as Back goes down and kept while it is held, so a later End query cannot turn
    // the same press into End.
    if (back && !keys.holds[keyIndex(kKeyEsc)]) {
        keys.backMeansEnd = wasEndAskedLately();
    }
    holds[keyIndex(kKeyEnd)] = back && keys.backMeansEnd;
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (holds[i] && !keys.holds[i]) {
            pressKey(i, KeySource::Gamepad);
        } else if (!holds[i] && keys.holds[i]) {
            releaseKey(i, KeySource::Gamepad);
        }
        keys.holds[i] = holds[i];
    }
}

}  // namespace platform::detail
