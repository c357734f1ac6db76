// win32_window.cpp -- the platform in a Windows window, on the Win32 API alone.
//
// Every frame is composed in the in-memory back buffer (compositor.cpp); present sends only
// the changed rectangles to the window with SetDIBitsToDevice: straight from the back
// buffer where the picture is shown 1:1, otherwise from the picture scaled by the project's
// own scaler, so the window shows the same pixels as every other backend. A frame that
// changed nothing sends nothing; WM_PAINT shows everything again.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/drawing/compositor.h"
#include "platform/drawing/scaler.h"
#include "platform/keys/key_state.h"
#include "platform/keys/key_table.h"
#include "platform/pacing/frame_pacer.h"
#include "platform/pictures/image_store.h"
#include "platform/pictures/picture_file_system.h"
#include "platform/platform.h"
#include "platform/win32/win32_gamepad.h"

namespace platform {
namespace {

constexpr int32_t kMinimumWidth = 320;
constexpr UINT kWakeMessage = WM_APP + 1;   // posted to end a blocking wait for messages
constexpr UINT kRefitMessage = WM_APP + 2;  // posted when full screen lost its size
constexpr wchar_t kClassName[] = L"TalvorinWindow";
constexpr int kIconResource = 1;
constexpr int32_t kSettleFrames = 30;  // half a second

struct WindowState {
    bool windowed = true;
    std::string title = "";
    bool running = false;
    bool closed = false;
    bool paused = false;
    bool minimised = false;
    bool hadFocus = false;
    bool repaintAll = true;  // the window's pixels are unknown: show the whole frame
    // The window manager may settle a new size or frame a little later, and a window
    // system may then drop what was drawn: after a change the whole frame is shown for a
    // few frames.
    int32_t settleFrames = 0;

    HWND window = nullptr;
    HDC dc = nullptr;  // the class keeps one DC for the window's whole life
    bool fullScreen = false;
    WINDOWPLACEMENT placement = {};  // where the window was before full screen
    RECT monitorRect = {};           // what full screen covers

    // Where the picture sits in the client area, and how the back buffer maps to its size.
    int clientWidth = 0;
    int clientHeight = 0;
    RECT picture = {};
    bool scaled = false;
    detail::ScaleMap scale;
    std::vector<uint32_t> scaledPixels;  // the scaled picture, picture-sized

