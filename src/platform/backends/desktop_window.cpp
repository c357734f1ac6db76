// desktop_window.cpp -- platform.h's window, as both desktop backends run it: its life
// (startUp and shutDown, each once), the message check that pauses by the PauseRule, the
// present in the shared frame order, paced by sleeping, and the key query.
#include "platform/backends/desktop_window.h"

#include <string>

#include "platform/backend.h"
#include "platform/frame/frame_order.h"
#include "platform/keys/key_state.h"

namespace platform {
namespace {

struct DesktopWindow {
    bool windowed = true;
    std::string title;
    bool running = false;
    bool closed = false;
    detail::PauseRule pause;
    detail::FramePacer pacer;
};

DesktopWindow desktop;

// Applies a change to the pause rule; true when the game was paused and may now run.
template <typename Change>
bool changePause(Change change) {
    bool wasPaused = detail::isPaused(desktop.pause);
    change(desktop.pause);
    return wasPaused && !detail::isPaused(desktop.pause);
}

}  // namespace

void useWindowedMode(int32_t windowed) {
    desktop.windowed = windowed != 0;
}

void setWindowTitle(const char* title) {
    desktop.title = title != nullptr ? title : "";
}

bool startUp() {
    if (desktop.running) {
        return true;
    }
    detail::HelperWork helperFirst = nullptr;
    if (!detail::windowSystem::openWindow(desktop.title.c_str(), desktop.windowed, &helperFirst)) {
        return false;
    }
    desktop.running = true;
    desktop.closed = false;
    detail::startWindowFrames(desktop.pause, desktop.pacer, helperFirst);
    detail::windowSystem::startWindow();
    return true;
}

void shutDown() {
    if (!desktop.running) {
        return;
    }
    desktop.running = false;
    detail::shutDownDrawing();
    detail::windowSystem::closeWindow();
}

void setScreenMode(int32_t, int32_t, int32_t, int32_t) {
    // The back buffer is always 1920 x 1080 and the window was sized for it at start-up; the
    // refresh rate would only matter in full screen, which the game does not ask for.
}

int32_t checkMessages() {
    if (!desktop.running) {
        return 1;
    }
    while (detail::windowSystem::handleNextMessage(false)) {
    }
    // Minimised or in the background: sleep on the system's events until it is back, then
    // pace afresh from there.
    if (detail::isPaused(desktop.pause) && !desktop.closed) {
        while (detail::isPaused(desktop.pause) && !desktop.closed &&
               detail::windowSystem::handleNextMessage(true)) {
        }
        detail::restartPacing(desktop.pacer);
    }
    if (!desktop.closed) {
        detail::windowSystem::messagesChecked();
    }
    return desktop.closed ? 1 : 0;
}

void present() {
    if (desktop.running) {
        detail::presentFrame();
    }
}

int32_t isKeyHeld(int32_t scanCode) {
    return desktop.running ? detail::answerKeyQuery(scanCode) : 0;
}

namespace detail {

// Holds the loop to the shared pace by sleeping to the frame's deadline. Where the display
// has already made the wait (a 60 Hz vertical blank), pacing starts from here instead.
void waitForNextFrame() {
    if (windowSystem::displayPacedFrame()) {
        restartPacing(desktop.pacer);
    }
    double wait = secondsUntilNextFrame(desktop.pacer, windowSystem::secondsNow());
    if (wait > 0.0) {
        windowSystem::sleepSeconds(wait);
    }
}

void windowClosed() {
    desktop.closed = true;
}

bool windowFocused() {
    return changePause(gainFocus);
}

void windowUnfocused() {
    loseFocus(desktop.pause);
    releaseAllKeys(KeySource::Keyboard);
}

void windowMinimised() {
    minimise(desktop.pause);
}

bool windowRestored(bool focused) {
    return changePause([focused](PauseRule& rule) { restore(rule, focused); });
}

bool isWindowMinimised() {
    return desktop.pause.minimised;
}

bool isWindowRunning() {
    return desktop.running;
}

}  // namespace detail

}  // namespace platform
