// win32_gamepad.cpp -- up to four XInput pads, polled once a frame.
#include "platform/backends/win32/win32_gamepad.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <xinput.h>

#include <initializer_list>

#include "platform/keys/key_state.h"
#include "platform/keys/pad_keys.h"

namespace platform::gamepad {
namespace {

using GetState = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

// Asking for a pad that is not there is slow on some systems, so an empty slot is looked
// at again only every second.
constexpr int kEmptySlotFrames = 60;

HMODULE library = nullptr;
GetState getState = nullptr;
bool connected[XUSER_MAX_COUNT] = {};
int nextLook[XUSER_MAX_COUNT] = {};  // frames until an empty slot is asked again
detail::PadKeys padKeys;

detail::PadReading reading(const XINPUT_GAMEPAD& pad) {
    detail::PadReading out;
    out.leftStickX = pad.sThumbLX;
    out.rightTrigger = pad.bRightTrigger * 32767 / 255;
    out.dpadLeft = (pad.wButtons & XINPUT_GAMEPAD_DPAD_LEFT) != 0;
    out.dpadRight = (pad.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT) != 0;
    out.dpadUp = (pad.wButtons & XINPUT_GAMEPAD_DPAD_UP) != 0;
    out.a = (pad.wButtons & XINPUT_GAMEPAD_A) != 0;
    out.b = (pad.wButtons & XINPUT_GAMEPAD_B) != 0;
    out.x = (pad.wButtons & XINPUT_GAMEPAD_X) != 0;
    out.start = (pad.wButtons & XINPUT_GAMEPAD_START) != 0;
    out.back = (pad.wButtons & XINPUT_GAMEPAD_BACK) != 0;
    return out;
}

}  // namespace

void start() {
    detail::resetPadKeys(padKeys);
    for (DWORD i = 0; i < XUSER_MAX_COUNT; ++i) {
        connected[i] = false;
        nextLook[i] = 0;
    }
    if (library != nullptr) {
        return;
    }
    for (const wchar_t* name : {L"xinput1_4.dll", L"xinput9_1_0.dll"}) {
        library = LoadLibraryW(name);
        if (library != nullptr) {
            getState = reinterpret_cast<GetState>(
                reinterpret_cast<void*>(GetProcAddress(library, "XInputGetState")));
            if (getState != nullptr) {
                return;
            }
            FreeLibrary(library);
            library = nullptr;
        }
    }
}

// XInput stays loaded until the process ends: it may run a thread of its own (Wine's does),
// which would crash in unloaded code.
void stop() {
    releaseAll();
}

void poll() {
    if (getState == nullptr) {
        return;
    }
    bool holds[kKeyCount] = {};
    for (DWORD i = 0; i < XUSER_MAX_COUNT; ++i) {
        if (!connected[i] && nextLook[i]-- > 0) {
            continue;
        }
        XINPUT_STATE state;
        connected[i] = getState(i, &state) == ERROR_SUCCESS;
        if (connected[i]) {
            detail::addPadHolds(reading(state.Gamepad), holds);
        } else {
            nextLook[i] = kEmptySlotFrames;
        }
    }
    detail::updatePadKeys(padKeys, holds);
}

void releaseAll() {
    bool holds[kKeyCount] = {};
    detail::updatePadKeys(padKeys, holds);
}

}  // namespace platform::gamepad
