// key_state.cpp -- held keys per input, and the tap latch.
#include "platform/keys/key_state.h"

namespace platform::detail {
namespace {

// A press sets a held flag for its source and a shared tap flag, a release clears only the held
// flag, and a query answers yes if either is set. endKeyFrame has to follow the frame's queries,
// because it drops the taps and moves the End note back by one frame.
constexpr int32_t kSources = 2;
bool held[kSources][kKeyCount] = {};
bool tapped[kKeyCount] = {};
bool endAskedThisFrame = false;
bool endAskedLastFrame = false;

bool validIndex(int32_t index) {
    return index >= 0 && index < kKeyCount;
}

}  // namespace

void pressKey(int32_t index, KeySource source) {
    if (validIndex(index)) {
        held[static_cast<int32_t>(source)][index] = true;
        tapped[index] = true;
    }
}

void releaseKey(int32_t index, KeySource source) {
    if (validIndex(index)) {
        // The tap flag stays set, so a press and release within one frame still reads as down
        // until endKeyFrame.
        held[static_cast<int32_t>(source)][index] = false;
    }
}

void releaseAllKeys(KeySource source) {
    for (bool& key : held[static_cast<int32_t>(source)]) {
        key = false;
    }
}

void keyboardEvent(int32_t index, bool down, bool repeat) {
    if (!down) {
        releaseKey(index, KeySource::Keyboard);
    } else if (!repeat) {
        pressKey(index, KeySource::Keyboard);
    }
}

bool isKeyDown(int32_t index) {
    if (!validIndex(index)) {
        return false;
    }
    return tapped[index] || held[0][index] || held[1][index];
}

int32_t answerKeyQuery(int32_t scanCode) {
    if (scanCode == kKeyEnd) {
        endAskedThisFrame = true;
    }
    return isKeyDown(keyIndex(scanCode)) ? 1 : 0;
}

bool wasEndAskedLately() {
    return endAskedThisFrame || endAskedLastFrame;
}

void endKeyFrame() {
    for (bool& key : tapped) {
        key = false;
    }
    endAskedLastFrame = endAskedThisFrame;
    endAskedThisFrame = false;
}

void resetKeys() {
    releaseAllKeys(KeySource::Keyboard);
    releaseAllKeys(KeySource::Gamepad);
    endKeyFrame();
    // endKeyFrame has just copied this frame's End note here, so it is cleared separately.
    endAskedLastFrame = false;
}

}  // namespace platform::detail
