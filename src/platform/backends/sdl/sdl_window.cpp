// sdl_window.cpp -- the platform in a real SDL2 window: events, keys, showing the frame.
//
// Every frame is composed in the in-memory back buffer (compositor.cpp); present shows
// what changed. With a real GPU that is a streaming texture scaled by the GPU. Otherwise
// (Mesa's CPU renderers, virtual displays) the changed rectangles are copied, or scaled
// with the project's own scaler, into a picture of the window's size in pixels and only
// they are sent to the display; a frame that changed nothing sends nothing. That picture
// is the window surface where the display system has one of its own (X11); on Wayland,
// which has none, it is a texture of the window's size in pixels that a renderer copies
// 1:1 (so at an output scale of 2 the picture is drawn at the physical size). What both
// desktop windows do alike (their life, message check, present and key query) is
// backends/desktop_window.cpp; this is SDL's side of it (windowSystem, showDamage).
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/desktop_window.h"
#include "platform/backends/sdl/sdl_gamepad.h"

namespace platform {
namespace {

constexpr SDL_Scancode kSdlScanCodes[kKeyCount] = {
    SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE, SDL_SCANCODE_UP,
    SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT,  SDL_SCANCODE_END};

// How frames reach the window.
enum class ShowPath {
    Surface,  // the window surface, filled by the CPU (a display system's own, as X11's)
    Copy,     // a picture of the window's size in pixels, filled by the CPU, copied 1:1 by
              // a renderer (Wayland, which has no window surface of its own)
    Gpu,      // the 1920 x 1080 frame in a texture, scaled by the GPU
};

struct WindowState {
    bool repaintAll = true;  // the window's pixels are unknown: show the whole frame

    SDL_Window* window = nullptr;
    ShowPath path = ShowPath::Surface;
    SDL_Renderer* renderer = nullptr;  // the GPU and copy paths
    SDL_Texture* texture = nullptr;
    bool vsyncPaces = false;  // the GPU waits for a 60 Hz vertical blank at present

