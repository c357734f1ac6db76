// present_probe.cpp -- a library preloaded (LD_PRELOAD) into the game or the plain SDL2 loop
// by the window benchmark. It notes when the second frame reaches the display (the first
// title frame: both programs show a black frame first) and the peak memory by then, and
// counts the frames shown. Nothing in the game knows about it.
//
// TALVORIN_PROBE names the file the figures are appended to, as "name=value" lines.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int framesShown = 0;

double nowSeconds() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long peakResidentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kb;
}

void noteFrame() {
    if (++framesShown != 2) {
        return;
    }
    const char* path = std::getenv("TALVORIN_PROBE");
    std::FILE* out = path != nullptr ? std::fopen(path, "a") : nullptr;
    if (out != nullptr) {
        std::fprintf(out, "title_shown_at=%.6f\npeak_rss_kb=%ld\n", nowSeconds(), peakResidentKb());
        std::fclose(out);
    }
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static auto real = next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    int result = real(window);
    noteFrame();
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static auto real =
        next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    int result = real(window, rects, count);
    noteFrame();
    return result;
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static auto real = next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    real(renderer);
    noteFrame();
}

}  // extern "C"
