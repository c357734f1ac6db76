// key_read_probe.cpp -- a library preloaded (LD_PRELOAD) into the game by the latency
// benchmark, for the question of reading keys later in the frame: how long a frame takes
// from the end of its message check (where its keys have been read) to the moment its
// pixels have been sent to the X server. Nothing in the game knows about it.
//
// At exit it appends to the file TALVORIN_PROBE, for the frames that sent pixels, "frames=N
// median_ms=X p90_ms=X max_ms=X"; the largest is a frame that changed the whole screen,
// as Play's first frame does.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double msNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

struct Probe {
    double keysRead = 0.0;  // when the last message check found its queue empty
    std::vector<double> spans;

    ~Probe() {
        const char* path = std::getenv("TALVORIN_PROBE");
        std::FILE* out = path != nullptr ? std::fopen(path, "a") : nullptr;
        if (out == nullptr || spans.empty()) {
            return;
        }
        std::sort(spans.begin(), spans.end());
        auto at = [this](double fraction) {
            return spans[static_cast<size_t>(fraction * static_cast<double>(spans.size() - 1))];
        };
        std::fprintf(out, "frames=%zu median_ms=%.2f p90_ms=%.2f max_ms=%.2f\n", spans.size(),
                     at(0.5), at(0.9), spans.back());
        std::fclose(out);
    }
};

Probe probe;

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void noteSent() {
    if (probe.keysRead > 0.0) {
        probe.spans.push_back(msNow() - probe.keysRead);
        probe.keysRead = 0.0;
    }
}

}  // namespace

extern "C" {

int SDL_PollEvent(SDL_Event* event) {
    static auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
    int result = real(event);
    if (result == 0) {
        probe.keysRead = msNow();
    }
    return result;
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static auto real = next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    int result = real(window);
    noteSent();
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static auto real =
        next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    int result = real(window, rects, count);
    noteSent();
    return result;
}

}  // extern "C"
