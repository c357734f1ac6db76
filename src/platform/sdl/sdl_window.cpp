// sdl_window.cpp -- the platform in a real SDL2 window: events, keys, showing the frame.
//
// Every frame is composed in the in-memory back buffer (compositor.cpp); present shows
// what changed. With a real GPU that is a streaming texture scaled by the GPU. Otherwise
// (Mesa's CPU renderers, virtual displays) the changed rectangles are copied, or scaled
// with the project's own scaler, into the window surface and only they are sent to the
// display; a frame that changed nothing sends nothing. What both desktop windows do alike
// (their life, message check, present and key query) is window/desktop_window.cpp; this is
// SDL's side of it (windowSystem, showDamage).
#include <SDL.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl/sdl_gamepad.h"
#include "platform/window/desktop_window.h"

namespace platform {
namespace {

constexpr SDL_Scancode kSdlScanCodes[kKeyCount] = {
    SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE, SDL_SCANCODE_UP,
    SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT,  SDL_SCANCODE_END};

struct WindowState {
    bool repaintAll = true;  // the window's pixels are unknown: show the whole frame

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // only on the GPU path
    SDL_Texture* texture = nullptr;
    bool vsyncPaces = false;  // the GPU waits for a 60 Hz vertical blank at present

    // The surface path: the surface last shown on, where the picture sits in it, and how
    // the back buffer maps to that size.
    SDL_Surface* surface = nullptr;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    SDL_Rect picture = {};
    detail::ScaleMap scale;
    std::vector<uint32_t> converted;  // rows in xRGB for surfaces of other layouts

    bool fitting = false;  // shown, not yet fitted to the window manager's frame
    Uint32 shownAt = 0;    // SDL ticks

    double lastCheck = 0.0;  // seconds: the last message check, where a frame starts
};

WindowState state;

// Memory the first frame writes (the back buffer, the window surface), faulted in by the
// picture helper thread before it decodes, so that the first frame need not wait for the
// kernel to supply its pages.
struct MemoryRange {
    const void* memory;
    size_t bytes;
};
MemoryRange warmRanges[2] = {};
int32_t warmCount = 0;

// Faults the pages of a range in without writing to them, so it may run while the main
// thread uses the memory. Where the kernel cannot, nothing happens.
void faultIn(const MemoryRange& range) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto start = reinterpret_cast<uintptr_t>(range.memory) & ~(page - 1);
    auto end = reinterpret_cast<uintptr_t>(range.memory) + range.bytes;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)range;
#endif
}

void warmMemory() {
    for (int32_t i = 0; i < warmCount; ++i) {
        faultIn(warmRanges[i]);
    }
}

// Says why no window opens, and lets SDL go; false.
bool refuseWindow() {
    std::fprintf(stderr, "talvorin: cannot open a window: %s\n", SDL_GetError());
    SDL_Quit();
    return false;
}

// SDL falls back to drivers that show nothing (offscreen, dummy) when there is no display;
// a game nobody can see must not start, so those are used only when asked for by name.
bool startVideo() {
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) {
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        bool showsNothing = std::strcmp(name, "offscreen") == 0 ||
                            std::strcmp(name, "dummy") == 0 || std::strcmp(name, "evdev") == 0;
        // Without a runtime folder no Wayland compositor can be reached.
        bool noWayland =
            std::strcmp(name, "wayland") == 0 && SDL_getenv("XDG_RUNTIME_DIR") == nullptr;
        if (showsNothing || noWayland) {
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            return true;
        }
    }
    SDL_SetError("no display found (DISPLAY or WAYLAND_DISPLAY is not set, or the server is gone)");
    return false;
}

// Mesa's CPU renderers name themselves in the GL renderer string.
bool isSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0) {
        return true;
    }
    if (std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) {
        return true;
    }
    constexpr unsigned int kGlRenderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(getString(kGlRenderer));
    if (name == nullptr) {
        return true;
    }
    return std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
           std::strstr(name, "swrast") != nullptr || std::strstr(name, "Software") != nullptr;
}

int displayRefreshRate() {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(state.window);
    if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) {
        return 0;
    }
    return mode.refresh_rate;
}

