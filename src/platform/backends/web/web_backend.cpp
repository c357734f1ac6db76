// web_backend.cpp -- the platform in a browser (emscripten); the module runs in a dedicated
// worker that draws into an OffscreenCanvas, or on the page's thread where the browser cannot
// do that. Its JavaScript half, web/talvorin.js, draws, runs the frame loop, hears the page
// (web/page/: keys, touch, pads, focus and visibility) and takes the picture files the host
// fetches (web/site_files.js).
//
// present() follows the shared frame order (frame/frame_order.h): it composes the frame,
// converts only the rectangles that changed to the canvas's
// byte order in a staging buffer inside wasm memory, and has talvorin.js put those
// rectangles on the canvas. Then it yields (ASYNCIFY saves the wasm stack; the frame loop
// goes on later, inside a requestAnimationFrame callback) until a display refresh on which
// the shared pacer says the next frame is due. Keys, pads and pauses only arrive while the
// game yields, so the tap latch is cleared before the yield: a key pressed and released
// during one wait still counts for the whole next frame. Large pictures are decoded as on
// the desktop: when first drawn, or in a still frame. The title's and the end screens'
// pictures may arrive after play's (the page fetches them last): until then their screens
// draw as a missing picture does, and the page shows the title's preview over the title's
// screen, its loading line over an end screen's.
//
// Gamepads: the page reads them (the Gamepad API) at its display refreshes and hands each
// pad's buttons and sticks over; the shared pad rule (pad_keys.h) makes them the game's keys.
//
// Script mode (the page's ?keys= or ?script=, in talvorin-replay's script format): every
// frame holds exactly the scripted keys, frames run back to back, and after the last one the
// game stays where it is, so that a test can read the canvas.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/web/canvas_pixels.h"
#include "platform/frame/frame_order.h"
#include "platform/keys/key_script.h"

extern "C" {
// Implemented in web/talvorin.js.
// Sets up the canvas and tells the page that the game runs; `codes` are the
// KeyboardEvent.code of the game's keys in key-table order, which the page's input maps.
// Returns the key script (malloc'd UTF-8) in script mode, else null.
char* web_start(const uint32_t* staging, const char* const* codes, int32_t codeCount);
// Puts these rectangles of the staging buffer on the canvas.
void web_show(const platform::detail::Rect* rects, int32_t count, double composeMs,
              double convertMs);
// The ASYNCIFY imports: returns once the next frame is due (never after the script)...
void web_wait_for_frame();
// ... and once the host (the page, or the game's worker) has fetched the picture file at
// `path` (one fetch a file, however often it is asked for) and it is in the module's file
// system: 0; or 2, with the reason (malloc'd UTF-8) in *reason, when it cannot be had.
// Without waiting where it has, and where `mayComeLater` and the page does not hold play
// for this file (the title, the end screens): then 1 while it is still on its way.
int32_t web_await_file(const char* path, int32_t mayComeLater, char** reason);
// Whether a file answered 1 above has arrived (or failed) since the last call.
int32_t web_take_arrivals();
// The pictures still on their way that the frame about to be shown drew (their files' names,
// each ending in a newline; empty for none), whenever that changes: the page covers the
// screen with its own title while the title is one of them, and shows its loading line
// while another is.
void web_waiting(const char* names);
void web_script_done(int32_t frames);
void web_game_ended(int32_t frames);
void web_fail(const char* message);
}

