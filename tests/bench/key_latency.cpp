// key_latency.cpp -- key press to picture, measured from outside the program, on the X server:
// a real key press is injected with XTest, and the time runs until the X server reports, by
// the DAMAGE extension, the first pixels drawn inside the watched window. Nothing in the
// program measured knows about it; the latency benchmark (latency_bench.sh) runs it against
// the game in each host and against the anchors beside it.
//
// Usage: key_latency WINDOW-ID PRESSES [KEY [RESET-KEY]]
//   Before each press the window must have been still (no pixel drawn in it) for a while,
//   so every press lands on a still picture (the game's title); the press then waits a
//   random part of three frames, so that presses fall at every point of a frame. KEY
//   (default Return) is pressed and, once answered, released; RESET-KEY (default none),
//   when given, is then tapped to bring the program back to that picture (Escape: from Play
//   to the title).
// Prints one line per press, "press N: X.XX ms", then "median X.XX p90 X.XX min X.XX max
// X.XX". Exits 1 when a press is not answered in two seconds, or the window is never still.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr double kStillMs = 400.0;          // no pixel drawn for this long: the picture is still
constexpr double kStillTimeoutMs = 4000.0;  // the window must become still within this...
constexpr double kFirstStillTimeoutMs = 20000.0;  // ... the first time, while it starts
// A reset key that seems lost (the picture never stills) is tapped again, up to this often.
constexpr int kResetTries = 4;
constexpr double kAnswerTimeoutMs = 2000.0;
// Once still, a press waits a random part of this before it goes, so that presses fall at
// every point of a frame: a program pacing itself exactly would otherwise see each press at
// the same point, the same time after its last picture (three frames at 60 Hz).
constexpr double kPhaseSpreadMs = 50.0;

double msNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

struct Watch {
    Display* display = nullptr;
    int damageEvent = 0;
    // The window's area on the screen (root coordinates).
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

bool findArea(Watch& watch, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(watch.display, window, &attributes) == 0) {
        return false;
    }
    Window child;
    XTranslateCoordinates(watch.display, window, DefaultRootWindow(watch.display), 0, 0, &watch.x,
                          &watch.y, &child);
    watch.width = attributes.width;
    watch.height = attributes.height;
    return true;
}

bool inside(const Watch& watch, const XDamageNotifyEvent& event) {
    const XRectangle& r = event.area;
    return r.x < watch.x + watch.width && r.x + r.width > watch.x && r.y < watch.y + watch.height &&
           r.y + r.height > watch.y && r.width > 0 && r.height > 0;
}

// Reads what the server has sent until `deadline` (ms); true, with the time it arrived, at
// the first damage inside the window. Waiting polls the connection, so the time is the time
// the report arrived.
bool nextDamage(Watch& watch, double deadline, double* at) {
    for (;;) {
        while (XPending(watch.display) > 0) {
            XEvent event;
            XNextEvent(watch.display, &event);
            if (event.type == watch.damageEvent + XDamageNotify &&
                inside(watch, *reinterpret_cast<XDamageNotifyEvent*>(&event))) {
                *at = msNow();
                return true;
            }
        }
        double left = deadline - msNow();
        if (left <= 0.0) {
            return false;
        }
        pollfd connection{ConnectionNumber(watch.display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left) + 1);
    }
}

// Waits until nothing has been drawn in the window for kStillMs; false after `timeoutMs`.
bool waitUntilStill(Watch& watch, double timeoutMs) {
    double giveUp = msNow() + timeoutMs;
    double at = 0.0;
    while (msNow() < giveUp) {
        if (!nextDamage(watch, std::min(msNow() + kStillMs, giveUp), &at)) {
            return msNow() < giveUp;
        }
    }
    return false;
}

void key(Display* display, KeyCode code, bool down) {
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XFlush(display);
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: key_latency WINDOW-ID PRESSES [KEY [RESET-KEY]]\n");
        return 2;
    }
    Window window = std::strtoul(argv[1], nullptr, 0);
    int presses = std::atoi(argv[2]);
    const char* keyName = argc > 3 ? argv[3] : "Return";
    const char* resetName = argc > 4 ? argv[4] : nullptr;
    Watch watch;
    watch.display = XOpenDisplay(nullptr);
    int errorBase = 0, major = 0, minor = 0, eventBase = 0;
    if (watch.display == nullptr ||
        !XDamageQueryExtension(watch.display, &watch.damageEvent, &errorBase) ||
        !XTestQueryExtension(watch.display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "key_latency: no X display with DAMAGE and XTEST\n");
        return 2;
    }
    if (!findArea(watch, window)) {
        std::fprintf(stderr, "key_latency: no window %s\n", argv[1]);
        return 2;
    }
    // Every drawing on the screen, as rectangles: a program may draw into the window itself
    // or into windows inside it (a browser does).
    XDamageCreate(watch.display, DefaultRootWindow(watch.display), XDamageReportRawRectangles);
    KeyCode code = XKeysymToKeycode(watch.display, XStringToKeysym(keyName));
    KeyCode reset =
        resetName != nullptr ? XKeysymToKeycode(watch.display, XStringToKeysym(resetName)) : 0;
    if (code == 0 || (resetName != nullptr && reset == 0)) {
        std::fprintf(stderr, "key_latency: unknown key name\n");
        return 2;
    }
    std::vector<double> latencies;
    std::mt19937 random(static_cast<unsigned>(msNow()));
    std::uniform_real_distribution<double> phase(0.0, kPhaseSpreadMs);
    for (int press = 1; press <= presses; ++press) {
        bool still = waitUntilStill(watch, press == 1 ? kFirstStillTimeoutMs : kStillTimeoutMs);
        for (int tries = 1; !still && reset != 0 && tries < kResetTries; ++tries) {
            key(watch.display, reset, true);
            key(watch.display, reset, false);
            still = waitUntilStill(watch, kStillTimeoutMs);
        }
        if (!still) {
            std::fprintf(stderr, "key_latency: the window never became still\n");
            return 1;
        }
        // Pixels drawn during this spread put the press off until the window is still again.
        double at = 0.0;
        if (nextDamage(watch, msNow() + phase(random), &at)) {
            --press;
            continue;
        }
        double pressed = msNow();
        key(watch.display, code, true);
        double answered = 0.0;
        bool seen = nextDamage(watch, pressed + kAnswerTimeoutMs, &answered);
        key(watch.display, code, false);
        if (!seen) {
            std::fprintf(stderr, "key_latency: press %d was not answered\n", press);
            return 1;
        }
        latencies.push_back(answered - pressed);
        std::printf("press %d: %.2f ms\n", press, answered - pressed);
        std::fflush(stdout);
        if (reset != 0) {
            key(watch.display, reset, true);
            key(watch.display, reset, false);
        }
    }
    std::printf("median %.2f p90 %.2f min %.2f max %.2f\n", percentile(latencies, 0.5),
                percentile(latencies, 0.9), *std::min_element(latencies.begin(), latencies.end()),
                *std::max_element(latencies.begin(), latencies.end()));
    XCloseDisplay(watch.display);
    return 0;
}
