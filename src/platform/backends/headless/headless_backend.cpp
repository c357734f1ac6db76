// headless_backend.cpp -- the platform with no window: keys and closing come from the caller.
#include "platform/backend.h"
#include "platform/backends/headless/headless.h"
#include "platform/frame/frame_order.h"

namespace {

platform::KeySet heldKeys = 0;
bool windowClosed = false;
bool running = false;
headless::PresentHook presentHook = nullptr;
platform::detail::Damage presentedDamage = {};
void* presentContext = nullptr;

}  // namespace

namespace headless {

void holdKeys(platform::KeySet keys) {
    heldKeys = keys;
}
void closeWindow() {
    windowClosed = true;
}
void openWindow() {
    windowClosed = false;
}
void setPresentHook(PresentHook hook, void* context) {
    presentHook = hook;
    presentContext = context;
}
const uint32_t* backBuffer() {
    platform::detail::composeFrame();
    return platform::detail::backBuffer();
}
bool isShutDown() {
    return !running;
}
const platform::detail::Damage& lastDamage() {
    return presentedDamage;
}

}  // namespace headless

namespace platform {

void useWindowedMode(int32_t) {}
void setWindowTitle(const char*) {}
void setScreenMode(int32_t, int32_t, int32_t, int32_t) {}

bool startUp() {
    running = true;
    return true;
}

void shutDown() {
    if (!running) {
        return;
    }
    running = false;
    detail::shutDownDrawing();
}

int32_t checkMessages() {
    return (!running || windowClosed) ? 1 : 0;
}

// A present in the shared frame order, as a window's. After shut-down the frame is still
// composed and handed to the hook, as one not shown.
void present() {
    if (running) {
        detail::presentFrame();
        return;
    }
    detail::composeFrame();
    presentedDamage = detail::takeDamage();
    if (presentHook != nullptr) {
        presentHook(false, presentContext);
    }
}

int32_t isKeyHeld(int32_t scanCode) {
    return (heldKeys & keyBit(scanCode)) != 0 ? 1 : 0;
}

namespace detail {

void showDamage(const Damage& damage) {
    presentedDamage = damage;
    if (presentHook != nullptr) {
        presentHook(true, presentContext);
    }
}

void waitForNextFrame() {}  // frames follow each other at once

}  // namespace detail

}  // namespace platform
