// window_gamepad.cpp -- pads plugged in or out at any time, read into the shared key state.
#include "platform/sdl/sdl_gamepad.h"

#include <cstdlib>

#include "platform/keys/key_state.h"
#include "platform/keys/key_table.h"
#include "platform/platform.h"

namespace platform::gamepad {
namespace {

constexpr int kMaxPads = 8;
// A resting stick never reads exactly 0; beyond about a third of its travel it walks.
constexpr Sint16 kStickDeadZone = 12000;
constexpr Sint16 kTriggerPressed = 16000;  // the right trigger fires past half its travel

bool started = false;
SDL_GameController* pads[kMaxPads] = {};
bool padHolds[kKeyCount] = {};  // what the pads hold now, as the game's keys
bool endAskedThisFrame = false;
bool endAskedLastFrame = false;
bool backMeansEnd = false;  // the Back press now held began while the title was showing

bool button(SDL_GameController* pad, SDL_GameControllerButton which) {
    return SDL_GameControllerGetButton(pad, which) != 0;
}

// What all pads together hold, as the game's keys; Back holds Esc (End is decided apart).
void readPads(bool holds[kKeyCount]) {
    for (int32_t i = 0; i < kKeyCount; ++i) {
        holds[i] = false;
    }
    for (SDL_GameController* pad : pads) {
        if (pad == nullptr) {
            continue;
        }
        Sint16 stick = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        Sint16 trigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        holds[keyIndex(kKeyLeft)] |=
            button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || stick < -kStickDeadZone;
        holds[keyIndex(kKeyRight)] |=
            button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || stick > kStickDeadZone;
        holds[keyIndex(kKeyUp)] |=
            button(pad, SDL_CONTROLLER_BUTTON_A) || button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
        holds[keyIndex(kKeySpace)] |= button(pad, SDL_CONTROLLER_BUTTON_X) ||
                                      button(pad, SDL_CONTROLLER_BUTTON_B) ||
                                      trigger > kTriggerPressed;
        holds[keyIndex(kKeyEnter)] |= button(pad, SDL_CONTROLLER_BUTTON_START);
        holds[keyIndex(kKeyEsc)] |= button(pad, SDL_CONTROLLER_BUTTON_BACK);
    }
}

// Brings the shared key state in line with the pads.
void update() {
    bool holds[kKeyCount];
    readPads(holds);
    bool back = holds[keyIndex(kKeyEsc)];
    if (back && !padHolds[keyIndex(kKeyEsc)]) {
        backMeansEnd = endAskedThisFrame || endAskedLastFrame;
    }
    holds[keyIndex(kKeyEnd)] = back && backMeansEnd;
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (holds[i] && !padHolds[i]) {
            detail::pressKey(i, detail::KeySource::Gamepad);
        } else if (!holds[i] && padHolds[i]) {
            detail::releaseKey(i, detail::KeySource::Gamepad);
        }
        padHolds[i] = holds[i];
    }
}

void openPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) {
        return;
    }
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // The whole array is searched before a slot is chosen: with slot 0 free and this pad in slot
    // 1, taking the first gap at once would open it twice.
    for (SDL_GameController* pad : pads) {
        if (pad != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) {
            return;  // already open
        }
    }
    for (SDL_GameController*& pad : pads) {
        if (pad == nullptr) {
            // A failed open returns null, which leaves the slot free.
            pad = SDL_GameControllerOpen(deviceIndex);
            return;
        }
    }
}

void closePad(SDL_JoystickID id) {
    for (SDL_GameController*& pad : pads) {
        if (pad != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
}

}  // namespace

void start() {
    if (started) {
        return;
    }
    started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    for (bool& hold : padHolds) {
        hold = false;
    }
    backMeansEnd = false;
    endAskedThisFrame = endAskedLastFrame = false;
}

void stop() {
    if (!started) {
        return;
    }
    for (SDL_GameController*& pad : pads) {
        if (pad != nullptr) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
    // Once started is false no update runs, so keys still held by a pad are let go here.
    detail::releaseAllKeys(detail::KeySource::Gamepad);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started = false;
}

void handleEvent(const SDL_Event& event) {
    if (!started) {
        return;
    }
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // Here which is a device index, valid only for opening; in the removed event it is the
            // lasting instance id that closePad compares.
            openPad(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            closePad(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            // The event only triggers a fresh reading of every pad, so a key held on two pads
            // stays held when one lets go.
            break;
        default:
            return;
    }
    // Runs after closePad, so a removed pad no longer counts.
    update();
}

void noteEndAsked() {
    endAskedThisFrame = true;
}

void endFrame() {
    endAskedLastFrame = endAskedThisFrame;
    endAskedThisFrame = false;
}

}  // namespace platform::gamepad