    detail::FramePacer pacer;
    LARGE_INTEGER frequency = {};
    HANDLE timer = nullptr;    // a high-resolution waitable timer, where Windows has one
    bool coarseTimer = false;  // timeBeginPeriod(1) is in force
};

WindowState state;

// Windows programs say why they cannot start in a message box; stderr too, for a console.
void reportStartFailure(const char* why) {
    std::fprintf(stderr, "talvorin: cannot open a window: %s\n", why);
    std::wstring text = L"TALVORIN cannot open its window: " + detail::files::widen(why);
    MessageBoxW(nullptr, text.c_str(), L"TALVORIN", MB_OK | MB_ICONERROR);
}

// ------------------------------------------------------------------ time ------------

double secondsNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(state.frequency.QuadPart);
}

// A high-resolution waitable timer (Windows 10 1803 and later) sleeps to a fraction of a
// millisecond; elsewhere Sleep with the system timer at 1 ms does.
void startTimer() {
    QueryPerformanceFrequency(&state.frequency);
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
    state.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS);
    if (state.timer == nullptr) {
        state.coarseTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

void stopTimer() {
    if (state.timer != nullptr) {
        CloseHandle(state.timer);
        state.timer = nullptr;
    }
    if (state.coarseTimer) {
        timeEndPeriod(1);
        state.coarseTimer = false;
    }
}

void sleepSeconds(double seconds) {
    if (state.timer != nullptr) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(seconds * 1e7);  // relative, in 100 ns
        if (SetWaitableTimerEx(state.timer, &due, 0, nullptr, nullptr, nullptr, 0) != 0) {
            WaitForSingleObject(state.timer, INFINITE);
            return;
        }
    }
    Sleep(static_cast<DWORD>(seconds * 1000.0));
}

void paceFrame() {
    double wait = detail::secondsUntilNextFrame(state.pacer, secondsNow());
    if (wait > 0.0) {
        sleepSeconds(wait);
    }
}

// ------------------------------------------------------------------ showing ---------

// Where the back buffer lands in a client area of the given size: as large as fits, centred.
RECT letterbox(int width, int height) {
    int w = width;
    int h = static_cast<int>(static_cast<int64_t>(width) * kScreenHeight / kScreenWidth);
    if (h > height) {
        h = height;
        w = static_cast<int>(static_cast<int64_t>(height) * kScreenWidth / kScreenHeight);
    }
    int x = (width - w) / 2;
    int y = (height - h) / 2;
    return RECT{x, y, x + w, y + h};
}

// Brings the picture's place and scale in line with the client area; true when it moved.
bool adoptClientSize() {
    RECT client;
    GetClientRect(state.window, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    if (width == state.clientWidth && height == state.clientHeight) {
        return false;
    }
    state.clientWidth = width;
    state.clientHeight = height;
    state.picture = letterbox(width, height);
    int pictureWidth = state.picture.right - state.picture.left;
    int pictureHeight = state.picture.bottom - state.picture.top;
    state.scaled = pictureWidth != kScreenWidth || pictureHeight != kScreenHeight;
    if (state.scaled && pictureWidth > 0 && pictureHeight > 0) {
        state.scale = detail::makeScaleMap(pictureWidth, pictureHeight);
        state.scaledPixels.assign(static_cast<size_t>(pictureWidth) * pictureHeight, 0);
    } else {
        state.scaledPixels = std::vector<uint32_t>();
    }
    return true;
}

// Sends `area` (picture coordinates) from `pixels` (rows `pitch` pixels apart) to the
// window. The bitmap handed over starts at the area's first row and is exactly as tall as
// the area, so the source y is 0 whichever way the rows are counted.
void sendArea(const uint32_t* pixels, int32_t pitch, const detail::Rect& area) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = pitch;
    info.bmiHeader.biHeight = -area.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(state.dc, state.picture.left + area.x, state.picture.top + area.y,
                      static_cast<DWORD>(area.width), static_cast<DWORD>(area.height), area.x, 0, 0,
                      static_cast<UINT>(area.height), pixels + static_cast<size_t>(area.y) * pitch,
                      &info, DIB_RGB_COLORS);
}

// Shows `area` (back-buffer coordinates when 1:1, picture coordinates when scaled).
void showArea(const detail::Rect& area) {
    if (area.width <= 0 || area.height <= 0) {
        return;
    }
    if (!state.scaled) {
        sendArea(detail::backBuffer(), kScreenWidth, area);
        return;
    }
    int32_t pitch = state.picture.right - state.picture.left;
    detail::scaleArea(state.scale, detail::backBuffer(), area,
                      state.scaledPixels.data() + static_cast<size_t>(area.y) * pitch + area.x,
                      pitch);
    sendArea(state.scaledPixels.data(), pitch, area);
}

// The whole client area: black bars around the whole picture.
void showEverything() {
    adoptClientSize();
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT& p = state.picture;
    RECT bars[4] = {{0, 0, state.clientWidth, p.top},
                    {0, p.bottom, state.clientWidth, state.clientHeight},
                    {0, p.top, p.left, p.bottom},
                    {p.right, p.top, state.clientWidth, p.bottom}};
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) {
            FillRect(state.dc, &bar, black);
        }
    }
    showArea(detail::Rect{0, 0, p.right - p.left, p.bottom - p.top});
    state.repaintAll = false;
}

// The benchmark's anchor (tests/windows/bench.sh) is built with TALVORIN_STRETCH_ANCHOR:
// it stretches the whole back buffer into the window every frame with StretchDIBits, the
// usual way of small Win32 games, instead of sending the changed rectangles.
#ifdef TALVORIN_STRETCH_ANCHOR
constexpr bool kStretchAnchor = true;
#else
constexpr bool kStretchAnchor = false;
#endif

