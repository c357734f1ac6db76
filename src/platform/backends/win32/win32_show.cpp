// win32_show.cpp -- the changed rectangles sent to the window with SetDIBitsToDevice:
// straight from the back buffer where the picture is shown 1:1, otherwise from the picture
// scaled by the project's own scaler, so the window shows the same pixels as every other
// backend. A frame that changed nothing sends nothing.
#include "platform/backends/win32/win32_show.h"

#include <algorithm>
#include <vector>

#include "platform/backend.h"

namespace platform::win32 {
namespace {

constexpr int32_t kSettleFrames = 30;  // half a second

struct Showing {
    HWND window = nullptr;
    HDC dc = nullptr;
    int32_t settleFrames = 0;  // the whole frame is shown while above 0

    // Where the picture sits in the client area, and how the back buffer maps to its size.
    int clientWidth = 0;
    int clientHeight = 0;
    detail::Rect picture = {};
    bool scaled = false;
    detail::ScaleMap scale;
    std::vector<uint32_t> scaledPixels;  // the scaled picture, picture-sized
};

Showing showing;

// Brings the picture's place and scale in line with the client area; true when it moved.
bool adoptClientSize() {
    RECT client;
    GetClientRect(showing.window, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    if (width == showing.clientWidth && height == showing.clientHeight) {
        return false;
    }
    showing.clientWidth = width;
    showing.clientHeight = height;
    showing.picture = detail::letterbox(width, height);
    const detail::Rect& p = showing.picture;
    showing.scaled = p.width != kScreenWidth || p.height != kScreenHeight;
    if (showing.scaled && p.width > 0 && p.height > 0) {
        showing.scale = detail::makeScaleMap(p.width, p.height);
        showing.scaledPixels.assign(static_cast<size_t>(p.width) * p.height, 0);
    } else {
        showing.scaledPixels = std::vector<uint32_t>();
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
    SetDIBitsToDevice(showing.dc, showing.picture.x + area.x, showing.picture.y + area.y,
                      static_cast<DWORD>(area.width), static_cast<DWORD>(area.height), area.x, 0, 0,
                      static_cast<UINT>(area.height), pixels + static_cast<size_t>(area.y) * pitch,
                      &info, DIB_RGB_COLORS);
}

// Shows `area` (back-buffer coordinates when 1:1, picture coordinates when scaled).
void showArea(const detail::Rect& area) {
    if (area.width <= 0 || area.height <= 0) {
        return;
    }
    if (!showing.scaled) {
        sendArea(detail::backBuffer(), kScreenWidth, area);
        return;
    }
    int32_t pitch = showing.picture.width;
    detail::scaleArea(showing.scale, detail::backBuffer(), area,
                      showing.scaledPixels.data() + static_cast<size_t>(area.y) * pitch + area.x,
                      pitch);
    sendArea(showing.scaledPixels.data(), pitch, area);
}

}  // namespace

void startShowing(HWND window, HDC dc) {
    showing.window = window;
    showing.dc = dc;
    showing.clientWidth = showing.clientHeight = 0;
    showing.settleFrames = kSettleFrames;
}

void showWholeFrameAWhile() {
    showing.settleFrames = kSettleFrames;
}

void showEverything() {
    adoptClientSize();
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const detail::Rect& p = showing.picture;
    int right = p.x + p.width;
    int bottom = p.y + p.height;
    RECT bars[4] = {{0, 0, showing.clientWidth, p.y},
                    {0, bottom, showing.clientWidth, showing.clientHeight},
                    {0, p.y, p.x, bottom},
                    {right, p.y, showing.clientWidth, bottom}};
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) {
            FillRect(showing.dc, &bar, black);
        }
    }
    showArea(detail::Rect{0, 0, p.width, p.height});
}

void showFrame(const detail::Damage& damage) {
    if (adoptClientSize() || showing.settleFrames > 0) {
        showing.settleFrames = std::max(showing.settleFrames - 1, 0);
        showEverything();
        return;
    }
    if (damage.everything) {
        showArea(detail::Rect{0, 0, showing.picture.width, showing.picture.height});
        return;
    }
    for (int32_t i = 0; i < damage.count; ++i) {
        showArea(showing.scaled ? detail::scaledArea(showing.scale, damage.rects[i])
                                : damage.rects[i]);
    }
}

}  // namespace platform::win32
