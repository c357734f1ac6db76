// sdl_gamepad.cpp -- pads plugged in or out at any time, read into the shared key state.
#include "platform/backends/sdl/sdl_gamepad.h"

#include "platform/keys/key_state.h"
#include "platform/keys/key_table.h"
#include "platform/keys/pad_keys.h"
#include "platform/platform.h"

namespace platform::gamepad {
namespace {

// A pad that arrives while all eight slots are taken is not opened, so its buttons do nothing.
constexpr int kMaxPads = 8;

bool started = false;
// A null slot is free. closePad leaves gaps, so loops go through all slots and skip the null ones.
SDL_GameController* pads[kMaxPads] = {};
detail::PadKeys padKeys;

bool button(SDL_GameController* pad, SDL_GameControllerButton which) {
    return SDL_GameControllerGetButton(pad, which) != 0;
}

// Brings the shared key state in line with what all pads together hold.
void update() {
    // Starts with nothing held and is gathered over all pads before updatePadKeys sees it once, so
    // an idle pad does not undo a key that another one holds.
    bool holds[kKeyCount] = {};
    for (SDL_GameController* pad : pads) {
        if (pad == nullptr) {
            continue;
        }
        detail::PadReading reading;
        reading.leftStickX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        reading.rightTrigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        reading.dpadLeft = button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        reading.dpadRight = button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        reading.dpadUp = button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
        reading.a = button(pad, SDL_CONTROLLER_BUTTON_A);
        reading.b = button(pad, SDL_CONTROLLER_BUTTON_B);
        reading.x = button(pad, SDL_CONTROLLER_BUTTON_X);
        reading.start = button(pad, SDL_CONTROLLER_BUTTON_START);
        reading.back = button(pad, SDL_CONTROLLER_BUTTON_BACK);
        detail::addPadHolds(reading, holds);
    }
    detail::updatePadKeys(padKeys, holds);
}

void openPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) {
        return;
    }
    // The device index can shift as devices come and go; the instance id stays with the pad while
    // it is plugged in, so open pads are compared by that.
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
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
    // Where the subsystem does not start, started stays false: handleEvent and stop then do
    // nothing, and a later start tries again.
    started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    detail::resetPadKeys(padKeys);
}

void stop() {
    if (!started) {
        return;
    }
    // Pads are closed while the subsystem still runs, before it is quit below.
    for (SDL_GameController*& pad : pads) {
        if (pad != nullptr) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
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
            openPad(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // Here which is an instance id, while for an added device it is a device index.
            closePad(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            // The event's own values are not used: update reads the present state of the open
            // pads.
            break;
        default:
            return;
    }
    // Also runs after a removal, so that keys held only by the lost pad do not stay down.
    update();
}

}  // namespace platform::gamepad
