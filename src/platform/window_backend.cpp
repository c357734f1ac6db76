// window_backend.cpp -- the platform in a real SDL2 window: events, keys, showing the frame.
//
// Every frame is composed in the in-memory back buffer (back_buffer.cpp); present only
// shows it. With a real GPU that is a streaming texture scaled by the GPU; with a software
// renderer (Mesa's llvmpipe, virtual displays) the picture goes straight to the window
// surface, copying only the bands that changed, which is far cheaper than a renderer.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "image_store.h"
#include "key_table.h"
#include "platform.h"

namespace platform {
namespace {

constexpr double kFramePeriod = 1.0 / 60.0;  // seconds; the game's pace on every display
constexpr int32_t kBandRows = 36;            // rows compared and copied together
constexpr int32_t kMinimumWidth = 320;

constexpr SDL_Scancode kSdlScanCodes[kKeyCount] = {
    SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE, SDL_SCANCODE_UP,
    SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT,  SDL_SCANCODE_END};

struct WindowState {
    bool windowed = true;
    const char* title = "";
    bool running = false;
    bool closed = false;
    bool paused = false;
    bool hadFocus = false;
    bool repaintAll = true;  // the window's pixels are unknown: show every band
    bool tapped[kKeyCount] = {};

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // only on the GPU path
    SDL_Texture* texture = nullptr;
    bool vsyncPaces = false;  // the GPU waits for a 60 Hz vertical blank at present

    Uint64 lastPresent = 0;  // performance-counter ticks
    Uint64 nextDeadline = 0;
};

WindowState state;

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

void resetPacing() {
    state.lastPresent = 0;
    state.nextDeadline = 0;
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

// Uses a texture only where a real GPU scales and shows it; otherwise the window surface.
void chooseWayToShow() {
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
    if (state.renderer != nullptr) {
        SDL_DestroyRenderer(state.renderer);
        state.renderer = nullptr;
    }
    state.vsyncPaces = false;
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
    int width = kScreenWidth;
    int height = kScreenHeight;
    if (roomWidth < width || roomHeight < height) {
        width = std::min(roomWidth, roomHeight * 16 / 9);
        height = width * 9 / 16;
        width = std::max(width, kMinimumWidth);
        height = std::max(height, kMinimumWidth * 9 / 16);
    }
    // Positions are those of the client area: the frame goes around it, inside the room.
    SDL_SetWindowSize(state.window, width, height);
    SDL_SetWindowPosition(state.window, usable.x + left + (roomWidth - width) / 2,
                          usable.y + top + (roomHeight - height) / 2);
}

// The window manager tells the size of its frame a little after the window is shown;
// without a window manager there is no frame, and the wait ends after a quarter second.
void waitForFrame() {
    constexpr Uint32 kMaxWaitMs = 250;
    Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < kMaxWaitMs) {
        SDL_PumpEvents();
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(state.window, &top, &left, &bottom, &right) == 0 &&
            (top | left | bottom | right) != 0) {
            return;
        }
        SDL_Delay(10);
    }
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            state.closed = true;
            break;
        case SDL_KEYDOWN:
            for (int32_t i = 0; i < kKeyCount; ++i) {
                if (event.key.keysym.scancode == kSdlScanCodes[i]) {
                    state.tapped[i] = true;
                }
            }
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    state.closed = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    state.hadFocus = true;
                    state.paused = false;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    state.paused = false;
                    state.repaintAll = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // A window that never had focus (no window manager) keeps running.
                    state.paused = state.paused || state.hadFocus;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    state.paused = true;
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
            break;
    }
}

// Where the back buffer lands in a window of the given size: as large as fits, centred.
SDL_Rect letterbox(int windowWidth, int windowHeight) {
    SDL_Rect rect;
    if (static_cast<int64_t>(windowWidth) * kScreenHeight <=
        static_cast<int64_t>(windowHeight) * kScreenWidth) {
        rect.w = windowWidth;
        rect.h = static_cast<int>(static_cast<int64_t>(windowWidth) * kScreenHeight / kScreenWidth);
    } else {
        rect.h = windowHeight;
        rect.w =
            static_cast<int>(static_cast<int64_t>(windowHeight) * kScreenWidth / kScreenHeight);
    }
    rect.x = (windowWidth - rect.w) / 2;
    rect.y = (windowHeight - rect.h) / 2;
    return rect;
}

// Same size and a 32-bit xRGB layout: copy the bands that differ from what the window holds.
void showUnscaled(SDL_Surface* surface, const uint32_t* pixels) {
    SDL_Rect bands[kScreenHeight / kBandRows + 1];
    int count = 0;
    size_t rowBytes = kScreenWidth * sizeof(uint32_t);
    SDL_LockSurface(surface);
    for (int top = 0; top < kScreenHeight; top += kBandRows) {
        int rows = std::min(kBandRows, kScreenHeight - top);
        bool changed = state.repaintAll;
        for (int row = top; row < top + rows && !changed; ++row) {
            auto* dst =
                static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch;
            changed =
                std::memcmp(dst, pixels + static_cast<size_t>(row) * kScreenWidth, rowBytes) != 0;
        }
        if (!changed) {
            continue;
        }
        for (int row = top; row < top + rows; ++row) {
            auto* dst =
                static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch;
            std::memcpy(dst, pixels + static_cast<size_t>(row) * kScreenWidth, rowBytes);
        }
        if (count > 0 && bands[count - 1].y + bands[count - 1].h == top) {
            bands[count - 1].h += rows;  // neighbouring bands go out as one rectangle
        } else {
            bands[count++] = SDL_Rect{0, top, kScreenWidth, rows};
        }
    }
    SDL_UnlockSurface(surface);
    if (count > 0) {
        SDL_UpdateWindowSurfaceRects(state.window, bands, count);
    }
}