// A GPU can only be behind the display where a DRM device exists and software GL is not
// forced; asked first, because creating a GL renderer just to find Mesa's CPU renderer
// behind it costs tens of milliseconds and megabytes at start-up.
bool mayHaveGpu() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr ||
        (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        return false;
    }
    const char* software = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
    if (software != nullptr && std::strcmp(software, "0") != 0 && *software != '\0') {
        return false;
    }
    struct stat info;
    for (const char* device :
         {"/dev/dri/renderD128", "/dev/dri/renderD129", "/dev/dri/card0", "/dev/dri/card1"}) {
        if (stat(device, &info) == 0) {
            return true;
        }
    }
    return false;
}

// The GPU path's texture and renderer, where there are any, are destroyed.
void dropRenderer() {
    if (SDL_Texture* texture = std::exchange(state.texture, nullptr)) {
        SDL_DestroyTexture(texture);
    }
    if (SDL_Renderer* renderer = std::exchange(state.renderer, nullptr)) {
        SDL_DestroyRenderer(renderer);
    }
}

// Uses a texture only where a real GPU scales and shows it; otherwise the window surface.
void chooseWayToShow() {
    state.vsyncPaces = false;
    if (!mayHaveGpu()) {
        return;
    }
    int refresh = displayRefreshRate();
    bool sixtyHertz = refresh >= 59 && refresh <= 61;
    Uint32 flags = SDL_RENDERER_ACCELERATED | (sixtyHertz ? SDL_RENDERER_PRESENTVSYNC : 0);
    state.renderer = SDL_CreateRenderer(state.window, -1, flags);
    if (state.renderer != nullptr && !isSoftwareGl(state.renderer)) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        SDL_RenderSetLogicalSize(state.renderer, kScreenWidth, kScreenHeight);
        state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
        if (state.texture != nullptr) {
            SDL_RendererInfo info;
            SDL_GetRendererInfo(state.renderer, &info);
            state.vsyncPaces = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
            return;
        }
    }
    dropRenderer();
}

// 1920 x 1080 where the usable display area holds it with the window frame, else the
// largest 16:9 size that does.
void fitWindowToDisplay() {
    SDL_Rect usable;
    int display = std::max(SDL_GetWindowDisplayIndex(state.window), 0);
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) {
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(state.window, &top, &left, &bottom, &right);
    int roomWidth = usable.w - left - right;
    int roomHeight = usable.h - top - bottom;
    detail::ClientSize size = detail::fittedClientSize(roomWidth, roomHeight);
    // Positions are those of the client area: the frame goes around it, inside the room.
    SDL_SetWindowSize(state.window, size.width, size.height);
    SDL_SetWindowPosition(state.window, usable.x + left + (roomWidth - size.width) / 2,
                          usable.y + top + (roomHeight - size.height) / 2);
}

// The window manager tells the size of its frame a little after the window is shown;
// without a window manager there is no frame, and the wait ends a quarter second after the
// window was shown. The game loads its pictures and draws its first frame meanwhile: the
// wait ends at the first present, where the window is fitted again before anything shows.
void finishFitting() {
    constexpr Uint32 kMaxWaitMs = 250;
    while (SDL_GetTicks() - state.shownAt < kMaxWaitMs) {
        SDL_PumpEvents();
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(state.window, &top, &left, &bottom, &right) == 0 &&
            (top | left | bottom | right) != 0) {
            break;
        }
        SDL_Delay(5);
    }
    fitWindowToDisplay();
    SDL_RaiseWindow(state.window);
    state.fitting = false;
}

// F11 or Alt+Enter: desktop full screen and back, the picture kept 16:9 with black bars
// and the pointer hidden. The game goes on as it was: the same frame, keys and pacing.
void toggleFullScreen() {
    bool full = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(state.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    state.repaintAll = true;
}

void handleKey(const SDL_KeyboardEvent& key) {
    if (key.type == SDL_KEYDOWN && key.repeat == 0) {
        bool alt = (key.keysym.mod & KMOD_ALT) != 0;
        if (key.keysym.scancode == SDL_SCANCODE_F11 ||
            (alt && key.keysym.scancode == SDL_SCANCODE_RETURN)) {
            toggleFullScreen();  // this Enter belongs to the switch, not to the game
            return;
        }
    }
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (key.keysym.scancode == kSdlScanCodes[i]) {
            detail::keyboardEvent(i, key.type == SDL_KEYDOWN, key.repeat != 0);
        }
    }
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            detail::windowClosed();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handleKey(event.key);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    detail::windowClosed();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    detail::windowFocused();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    detail::windowRestored(
                        (SDL_GetWindowFlags(state.window) & SDL_WINDOW_INPUT_FOCUS) != 0);
                    state.repaintAll = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    detail::windowUnfocused();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    detail::windowMinimised();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_SHOWN:
                    state.repaintAll = true;
                    break;
                default:
                    break;
            }
            break;
        default:
            gamepad::handleEvent(event);
            break;
    }
}

