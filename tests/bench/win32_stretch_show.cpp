// win32_stretch_show.cpp -- the Windows benchmark's anchor (tests/win32/bench.sh): linked in
// place of the game's win32_show.cpp, it stretches the whole back buffer into the window
// every frame with StretchDIBits, the usual way of small Win32 games, instead of sending the
// changed rectangles.
#include "platform/backend.h"
#include "platform/backends/win32/win32_show.h"

namespace platform::win32 {
namespace {

HWND shownWindow = nullptr;
HDC shownDc = nullptr;

}  // namespace

void startShowing(HWND window, HDC dc) {
    shownWindow = window;
    shownDc = dc;
}

void showWholeFrameAWhile() {}

void showEverything() {
    RECT client;
    GetClientRect(shownWindow, &client);
    detail::Rect p = detail::letterbox(client.right - client.left, client.bottom - client.top);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kScreenWidth;
    info.bmiHeader.biHeight = -kScreenHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(shownDc, p.x, p.y, p.width, p.height, 0, 0, kScreenWidth, kScreenHeight,
                  detail::backBuffer(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void showFrame(const detail::Damage&) {
    showEverything();
}

}  // namespace platform::win32
