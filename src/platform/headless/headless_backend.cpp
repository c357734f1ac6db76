// headless_backend.cpp -- the platform with no window: keys and closing come from the caller.
#include "platform/backend.h"
#include "platform/headless/headless.h"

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

// Composes the frame, and uses a still one, as the window does.
void present() {
    detail::composeFrame();
    detail::Damage damage = detail::takeDamage();
    presentedDamage = damage;
    if (presentHook != nullptr) {
        presentHook(running, presentContext);
    }
    if (running && detail::isStill(damage)) {
        detail::useStillFrame();
    }
}

int32_t isKeyHeld(int32_t scanCode) {
    return (heldKeys & keyBit(scanCode)) != 0 ? 1 : 0;
}

namespace detail {

bool beforePictureLoad(const char*, std::string*) {
    return true;  // the files are on disk
}

}  // namespace detail

}  // namespace platform