bool isXrgb(const SDL_Surface* surface) {
    return surface->format->format == SDL_PIXELFORMAT_RGB888 ||
           surface->format->format == SDL_PIXELFORMAT_ARGB8888;
}

// A new or resized surface: where the picture goes in it, and how it is scaled there.
void adoptSurface(SDL_Surface* surface) {
    state.surface = surface;
    state.surfaceWidth = surface->w;
    state.surfaceHeight = surface->h;
    detail::Rect picture = detail::letterbox(surface->w, surface->h);
    state.picture = SDL_Rect{picture.x, picture.y, picture.width, picture.height};
    if (state.picture.w != kScreenWidth || state.picture.h != kScreenHeight) {
        state.scale = detail::makeScaleMap(state.picture.w, state.picture.h);
    }
    state.repaintAll = true;
}

// Puts the target rectangle `area` (picture coordinates) of the frame into the surface:
// copied where the picture is 1:1, scaled otherwise; converted when the surface is not xRGB.
void putArea(SDL_Surface* surface, const detail::Rect& area, bool scaled) {
    const uint32_t* frame = detail::backBuffer();
    bool direct = isXrgb(surface);
    int32_t pitch = direct ? surface->pitch / 4 : area.width;
    uint32_t* target;
    if (direct) {
        target = static_cast<uint32_t*>(surface->pixels) +
                 static_cast<size_t>(state.picture.y + area.y) * pitch + state.picture.x + area.x;
    } else {
        state.converted.resize(static_cast<size_t>(area.width) * area.height);
        target = state.converted.data();
    }
    if (scaled) {
        detail::scaleArea(state.scale, frame, area, target, pitch);
    } else {
        for (int32_t row = 0; row < area.height; ++row) {
            std::memcpy(target + static_cast<size_t>(row) * pitch,
                        frame + static_cast<size_t>(area.y + row) * kScreenWidth + area.x,
                        static_cast<size_t>(area.width) * sizeof(uint32_t));
        }
    }
    if (!direct) {
        auto* dst = static_cast<uint8_t*>(surface->pixels) +
                    static_cast<size_t>(state.picture.y + area.y) * surface->pitch +
                    static_cast<size_t>(state.picture.x + area.x) * surface->format->BytesPerPixel;
        SDL_ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_ARGB8888, state.converted.data(),
                          area.width * 4, surface->format->format, dst, surface->pitch);
    }
}

// Shows the damage through the window surface: only the changed rectangles are put into
// the surface and sent to the display. A new surface, an expose or a restore shows all.
void showOnSurface(const detail::Damage& damage) {
    SDL_Surface* surface = SDL_GetWindowSurface(state.window);
    if (surface == nullptr) {
        return;
    }
    if (surface != state.surface || surface->w != state.surfaceWidth ||
        surface->h != state.surfaceHeight) {
        adoptSurface(surface);
    }
    bool scaled = state.picture.w != kScreenWidth || state.picture.h != kScreenHeight;
    SDL_LockSurface(surface);
    if (state.repaintAll || damage.everything) {
        bool bars = state.picture.w != surface->w || state.picture.h != surface->h;
        if (state.repaintAll && bars) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        }
        putArea(surface, detail::Rect{0, 0, state.picture.w, state.picture.h}, scaled);
        SDL_UnlockSurface(surface);
        if (state.repaintAll) {
            SDL_UpdateWindowSurface(state.window);
        } else {
            SDL_UpdateWindowSurfaceRects(state.window, &state.picture, 1);
        }
        state.repaintAll = false;
        return;
    }
    SDL_Rect sent[detail::kMaxDamageRects];
    int count = 0;
    for (int32_t i = 0; i < damage.count; ++i) {
        detail::Rect area =
            scaled ? detail::scaledArea(state.scale, damage.rects[i]) : damage.rects[i];
        if (area.width <= 0 || area.height <= 0) {
            continue;
        }
        putArea(surface, area, scaled);
        sent[count++] =
            SDL_Rect{state.picture.x + area.x, state.picture.y + area.y, area.width, area.height};
    }
    SDL_UnlockSurface(surface);
    if (count > 0) {
        SDL_UpdateWindowSurfaceRects(state.window, sent, count);
    }
}