namespace platform {
namespace {

// What the page's keyboard events name the game's keys, in key-table order. Enter is the
// main Enter key only, as on the desktop: the keypad's is another key ("NumpadEnter").
constexpr const char* kWebKeyCodes[kKeyCount] = {"Escape",    "Enter",      "Space", "ArrowUp",
                                                 "ArrowLeft", "ArrowRight", "End"};

struct PageState {
    bool running = false;
    bool scripted = false;
    std::vector<std::string> waitingFor;  // pictures still on their way the last frame drew
    int32_t frames = 0;                   // frames presented
    detail::FramePacer pacer;
    double resumedAt = 0.0;     // ms (performance.now()) when the last yield returned
    double presentStart = 0.0;  // ms: when the present began composing
};

PageState page;
// The frame as RGBA bytes, kept up to date rectangle by rectangle, so that it always holds
// the whole frame shown; talvorin.js's ImageData is a view of it.
alignas(16) uint32_t staging[kScreenWidth * kScreenHeight];

keyscript::Script script;
keyscript::ScriptCursor scriptCursor(script);

// What all pads hold, gathered between web_pads_begin and web_pads_end.
detail::PadKeys padKeys;
bool padHolds[kKeyCount] = {};

double msNow() {
    return emscripten_get_now();
}

void putOnCanvas(const detail::Damage& damage, double composeMs) {
    double start = msNow();
    const uint32_t* frame = detail::backBuffer();
    const detail::Rect whole{0, 0, kScreenWidth, kScreenHeight};
    const detail::Rect* rects = damage.everything ? &whole : damage.rects;
    int32_t count = damage.everything ? 1 : damage.count;
    for (int32_t i = 0; i < count; ++i) {
        const detail::Rect& r = rects[i];
        size_t at = static_cast<size_t>(r.y) * kScreenWidth + static_cast<size_t>(r.x);
        if (r.width == kScreenWidth) {  // whole rows are one run
            detail::argbToRgba(frame + at, staging + at,
                               static_cast<size_t>(r.height) * kScreenWidth);
            continue;
        }
        for (int32_t row = 0; row < r.height; ++row, at += kScreenWidth) {
            detail::argbToRgba(frame + at, staging + at, static_cast<size_t>(r.width));
        }
    }
    web_show(rects, count, composeMs, msNow() - start);
}

// Script mode: exactly the keys of frame `frame` are down from now on. False once the
// script is used up.
bool holdScriptedKeys(int32_t frame) {
    KeySet keys = 0;
    if (!scriptCursor.keysOf(frame, &keys)) {
        return false;
    }
    detail::releaseAllKeys(detail::KeySource::Keyboard);
    detail::endKeyFrame();
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if ((keys & (1u << i)) != 0) {
            detail::pressKey(i, detail::KeySource::Keyboard);
        }
    }
    return true;
}

bool loadScript(const char* text) {
    std::istringstream stream(text);
    keyscript::ScriptError error;
    std::string problem;
    if (!keyscript::parseScript(stream, &script, &error)) {
        problem = "key script";
        if (error.line > 0) {
            problem += " line " + std::to_string(error.line);
        }
        problem += ": " + error.message;
    } else if (script.totalFrames == 0) {
        problem = "the key script plays no frame";
    } else if (script.totalFrames > INT32_MAX) {
        problem = "the key script is too long";
    }
    if (problem.empty()) {
        return true;
    }
    std::fprintf(stderr, "talvorin: %s\n", problem.c_str());
    web_fail(problem.c_str());
    return false;
}

}  // namespace

void useWindowedMode(int32_t) {}
void setWindowTitle(const char*) {}                        // the page has its own title
void setScreenMode(int32_t, int32_t, int32_t, int32_t) {}  // the canvas is always 1920 x 1080

bool startUp() {
    if (page.running) {
        return true;
    }
    char* text = web_start(staging, kWebKeyCodes, kKeyCount);
    page.scripted = text != nullptr;
    if (page.scripted) {
        bool loaded = loadScript(text);
        std::free(text);
        if (!loaded) {
            return false;
        }
    }
    detail::resetKeys();
    detail::resetPadKeys(padKeys);
    detail::restartPacing(page.pacer);
    page.frames = 0;
    page.running = true;
    if (page.scripted) {
        holdScriptedKeys(1);
    }
    return true;
}

namespace detail {

// The host fetches each picture file once, and the game reads it from the module's file
// system like any file, with the same checks and limits. Play waits for its own pictures
// only: the title's and the end screens' arrive after them, and are read when they have
// (waitForNextFrame).
FileArrival beforePictureLoad(const char* path, bool mayComeLater, std::string* error) {
    char* reason = nullptr;
    int32_t arrival = web_await_file(path, mayComeLater ? 1 : 0, &reason);
    if (arrival == 1) {
        return FileArrival::Later;
    }
    if (arrival == 0) {
        return FileArrival::Here;
    }
    *error = reason != nullptr ? reason : "it cannot be had";
    std::free(reason);
    return FileArrival::Missing;
}

}  // namespace detail

// The page keeps showing the last picture drawn and says that the game has ended.
void shutDown() {
    if (!page.running) {
        return;
    }
    page.running = false;
    double start = msNow();
    detail::composeFrame();
    putOnCanvas(detail::takeDamage(), msNow() - start);
    detail::shutDownDrawing();
    detail::resetKeys();
    web_game_ended(page.frames + 1);  // shut down during a frame, which counts
}

// Pausing happens in present's yield, the only place where the page gets control.
int32_t checkMessages() {
    return page.running ? 0 : 1;
}