// Any other window size: scale with the aspect kept, black bars around.
void showScaled(SDL_Surface* surface, uint32_t* pixels) {
    bool sameLayout = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    // The back buffer wrapped, without a copy, in the window's own layout where it is xRGB.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels, kScreenWidth, kScreenHeight, 32, kScreenWidth * 4,
        sameLayout ? surface->format->format : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    if (source == nullptr) {
        return;
    }
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_Rect target = letterbox(surface->w, surface->h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (!sameLayout || SDL_SoftStretchLinear(source, nullptr, surface, &target) != 0) {
        SDL_BlitScaled(source, nullptr, surface, &target);
    }
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(state.window);
}

void showOnSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(state.window);
    if (surface == nullptr) {
        return;
    }
    uint32_t* pixels = detail::backBuffer();
    bool xrgb = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (xrgb && surface->w == kScreenWidth && surface->h == kScreenHeight) {
        showUnscaled(surface, pixels);
    } else {
        showScaled(surface, pixels);
    }
    state.repaintAll = false;
}

void showOnTexture() {
    SDL_UpdateTexture(state.texture, nullptr, detail::backBuffer(), kScreenWidth * 4);
    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
    SDL_RenderCopy(state.renderer, state.texture, nullptr, nullptr);
    SDL_RenderPresent(state.renderer);
}

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Holds the loop to one frame per 1/60 s by sleeping to a deadline that advances by whole
// periods, so the average is exact. Where a 60 Hz vertical blank has already made the wait,
// nothing more is added.
void paceFrame() {
    Uint64 frequency = SDL_GetPerformanceFrequency();
    auto period = static_cast<Uint64>(kFramePeriod * static_cast<double>(frequency));
    Uint64 now = SDL_GetPerformanceCounter();
    bool vsyncWaited =
        state.vsyncPaces && state.lastPresent != 0 && now - state.lastPresent >= period / 2;
    if (vsyncWaited || state.nextDeadline == 0 || now > state.nextDeadline + 4 * period) {
        state.nextDeadline = now + period;  // start afresh: first frame, a pause, or far behind
    } else {
        if (now < state.nextDeadline) {
            sleepSeconds(static_cast<double>(state.nextDeadline - now) /
                         static_cast<double>(frequency));
        }
        state.nextDeadline += period;
    }
    state.lastPresent = SDL_GetPerformanceCounter();
}

}  // namespace

void useWindowedMode(int32_t windowed) {
    state.windowed = windowed != 0;
}
void setWindowTitle(const char* title) {
    state.title = title != nullptr ? title : "";
}

bool startUp() {
    if (state.running) {
        return true;
    }
    // The window surface is filled by the CPU; SDL must not put a renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!startVideo()) {
        std::fprintf(stderr, "talvorin: cannot open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!state.windowed) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    state.window = SDL_CreateWindow(state.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    kScreenWidth, kScreenHeight, flags);
    if (state.window == nullptr) {
        std::fprintf(stderr, "talvorin: cannot open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    SDL_SetWindowMinimumSize(state.window, kMinimumWidth, kMinimumWidth * 9 / 16);
    // A renderer may rebuild the window, so it is chosen first. The window manager's frame
    // is only known once the window is shown, so the fit is made again then.
    chooseWayToShow();
    fitWindowToDisplay();
    SDL_ShowWindow(state.window);
    waitForFrame();
    fitWindowToDisplay();
    SDL_RaiseWindow(state.window);
    state.running = true;
    state.closed = false;
    state.paused = false;
    state.hadFocus = false;
    state.repaintAll = true;
    std::fill(std::begin(state.tapped), std::end(state.tapped), false);
    resetPacing();
    return true;
}

void shutDown() {
    if (!state.running) {
        return;
    }
    state.running = false;
    detail::releaseAllImages();
    if (state.texture != nullptr) {
        SDL_DestroyTexture(state.texture);
        state.texture = nullptr;
    }
    if (state.renderer != nullptr) {
        SDL_DestroyRenderer(state.renderer);
        state.renderer = nullptr;
    }
    SDL_DestroyWindow(state.window);
    state.window = nullptr;
    SDL_Quit();
}

void setScreenMode(int32_t, int32_t, int32_t, int32_t) {
    // The back buffer is always 1920 x 1080 and the window was sized for it at start-up;
    // the refresh rate would only matter in full screen, which the game does not use.
}

int32_t checkMessages() {
    if (!state.running) {
        return 1;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handleEvent(event);
    }
    // Minimised or in the background: sleep on the event queue until it is back.
    if (state.paused && !state.closed) {
        while (state.paused && !state.closed && SDL_WaitEvent(&event) != 0) {
            handleEvent(event);
        }
        resetPacing();
    }
    return state.closed ? 1 : 0;
}

void present() {
    if (!state.running) {
        return;
    }
    if (state.texture != nullptr) {
        showOnTexture();
    } else {
        showOnSurface();
    }
    paceFrame();
    // A tap seen since the last frame has now been answered by one whole frame.
    std::fill(std::begin(state.tapped), std::end(state.tapped), false);
}

int32_t isKeyHeld(int32_t scanCode) {
    int32_t index = keyIndex(scanCode);
    if (!state.running || index < 0) {
        return 0;
    }
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return (keys[kSdlScanCodes[index]] != 0 || state.tapped[index]) ? 1 : 0;
}

}  // namespace platform