void showOnTexture(const detail::Damage& damage) {
    const uint32_t* frame = detail::backBuffer();
    if (damage.everything || state.repaintAll) {
        SDL_UpdateTexture(state.texture, nullptr, frame, kScreenWidth * 4);
    } else if (damage.count == 0) {
        return;  // nothing changed: nothing to send, and present's pacing does the waiting
    } else {
        for (int32_t i = 0; i < damage.count; ++i) {
            const detail::Rect& r = damage.rects[i];
            SDL_Rect rect{r.x, r.y, r.width, r.height};
            SDL_UpdateTexture(state.texture, &rect,
                              frame + static_cast<size_t>(r.y) * kScreenWidth + r.x,
                              kScreenWidth * 4);
        }
    }
    state.repaintAll = false;
    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
    SDL_RenderCopy(state.renderer, state.texture, nullptr, nullptr);
    SDL_RenderPresent(state.renderer);
}

void showFrame(const detail::Damage& damage) {
    if (state.texture != nullptr) {
        showOnTexture(damage);
    } else {
        showOnSurface(damage);
    }
}

}  // namespace

namespace detail {

namespace windowSystem {

bool openWindow(const char* title, bool windowed, HelperWork* helperFirst) {
    // The window surface is filled by the CPU; SDL must not put a renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!startVideo()) {
        return refuseWindow();
    }
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!windowed) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    state.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    kScreenWidth, kScreenHeight, flags);
    if (state.window == nullptr) {
        return refuseWindow();
    }
    SDL_SetWindowMinimumSize(state.window, kMinimumClientWidth, kMinimumClientHeight);
    // A renderer may rebuild the window, so it is chosen first. The window manager's frame
    // is only known once the window is shown, so the fit is made again then.
    chooseWayToShow();
    fitWindowToDisplay();
    SDL_ShowWindow(state.window);
    state.shownAt = SDL_GetTicks();
    state.fitting = true;
    // A helper thread faults in the back buffer and the window surface, then decodes the
    // pictures the game loads next, while this thread goes on to its first frame.
    warmCount = 0;
    if (state.texture == nullptr) {
        SDL_Surface* surface = SDL_GetWindowSurface(state.window);
        if (surface != nullptr) {
            warmRanges[warmCount++] =
                MemoryRange{surface->pixels, static_cast<size_t>(surface->pitch) * surface->h};
        }
    }
    warmRanges[warmCount++] =
        MemoryRange{backBuffer(), sizeof(uint32_t) * kScreenWidth * kScreenHeight};
    state.repaintAll = true;
    state.surface = nullptr;
    state.lastCheck = 0.0;
    *helperFirst = warmMemory;
    return true;
}

void startWindow() {
    gamepad::start();
}

void closeWindow() {
    gamepad::stop();
    dropRenderer();
    SDL_DestroyWindow(state.window);
    state.window = nullptr;
    SDL_Quit();
}

double secondsNow() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A window uncovered while paused is shown again at once, still at the frame it stopped at.
bool handleNextMessage(bool wait) {
    SDL_Event event;
    if ((wait ? SDL_WaitEvent(&event) : SDL_PollEvent(&event)) == 0) {
        return false;
    }
    handleEvent(event);
    if (wait && state.repaintAll) {
        showFrame(Damage{});
    }
    return true;
}

// SDL hands the pads over as events.
void messagesChecked() {
    state.lastCheck = secondsNow();
}

// With vsync, showing the frame waits for the display's vertical blank: the frame has then
// taken more than half a period since its message check.
bool displayPacedFrame() {
    return state.vsyncPaces && state.lastCheck > 0.0 &&
           secondsNow() - state.lastCheck >= kFramePeriod / 2;
}

}  // namespace windowSystem

// The window is fitted to the window manager's frame before anything shows.
void showDamage(const Damage& damage) {
    if (state.fitting) {
        finishFitting();
    }
    showFrame(damage);
}

}  // namespace detail

}  // namespace platform