void present() {
    if (page.running) {
        page.presentStart = msNow();
        detail::presentFrame();
    }
}

namespace detail {

// What the frame waits for is told with the frame itself, so that the page changes what it
// shows over the canvas as the frame shows.
void showDamage(const Damage& damage) {
    std::vector<std::string> waitingFor = takeAsksForArriving();
    if (waitingFor != page.waitingFor) {
        page.waitingFor = std::move(waitingFor);
        std::string names;
        for (const std::string& name : page.waitingFor) {
            names += name + '\n';
        }
        web_waiting(names.c_str());
    }
    putOnCanvas(damage, msNow() - page.presentStart);
}

// The frame has read its keys (presentFrame has ended the key frame): what comes during the
// yield counts for the next one.
void waitForNextFrame() {
    ++page.frames;
    if (page.scripted && !holdScriptedKeys(page.frames + 1)) {
        web_script_done(page.frames);  // and the yield below never ends
    }
    web_wait_for_frame();
    page.resumedAt = msNow();
    if (web_take_arrivals() != 0) {
        landArrivedPictures();  // drawn from this frame on
    }
}

}  // namespace detail

int32_t isKeyHeld(int32_t scanCode) {
    return page.running ? detail::answerKeyQuery(scanCode) : 0;
}

}  // namespace platform

// Called by talvorin.js with the page's messages, which arrive only while the game yields.
extern "C" {

// A game key went down (1) or up (0); `index` is its key-table position.
EMSCRIPTEN_KEEPALIVE void web_key(int32_t index, int32_t down) {
    if (!platform::page.running || platform::page.scripted) {
        return;
    }
    platform::detail::keyboardEvent(index, down != 0, false);
}

// The page lost focus: its key-ups will not be seen, nor its pads read.
EMSCRIPTEN_KEEPALIVE void web_release_keys() {
    if (!platform::page.scripted) {
        platform::detail::releaseAllKeys(platform::detail::KeySource::Keyboard);
        bool none[platform::kKeyCount] = {};
        platform::detail::updatePadKeys(platform::padKeys, none);
    }
}

// The pads as the page read them at a display refresh: web_pads_begin, then web_pad for each
// pad with a standard layout, then web_pads_end. The stick and the trigger as the Gamepad
// API gives them, times 32767; `buttons` holds the bits below, which talvorin.js sets alike.
constexpr int32_t kPadA = 1 << 0;
constexpr int32_t kPadB = 1 << 1;
constexpr int32_t kPadX = 1 << 2;
constexpr int32_t kPadStart = 1 << 3;
constexpr int32_t kPadBack = 1 << 4;
constexpr int32_t kPadUp = 1 << 5;
constexpr int32_t kPadLeft = 1 << 6;
constexpr int32_t kPadRight = 1 << 7;

EMSCRIPTEN_KEEPALIVE void web_pads_begin() {
    for (bool& hold : platform::padHolds) {
        hold = false;
    }
}

EMSCRIPTEN_KEEPALIVE void web_pad(int32_t leftStickX, int32_t rightTrigger, int32_t buttons) {
    platform::detail::PadReading pad;
    pad.leftStickX = leftStickX;
    pad.rightTrigger = rightTrigger;
    pad.a = (buttons & kPadA) != 0;
    pad.b = (buttons & kPadB) != 0;
    pad.x = (buttons & kPadX) != 0;
    pad.start = (buttons & kPadStart) != 0;
    pad.back = (buttons & kPadBack) != 0;
    pad.dpadUp = (buttons & kPadUp) != 0;
    pad.dpadLeft = (buttons & kPadLeft) != 0;
    pad.dpadRight = (buttons & kPadRight) != 0;
    platform::detail::addPadHolds(pad, platform::padHolds);
}

EMSCRIPTEN_KEEPALIVE void web_pads_end() {
    if (platform::page.running && !platform::page.scripted) {
        platform::detail::updatePadKeys(platform::padKeys, platform::padHolds);
    }
}

// Whether the display refresh at `seconds` runs the next frame.
EMSCRIPTEN_KEEPALIVE int32_t web_frame_due(double seconds) {
    return platform::detail::frameDueAt(platform::page.pacer, seconds) ? 1 : 0;
}

// After a pause: the next refresh runs a frame, and pacing starts from there.
EMSCRIPTEN_KEEPALIVE void web_restart_pacing() {
    platform::detail::restartPacing(platform::page.pacer);
}

EMSCRIPTEN_KEEPALIVE double web_resumed_at() {
    return platform::page.resumedAt;
}

}  // extern "C"
