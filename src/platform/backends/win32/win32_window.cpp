// win32_window.cpp -- the platform in a Windows window, on the Win32 API alone.
//
// Every frame is composed in the in-memory back buffer (compositor.cpp); present shows what
// changed (win32_show.cpp), WM_PAINT everything again. What both desktop windows do alike
// (their life, message check, present and key query) is backends/desktop_window.cpp; this is
// Windows' side of it (windowSystem, showDamage).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/backend.h"
#include "platform/backends/desktop_window.h"
#include "platform/backends/win32/win32_gamepad.h"
#include "platform/backends/win32/win32_show.h"
#include "platform/pictures/picture_file_system.h"

namespace platform {
namespace {

constexpr UINT kWakeMessage = WM_APP + 1;         // posted to end a blocking wait for messages
constexpr UINT kRefitMessage = WM_APP + 2;        // posted when full screen lost its size
constexpr UINT kNeverPostedMessage = WM_APP + 3;  // asked for only to find nothing
constexpr wchar_t kClassName[] = L"TalvorinWindow";
constexpr int kIconResource = 1;

struct WindowState {
    bool windowed = true;  // asked for at start-up; full screen otherwise
    HWND window = nullptr;
    HDC dc = nullptr;  // the class keeps one DC for the window's whole life
    bool fullScreen = false;
    WINDOWPLACEMENT placement = {};  // where the window was before full screen
    RECT monitorRect = {};           // what full screen covers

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
    if (HANDLE timer = std::exchange(state.timer, nullptr); timer != nullptr) {
        CloseHandle(timer);
    }
    if (state.coarseTimer) {
        timeEndPeriod(1);
        state.coarseTimer = false;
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
    detail::ClientSize size = detail::fittedClientSize(roomWidth, roomHeight);
    int width = size.width;
    int height = size.height;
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
    win32::showWholeFrameAWhile();
    InvalidateRect(state.window, nullptr, FALSE);
}

// A window manager busy with the change of style may answer it late with the old size;
// full screen is then asked for again.
void keepFullScreen() {
    if (!state.fullScreen || detail::isWindowMinimised()) {
        return;
    }
    RECT now;
    GetWindowRect(state.window, &now);
    const RECT& m = state.monitorRect;
    if (now.left != m.left || now.top != m.top || now.right != m.right || now.bottom != m.bottom) {
        SetWindowPos(state.window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        win32::showWholeFrameAWhile();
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
    if (index >= 0) {
        detail::keyboardEvent(index, down, (lParam & (1 << 30)) != 0);
    }
}

// Ends a blocking wait for messages: GetMessage handles sent messages (WM_ACTIVATE) itself
// and waits on, a posted message ends the wait.
void wake() {
    PostMessageW(state.window, kWakeMessage, 0, 0);
}

// A game that was waiting and may now run is woken.
void wakeIf(bool mayRun) {
    if (mayRun) {
        wake();
    }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            detail::windowClosed();
            wake();
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                detail::windowUnfocused();
                gamepad::releaseAll();
            } else {
                wakeIf(detail::windowFocused());
            }
            break;
        case WM_SETFOCUS:
            wakeIf(detail::windowFocused());
            break;
        case WM_KILLFOCUS:
            detail::releaseAllKeys(detail::KeySource::Keyboard);
            break;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) {
                detail::windowMinimised();
            } else {
                win32::showWholeFrameAWhile();
                if (detail::isWindowMinimised()) {
                    wakeIf(detail::windowRestored(GetForegroundWindow() == window));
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
            RECT frame = {0, 0, detail::kMinimumClientWidth, detail::kMinimumClientHeight};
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
            if (detail::isWindowRunning()) {
                win32::showEverything();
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

namespace detail {

// The frame leaves at the present that drew it. GdiFlush hands over what GDI batches for the
// thread (Windows). A message check that finds nothing, since it asks only for a message
// never posted, is where Wine copies a window's pixels out to the X server (it does so when
// its program looks for messages and finds none): without it they would wait for the next
// frame's message check, after the pacing wait, a whole frame later. It takes nothing from
// the queue; keys wait there for checkMessages.
void showDamage(const Damage& damage) {
    keepFullScreen();
    if (isWindowMinimised()) {
        return;
    }
    win32::showFrame(damage);
    GdiFlush();
    MSG none;
    PeekMessageW(&none, state.window, kNeverPostedMessage, kNeverPostedMessage, PM_NOREMOVE);
}

namespace windowSystem {

bool openWindow(const char* title, bool windowed, HelperWork* helperFirst) {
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
    state.window = CreateWindowExW(0, kClassName, files::widen(title).c_str(), kWindowedStyle,
                                   place.left, place.top, place.right - place.left,
                                   place.bottom - place.top, nullptr, nullptr, instance, nullptr);
    if (state.window == nullptr) {
        reportStartFailure("Windows refused to create it");
        return false;
    }
    state.dc = GetDC(state.window);
    state.fullScreen = false;
    state.windowed = windowed;
    win32::startShowing(state.window, state.dc);
    // A helper thread decodes the pictures the game loads next, while this thread goes on to
    // its first frame.
    *helperFirst = nullptr;
    return true;
}

void startWindow() {
    startTimer();
    gamepad::start();
    ShowWindow(state.window, SW_SHOWNORMAL);
    if (!state.windowed) {
        setFullScreen(true);
    }
    SetForegroundWindow(state.window);
}

void closeWindow() {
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

// Waiting uses no time at all; WM_PAINT meanwhile shows the frame the game stopped at.
bool handleNextMessage(bool wait) {
    MSG message;
    bool taken = wait ? GetMessageW(&message, nullptr, 0, 0) > 0
                      : PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0;
    if (taken) {
        handleMessage(message);
    }
    return taken;
}

void messagesChecked() {
    gamepad::poll();
}

double secondsNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(state.frequency.QuadPart);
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

bool displayPacedFrame() {
    return false;  // GDI never waits for the display
}

}  // namespace windowSystem

}  // namespace detail

}  // namespace platform