void stretchWholeFrame() {
    adoptClientSize();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kScreenWidth;
    info.bmiHeader.biHeight = -kScreenHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const RECT& p = state.picture;
    StretchDIBits(state.dc, p.left, p.top, p.right - p.left, p.bottom - p.top, 0, 0, kScreenWidth,
                  kScreenHeight, detail::backBuffer(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void showFrame(const detail::Damage& damage) {
    if (state.minimised) {
        return;
    }
    if (kStretchAnchor) {
        stretchWholeFrame();
        return;
    }
    if (adoptClientSize() || state.repaintAll || state.settleFrames > 0) {
        state.settleFrames = std::max(state.settleFrames - 1, 0);
        showEverything();
        return;
    }
    if (damage.everything) {
        showArea(detail::Rect{0, 0, state.picture.right - state.picture.left,
                              state.picture.bottom - state.picture.top});
        return;
    }
    for (int32_t i = 0; i < damage.count; ++i) {
        showArea(state.scaled ? detail::scaledArea(state.scale, damage.rects[i]) : damage.rects[i]);
    }
}

// ------------------------------------------------------------------ the window ------

constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullScreenStyle = WS_POPUP;

// The monitor's work area as a window rectangle: a client area of 1920 x 1080 where it
// holds one with the frame, else the largest 16:9 one that fits, centred.
RECT fittedWindowRect(HMONITOR monitor) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT& work = info.rcWork;
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kWindowedStyle, FALSE, 0);
    int frameWidth = frame.right - frame.left;
    int frameHeight = frame.bottom - frame.top;
    int roomWidth = work.right - work.left - frameWidth;
    int roomHeight = work.bottom - work.top - frameHeight;
    int width = kScreenWidth;
    int height = kScreenHeight;
    if (roomWidth < width || roomHeight < height) {
        width = std::min(roomWidth, roomHeight * 16 / 9);
        height = width * 9 / 16;
        width = std::max(width, kMinimumWidth);
        height = std::max(height, kMinimumWidth * 9 / 16);
    }
    int left = work.left + (work.right - work.left - width - frameWidth) / 2;
    int top = work.top + (work.bottom - work.top - height - frameHeight) / 2;
    return RECT{left, top, left + width + frameWidth, top + height + frameHeight};
}

// F11 or Alt+Enter: borderless over the whole of the window's monitor, and back to where
// the window was. The game goes on as it was: the same frame, keys and pacing.
void setFullScreen(bool full) {
    if (full == state.fullScreen) {
        return;
    }
    state.fullScreen = full;
    if (full) {
        state.placement.length = sizeof state.placement;
        GetWindowPlacement(state.window, &state.placement);
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(state.window, MONITOR_DEFAULTTONEAREST), &info);
        const RECT& m = info.rcMonitor;
        state.monitorRect = m;
        SetWindowLongPtrW(state.window, GWL_STYLE, kFullScreenStyle | WS_VISIBLE);
        SetWindowPos(state.window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        SetWindowLongPtrW(state.window, GWL_STYLE, kWindowedStyle | WS_VISIBLE);
        SetWindowPlacement(state.window, &state.placement);
        SetWindowPos(state.window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    state.repaintAll = true;
    state.settleFrames = kSettleFrames;
    InvalidateRect(state.window, nullptr, FALSE);
}

// A window manager busy with the change of style may answer it late with the old size;
// full screen is then asked for again.
void keepFullScreen() {
    if (!state.fullScreen || state.minimised) {
        return;
    }
    RECT now;
    GetWindowRect(state.window, &now);
    const RECT& m = state.monitorRect;
    if (now.left != m.left || now.top != m.top || now.right != m.right || now.bottom != m.bottom) {
        SetWindowPos(state.window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        state.repaintAll = true;
        state.settleFrames = kSettleFrames;
    }
}

// The game's code for a key: its scan code, with 0x80 added for the extended keys (the
// arrows, End, the keypad's Enter), which is how the game numbers them.
int32_t gameScanCode(LPARAM lParam) {
    int32_t scan = static_cast<int32_t>((lParam >> 16) & 0xFF);
    bool extended = (lParam & (1 << 24)) != 0;
    return extended ? (scan | 0x80) : scan;
}

// A key of the game's went down or up; auto-repeat presses change nothing.
void handleKey(bool down, LPARAM lParam) {
    int32_t index = keyIndex(gameScanCode(lParam));
    if (index < 0) {
        return;
    }
    bool repeat = (lParam & (1 << 30)) != 0;
    if (!down) {
        detail::releaseKey(index, detail::KeySource::Keyboard);
    } else if (!repeat) {
        detail::pressKey(index, detail::KeySource::Keyboard);
    }
}

void setPaused(bool paused) {
    bool wasPaused = state.paused;
    state.paused = paused;
    if (wasPaused && !paused) {
        // A blocking GetMessage handles sent messages (WM_ACTIVATE) itself and waits on:
        // a posted message ends the wait.
        PostMessageW(state.window, kWakeMessage, 0, 0);
    }
}

void loseFocus() {
    // A window that never had focus (no window manager) keeps running.
    setPaused(state.paused || state.hadFocus);
    detail::releaseAllKeys(detail::KeySource::Keyboard);
    gamepad::releaseAll();
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            state.closed = true;
            setPaused(false);
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                loseFocus();
            } else {
                state.hadFocus = true;
                setPaused(state.minimised);
            }
            break;
        case WM_SETFOCUS:
            state.hadFocus = true;
            break;
        case WM_KILLFOCUS:
            detail::releaseAllKeys(detail::KeySource::Keyboard);
            break;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) {
                state.minimised = true;
                setPaused(true);
            } else {
                bool wasMinimised = state.minimised;
                state.minimised = false;
                state.repaintAll = true;
                state.settleFrames = kSettleFrames;
                if (wasMinimised) {
                    setPaused(GetForegroundWindow() != window && state.hadFocus);
                }
            }
            return 0;
        case WM_WINDOWPOSCHANGED: {
            // In full screen: once the change is over, the window is checked and, moved or
            // resized by someone else, taken back (a paused game too: a posted message).
            if (state.fullScreen) {
                PostMessageW(window, kRefitMessage, 0, 0);
            }
            break;  // DefWindowProc sends WM_SIZE and WM_MOVE
        }
        case kRefitMessage:
            keepFullScreen();
            return 0;
        case WM_GETMINMAXINFO: {
            RECT frame = {0, 0, kMinimumWidth, kMinimumWidth * 9 / 16};
            AdjustWindowRectEx(&frame, kWindowedStyle, FALSE, 0);
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize.x = frame.right - frame.left;
            limits->ptMinTrackSize.y = frame.bottom - frame.top;
            return 0;
        }
        case WM_DPICHANGED: {
            // Moved to a monitor of another scale: Windows suggests the rectangle to take.
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            if (!state.fullScreen) {
                SetWindowPos(window, nullptr, suggested->left, suggested->top,
                             suggested->right - suggested->left, suggested->bottom - suggested->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT paints every pixel, bars included
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            if (state.running) {
                showEverything();
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SETCURSOR:
            if (state.fullScreen && LOWORD(lParam) == HTCLIENT) {
                SetCursor(nullptr);  // no pointer over the game in full screen
                return TRUE;
            }
            break;
        case WM_SYSKEYDOWN:
            if (wParam == VK_RETURN && (lParam & (1 << 29)) != 0) {
                if ((lParam & (1 << 30)) == 0) {
                    setFullScreen(!state.fullScreen);  // this Enter is the switch's, not the game's
                }
                return 0;
            }
            handleKey(true, lParam);
            if (wParam == VK_F10) {
                return 0;  // F10 alone would open the (absent) menu and stop the game
            }
            break;  // Alt+F4 and Alt+Space go on to Windows
        case WM_SYSKEYUP:
            handleKey(false, lParam);
            break;
        case WM_SYSCHAR:
            if (wParam == VK_RETURN) {
                return 0;  // no beep for Alt+Enter
            }
            break;
        case WM_SYSCOMMAND:
            // Alt pressed and released alone would enter menu mode and stop the game.
            if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0) {
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (wParam == VK_F11) {
                if ((lParam & (1 << 30)) == 0) {
                    setFullScreen(!state.fullScreen);
                }
                return 0;
            }
            handleKey(true, lParam);
            return 0;
        case WM_KEYUP:
            handleKey(false, lParam);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void handleMessage(const MSG& message) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// Without this, a window on a scaled display would be drawn small and stretched blurry by
// Windows; the manifest says so too, this covers a missing manifest on older systems.
void becomeDpiAware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
    if (setContext != nullptr) {
        setContext(reinterpret_cast<HANDLE>(-4));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    }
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
    becomeDpiAware();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                                        IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        reportStartFailure("the window class cannot be registered");
        return false;
    }
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    RECT place = fittedWindowRect(monitor);
    state.window = CreateWindowExW(0, kClassName, detail::files::widen(state.title).c_str(),
                                   kWindowedStyle, place.left, place.top, place.right - place.left,
                                   place.bottom - place.top, nullptr, nullptr, instance, nullptr);
    if (state.window == nullptr) {
        reportStartFailure("Windows refused to create it");
        return false;
    }
    state.dc = GetDC(state.window);
    state.running = true;
    state.closed = false;
    state.paused = false;
    state.minimised = false;
    state.hadFocus = false;
    state.fullScreen = false;
    state.repaintAll = true;
    state.settleFrames = kSettleFrames;
    state.clientWidth = state.clientHeight = 0;
    // A helper thread faults in the back buffer, then decodes the pictures the game loads
    // next, while this thread goes on to its first frame.
    detail::warmInBackground(detail::backBuffer(), sizeof(uint32_t) * kScreenWidth * kScreenHeight);
    detail::decodeInBackground();
    detail::resetKeys();
    gamepad::start();
    startTimer();
    detail::restartPacing(state.pacer);
    ShowWindow(state.window, SW_SHOWNORMAL);
    if (!state.windowed) {
        setFullScreen(true);
    }
    SetForegroundWindow(state.window);
    return true;
}

void shutDown() {
    if (!state.running) {
        return;
    }
    state.running = false;
    detail::shutDownDrawing();
    gamepad::stop();
    stopTimer();
    ReleaseDC(state.window, state.dc);
    DestroyWindow(state.window);
    state.window = nullptr;
    state.dc = nullptr;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
        handleMessage(message);  // the window's last messages
    }
}

void setScreenMode(int32_t, int32_t, int32_t, int32_t) {
    // The back buffer is always 1920 x 1080 and the window was sized for it at start-up.
}

int32_t checkMessages() {
    if (!state.running) {
        return 1;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
        handleMessage(message);
    }
    // Minimised or in the background: wait for messages, using no time at all, until it
    // is back. WM_PAINT meanwhile shows the frame it stopped at.
    if (state.paused && !state.closed) {
        while (state.paused && !state.closed && GetMessageW(&message, nullptr, 0, 0) > 0) {
            handleMessage(message);
        }
        detail::restartPacing(state.pacer);
    }
    if (!state.closed) {
        gamepad::poll();
    }
    return state.closed ? 1 : 0;
}

void present() {
    if (!state.running) {
        return;
    }
    detail::composeFrame();
    keepFullScreen();
    detail::Damage damage = detail::takeDamage();
    showFrame(damage);
    if (detail::isStill(damage)) {
        detail::useStillFrame();  // before the pacing sleep, which absorbs it
    }
    paceFrame();
    // A tap seen since the last frame has now been answered by one whole frame.
    detail::endKeyFrame();
    gamepad::endFrame();
}

int32_t isKeyHeld(int32_t scanCode) {
    int32_t index = keyIndex(scanCode);
    if (!state.running || index < 0) {
        return 0;
    }
    if (scanCode == kKeyEnd) {
        gamepad::noteEndAsked();
    }
    return detail::isKeyDown(index) ? 1 : 0;
}

}  // namespace platform
