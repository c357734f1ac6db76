// key_table.h -- the seven keys the game reads, in one fixed order shared by the backends.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

constexpr int32_t kKeyCount = 7;
constexpr int32_t kKeyScanCodes[kKeyCount] = {kKeyEsc,  kKeyEnter, kKeySpace, kKeyUp,
                                              kKeyLeft, kKeyRight, kKeyEnd};
constexpr const char* kKeyNames[kKeyCount] = {"Esc",  "Enter", "Space", "Up",
                                              "Left", "Right", "End"};

// Position of a scan code in the table above, or -1 for a key the game never reads.
constexpr int32_t keyIndex(int32_t scanCode) {
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (kKeyScanCodes[i] == scanCode) {
            return i;
        }
    }
    return -1;
}

// A set of held keys, one bit per table position.
using KeySet = uint32_t;
constexpr KeySet keyBit(int32_t scanCode) {
    return keyIndex(scanCode) < 0 ? 0u : 1u << keyIndex(scanCode);
}

}  // namespace platform