    // The CPU paths: the picture last shown on (the window surface, or the copy path's
    // image), its size, where the frame sits in it, and how the back buffer maps to that.
    SDL_Surface* surface = nullptr;
    int canvasWidth = 0;
    int canvasHeight = 0;
    SDL_Rect picture = {};
    detail::ScaleMap scale;
    std::vector<uint32_t> converted;  // rows in xRGB for surfaces of other layouts
    std::vector<uint32_t> image;      // the copy path's picture, opaque, as its texture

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

// Why no window could open, for refuseWindow's line: SDL's error where it is empty.
char refusal[320] = {};

// Says why no window opens, and lets SDL go; false.
bool refuseWindow() {
    std::fprintf(stderr, "talvorin: cannot open a window: %s\n",
                 refusal[0] != '\0' ? refusal : SDL_GetError());
    SDL_Quit();
    return false;
}

// SDL's errors about the display are held back for the rest of a message check: SDL logs
// one when the display server has gone away and then asks the game to quit, and the game
// says that in a line of its own and ends with a failure. Any other is shown as SDL would.
struct HeldLog {
    bool held = false;
    int category = 0;
    SDL_LogPriority priority = SDL_LOG_PRIORITY_ERROR;
    char message[512] = {};
};
HeldLog heldLog;
SDL_LogOutputFunction sdlLogOutput = nullptr;
void* sdlLogData = nullptr;

void passOnLog(int category, SDL_LogPriority priority, const char* message) {
    if (sdlLogOutput != nullptr) {
        sdlLogOutput(sdlLogData, category, priority, message);
    }
}

void logOutput(void*, int category, SDL_LogPriority priority, const char* message) {
    if (category == SDL_LOG_CATEGORY_VIDEO && priority >= SDL_LOG_PRIORITY_ERROR && !heldLog.held) {
        heldLog.held = true;
        heldLog.category = category;
        heldLog.priority = priority;
        std::snprintf(heldLog.message, sizeof heldLog.message, "%s", message);
        return;
    }
    passOnLog(category, priority, message);
}

void releaseHeldLog() {
    if (heldLog.held) {
        heldLog.held = false;
        passOnLog(heldLog.category, heldLog.priority, heldLog.message);
    }
}

// SDL's Wayland keyboard before 2.30.1 can crash on a keymap that comes after the
// modifiers (SDL 2.26, Debian 12's, does at the first key of a second keyboard, such as a
// virtual one). With those, Wayland is used only when asked for by name
// (SDL_VIDEODRIVER=wayland); X11 (XWayland, where a Wayland desktop runs it) otherwise.
bool waylandKeyboardIsSound() {
    SDL_version version;
    SDL_GetVersion(&version);
    if (version.major != 2) {
        return version.major > 2;
    }
    return version.minor > 30 || (version.minor == 30 && version.patch >= 1);
}

// SDL falls back to drivers that show nothing (offscreen, dummy) when there is no display;
// a game nobody can see must not start, so those are used only when asked for by name.
// True when `name` is a driver to try, in SDL's order of preference; else why not, in
// refusal where nothing better has been said yet.
bool mayTryDriver(const char* name) {
    bool showsNothing = std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 ||
                        std::strcmp(name, "evdev") == 0;
    if (showsNothing) {
        return false;
    }
    if (std::strcmp(name, "wayland") != 0) {
        return true;
    }
    // Without a runtime folder no Wayland compositor can be reached.
    if (SDL_getenv("XDG_RUNTIME_DIR") == nullptr) {
        return false;
    }
    if (!waylandKeyboardIsSound()) {
        if (refusal[0] == '\0' && SDL_getenv("WAYLAND_DISPLAY") != nullptr &&
            SDL_getenv("DISPLAY") == nullptr) {
            SDL_version version;
            SDL_GetVersion(&version);
            std::snprintf(refusal, sizeof refusal,
                          "SDL %d.%d.%d's Wayland keyboard can crash the game, and there is no "
                          "X server (DISPLAY) to use instead; SDL_VIDEODRIVER=wayland uses "
                          "Wayland anyway",
                          version.major, version.minor, version.patch);
        }
        return false;
    }
    return true;
}

// TALVORIN_GPU=1 takes the GPU path wherever SDL makes an accelerated renderer, Mesa's CPU
// renderers included (how the tests reach that path without a GPU); TALVORIN_GPU=0 never.
// -1 where it is not set to either.
int gpuOverride() {
    const char* value = SDL_getenv("TALVORIN_GPU");
    if (value == nullptr) {
        return -1;
    }
    if (std::strcmp(value, "1") == 0) {
        return 1;
    }
    return std::strcmp(value, "0") == 0 ? 0 : -1;
}

// Mesa's CPU renderers name themselves in the GL renderer string.
bool isSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0) {
        return true;
    }
    if (std::strncmp(info.name, "opengl", 6) != 0 || gpuOverride() == 1) {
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
bool gpuMayBeThere() {
    if (gpuOverride() >= 0) {
        return gpuOverride() == 1;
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

bool mayHaveGpu() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr &&
           (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0) &&
           gpuMayBeThere();
}

// The texture and renderer of the GPU or copy path, where there are any, are destroyed.
void dropRenderer() {
    if (SDL_Texture* texture = std::exchange(state.texture, nullptr)) {
        SDL_DestroyTexture(texture);
    }
    if (SDL_Renderer* renderer = std::exchange(state.renderer, nullptr)) {
        SDL_DestroyRenderer(renderer);
    }
    state.image = std::vector<uint32_t>();
    state.path = ShowPath::Surface;
}

// SDL's renderers draw with GL (through EGL on Wayland). Where that cannot be loaded, SDL
// 2.32 crashes in SDL_CreateRenderer as it rebuilds the window for GL, so this is asked
// first; where it can, it stays loaded until the caller's SDL_GL_UnloadLibrary.
bool glCanLoad() {
    return SDL_GL_LoadLibrary(nullptr) == 0;
}

// Uses a texture only where a real GPU scales and shows it (a renderer may rebuild the
// window, so this comes before anything else is made for it). Where TALVORIN_GPU=1 asks
// for it, a line on stdout says whether it was taken.
void chooseGpuPath() {
    state.vsyncPaces = false;
    if (!mayHaveGpu()) {
        return;
    }
    if (!glCanLoad()) {
        if (gpuOverride() == 1) {
            std::printf(
                "talvorin: TALVORIN_GPU=1, but SDL cannot load GL (%s): frames go "
                "through the CPU\n",
                SDL_GetError());
            std::fflush(stdout);
        }
        return;
    }
    int refresh = displayRefreshRate();
    bool sixtyHertz = refresh >= 59 && refresh <= 61;
    Uint32 flags = SDL_RENDERER_ACCELERATED | (sixtyHertz ? SDL_RENDERER_PRESENTVSYNC : 0);
    state.renderer = SDL_CreateRenderer(state.window, -1, flags);
    SDL_GL_UnloadLibrary();
    if (state.renderer != nullptr && !isSoftwareGl(state.renderer)) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        SDL_RenderSetLogicalSize(state.renderer, kScreenWidth, kScreenHeight);
        state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
        if (state.texture != nullptr) {
            SDL_RendererInfo info;
            SDL_GetRendererInfo(state.renderer, &info);
            state.vsyncPaces = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
            state.path = ShowPath::Gpu;
            if (gpuOverride() == 1) {
                std::printf(
                    "talvorin: TALVORIN_GPU=1: frames go through SDL's %s renderer, "
                    "scaled by it\n",
                    info.name);
                std::fflush(stdout);
            }
            return;
        }
    }
    if (gpuOverride() == 1) {
        std::printf(
            "talvorin: TALVORIN_GPU=1, but SDL made no renderer for it (%s): frames go "
            "through the CPU\n",
            SDL_GetError());
        std::fflush(stdout);
    }
    dropRenderer();
}

// A new size of the CPU paths' picture: where the frame goes in it, and how it is scaled.
void adoptCanvasSize(int width, int height) {
    state.canvasWidth = width;
    state.canvasHeight = height;
    detail::Rect picture = detail::letterbox(width, height);
    state.picture = SDL_Rect{picture.x, picture.y, picture.width, picture.height};
    if (state.picture.w != kScreenWidth || state.picture.h != kScreenHeight) {
        state.scale = detail::makeScaleMap(state.picture.w, state.picture.h);
    }
    state.repaintAll = true;
}

// The copy path's texture and image at the renderer's size in pixels. ARGB, not xRGB:
// Mesa's CPU renderer copies it a tenth faster (the frame is opaque, and not blended).
bool makeCopyTexture(int width, int height) {
    if (SDL_Texture* texture = std::exchange(state.texture, nullptr)) {
        SDL_DestroyTexture(texture);
    }
    state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, width, height);
    if (state.texture == nullptr) {
        return false;
    }
    SDL_SetTextureBlendMode(state.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(state.texture, SDL_ScaleModeNearest);
    state.image.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    adoptCanvasSize(width, height);
    return true;
}

// The copy path at the renderer's present size; false when it has none yet or no texture
// can be made.
bool fitCopyTexture() {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(state.renderer, &width, &height) != 0 || width <= 0 ||
        height <= 0) {
        return false;
    }
    if (state.texture != nullptr && width == state.canvasWidth && height == state.canvasHeight) {
        return true;
    }
    return makeCopyTexture(width, height);
}

// The CPU fills the window's picture: the window surface where the display system has
// one, else the copy path (no vsync: the game paces itself and sends only what changed).
// False, with why in refusal, when the window can get no picture at all.
bool chooseCpuPath() {
    if (SDL_GetWindowSurface(state.window) != nullptr) {
        state.path = ShowPath::Surface;
        return true;
    }
    if (glCanLoad()) {
        state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_ACCELERATED);
        SDL_GL_UnloadLibrary();
        if (state.renderer != nullptr) {
            state.path = ShowPath::Copy;
            if (fitCopyTexture()) {
                return true;
            }
        }
    }
    std::snprintf(refusal, sizeof refusal,
                  "its %s window can get no picture: SDL has no window surface there, and "
                  "makes no renderer (%s)",
                  SDL_GetCurrentVideoDriver(), SDL_GetError());
    dropRenderer();
    return false;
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

// Whether the window's Wayland connection has failed (the compositor gone), by
// libwayland's own word, asked of the copy SDL uses (never loaded here). SDL 2 then asks
// the game to quit without a word; SDL 3 logs an error first.
// (An SDL built without Wayland has no such window.)
bool waylandConnectionFailed() {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(state.window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_WAYLAND || info.info.wl.display == nullptr) {
        return false;
    }
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        return false;
    }
    using GetError = int (*)(wl_display*);
    auto getError = reinterpret_cast<GetError>(dlsym(library, "wl_display_get_error"));
    bool failed = getError != nullptr && getError(info.info.wl.display) != 0;
    dlclose(library);
    return failed;
#else
    return false;
#endif
}

// SDL asks the game to quit once it has found the display server gone: the game cannot go
// on, and ends with a failure (the frame loop would end it as a player's quit).
[[noreturn]] void displayLost() {
    heldLog.held = false;
    std::fprintf(stderr, "talvorin: the connection to the display (%s) was lost\n",
                 SDL_GetCurrentVideoDriver());
    shutDown();
    std::exit(1);
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            if (heldLog.held || waylandConnectionFailed()) {
                displayLost();
            }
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
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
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

// The CPU paths' picture for one frame: the window surface's pixels, or the copy path's
// image.
struct Canvas {
    uint8_t* pixels;
    int32_t pitch;  // bytes
    Uint32 format;
};

bool isXrgb(Uint32 format) {
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// This frame's canvas, adopted anew where it is new or has another size; false when the
// window has none just now.
bool takeCanvas(Canvas* canvas) {
    if (state.path == ShowPath::Copy) {
        if (!fitCopyTexture()) {
            return false;
        }
        *canvas = Canvas{reinterpret_cast<uint8_t*>(state.image.data()), state.canvasWidth * 4,
                         SDL_PIXELFORMAT_ARGB8888};
        return true;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(state.window);
    if (surface == nullptr) {
        return false;
    }
    if (surface != state.surface || surface->w != state.canvasWidth ||
        surface->h != state.canvasHeight) {
        state.surface = surface;
        adoptCanvasSize(surface->w, surface->h);
    }
    *canvas =
        Canvas{static_cast<uint8_t*>(surface->pixels), surface->pitch, surface->format->format};
    return true;
}

void fillCanvasBlack() {
    if (state.path == ShowPath::Copy) {
        std::fill(state.image.begin(), state.image.end(), 0xFF000000u);
    } else {
        SDL_FillRect(state.surface, nullptr, SDL_MapRGB(state.surface->format, 0, 0, 0));
    }
}

// Puts the target rectangle `area` (picture coordinates) of the frame into the canvas:
// copied where the picture is 1:1, scaled otherwise; converted when it is not xRGB.
void putArea(const Canvas& canvas, const detail::Rect& area, bool scaled) {
    const uint32_t* frame = detail::backBuffer();
    bool direct = isXrgb(canvas.format);
    int32_t pitch = direct ? canvas.pitch / 4 : area.width;
    uint32_t* target;
    if (direct) {
        target = reinterpret_cast<uint32_t*>(canvas.pixels) +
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
        auto* dst =
            canvas.pixels + static_cast<size_t>(state.picture.y + area.y) * canvas.pitch +
            static_cast<size_t>(state.picture.x + area.x) * SDL_BYTESPERPIXEL(canvas.format);
        SDL_ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_ARGB8888, state.converted.data(),
                          area.width * 4, canvas.format, dst, canvas.pitch);
    }
}

// Sends the rectangles of the canvas to the display (all of it where `whole`): the window
// surface's straight, the copy path's through its texture, copied 1:1 to the window.
void sendCanvas(const SDL_Rect* rects, int count, bool whole) {
    if (state.path == ShowPath::Surface) {
        if (whole) {
            SDL_UpdateWindowSurface(state.window);
        } else {
            SDL_UpdateWindowSurfaceRects(state.window, rects, count);
        }
        return;
    }
    int32_t pitch = state.canvasWidth * 4;
    if (whole) {
        SDL_UpdateTexture(state.texture, nullptr, state.image.data(), pitch);
    } else {
        for (int i = 0; i < count; ++i) {
            const SDL_Rect& r = rects[i];
            SDL_UpdateTexture(
                state.texture, &r,
                state.image.data() + static_cast<size_t>(r.y) * state.canvasWidth + r.x, pitch);
        }
    }
    SDL_RenderCopy(state.renderer, state.texture, nullptr, nullptr);
    SDL_RenderPresent(state.renderer);
}

// Shows the damage on the CPU's canvas: only the changed rectangles are put into it and
// sent to the display. A new canvas, an expose or a restore shows all.
void showOnCanvas(const detail::Damage& damage) {
    Canvas canvas;
    if (!takeCanvas(&canvas)) {
        return;
    }
    bool scaled = state.picture.w != kScreenWidth || state.picture.h != kScreenHeight;
    bool surface = state.path == ShowPath::Surface;
    if (surface) {
        SDL_LockSurface(state.surface);
    }
    if (state.repaintAll || damage.everything) {
        bool bars = state.picture.w != state.canvasWidth || state.picture.h != state.canvasHeight;
        if (state.repaintAll && bars) {
            fillCanvasBlack();
        }
        putArea(canvas, detail::Rect{0, 0, state.picture.w, state.picture.h}, scaled);
        if (surface) {
            SDL_UnlockSurface(state.surface);
        }
        sendCanvas(&state.picture, 1, state.repaintAll);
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
        putArea(canvas, area, scaled);
        sent[count++] =
            SDL_Rect{state.picture.x + area.x, state.picture.y + area.y, area.width, area.height};
    }
    if (surface) {
        SDL_UnlockSurface(state.surface);
    }
    if (count > 0) {
        sendCanvas(sent, count, false);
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
    if (state.path == ShowPath::Gpu) {
        showOnTexture(damage);
    } else {
        showOnCanvas(damage);
    }
}

// The window, on the video driver SDL has started, with a way to show frames in it; false
// (nothing of it left, why in refusal or SDL's error) when there is none.
bool openOnDriver(const char* title, bool windowed) {
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!windowed) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    state.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    kScreenWidth, kScreenHeight, flags);
    if (state.window == nullptr) {
        return false;
    }
    SDL_SetWindowMinimumSize(state.window, detail::kMinimumClientWidth,
                             detail::kMinimumClientHeight);
    chooseGpuPath();
    fitWindowToDisplay();
    if (state.path != ShowPath::Gpu && !chooseCpuPath()) {
        SDL_DestroyWindow(state.window);
        state.window = nullptr;
        return false;
    }
    return true;
}

}  // namespace

namespace detail {

namespace windowSystem {

bool openWindow(const char* title, bool windowed, HelperWork* helperFirst) {
    // The window surface is filled by the CPU; SDL must not put a renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    refusal[0] = '\0';
    SDL_LogGetOutputFunction(&sdlLogOutput, &sdlLogData);
    SDL_LogSetOutputFunction(logOutput, nullptr);
    bool opened = false;
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) {
        opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && openOnDriver(title, windowed);
    } else {
        // Without a GPU, Mesa's CPU renderer draws every changed frame of a Wayland window
        // (18-19 ms of CPU a Play frame in a 1920 x 1080 window, against 0.2-0.3 ms through
        // an X server): where an X server (XWayland) is there too, Wayland comes last.
        bool waylandLast = SDL_getenv("DISPLAY") != nullptr && !gpuMayBeThere();
        for (int pass = 0; pass < (waylandLast ? 2 : 1) && !opened; ++pass) {
            for (int i = 0; i < SDL_GetNumVideoDrivers() && !opened; ++i) {
                const char* name = SDL_GetVideoDriver(i);
                bool wayland = std::strcmp(name, "wayland") == 0;
                if ((waylandLast && wayland != (pass == 1)) || !mayTryDriver(name)) {
                    continue;
                }
                SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
                if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                    opened = openOnDriver(title, windowed);
                    if (!opened) {
                        SDL_QuitSubSystem(SDL_INIT_VIDEO);
                    }
                }
            }
        }
        if (!opened && refusal[0] == '\0') {
            SDL_SetError(
                "no display found (DISPLAY or WAYLAND_DISPLAY is not set, or the server is gone)");
        }
    }
    if (!opened) {
        releaseHeldLog();
        SDL_LogSetOutputFunction(sdlLogOutput, sdlLogData);
        return refuseWindow();
    }
    // The window manager's frame is only known once the window is shown, so the fit is
    // made again then.
    SDL_ShowWindow(state.window);
    state.shownAt = SDL_GetTicks();
    state.fitting = true;
    // A helper thread faults in the back buffer and the window's picture, then decodes the
    // pictures the game loads next, while this thread goes on to its first frame.
    warmCount = 0;
    if (state.path == ShowPath::Surface) {
        SDL_Surface* surface = SDL_GetWindowSurface(state.window);
        if (surface != nullptr) {
            warmRanges[warmCount++] =
                MemoryRange{surface->pixels, static_cast<size_t>(surface->pitch) * surface->h};
        }
    } else if (state.path == ShowPath::Copy) {
        warmRanges[warmCount++] =
            MemoryRange{state.image.data(), state.image.size() * sizeof(uint32_t)};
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
    releaseHeldLog();
    SDL_LogSetOutputFunction(sdlLogOutput, sdlLogData);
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

// SDL hands the pads over as events. An error SDL logged about the display that did not
// end the game is shown now.
void messagesChecked() {
    releaseHeldLog();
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
