// back_buffer.cpp -- the 1920 x 1080 picture every frame is drawn into, and drawing on it.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "image_store.h"
#include "platform.h"

namespace platform {
namespace {

uint32_t pixels[kScreenWidth * kScreenHeight];
constexpr uint32_t kBlack = 0xFF000000u;

// Source over an opaque destination, per channel: (s * a + d * (255 - a)) / 255, rounded.
inline uint32_t blendPixel(uint32_t src, uint32_t dst) {
    uint32_t alpha = src >> 24;
    if (alpha == 0xFF) {
        return src;
    }
    if (alpha == 0) {
        return dst;
    }
    uint32_t inverse = 255 - alpha;
    uint32_t out = kBlack;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t t = ((src >> shift) & 0xFF) * alpha + ((dst >> shift) & 0xFF) * inverse + 128;
        out |= (((t + (t >> 8)) >> 8) & 0xFF) << shift;
    }
    return out;
}

}  // namespace

namespace detail {
uint32_t* backBuffer() {
    return pixels;
}
}  // namespace detail

void selectDrawTarget(int32_t) {
    // There is only the back buffer; the call exists so that start-up reads as it should.
}

void clearDrawTarget() {
    std::fill(std::begin(pixels), std::end(pixels), kBlack);
}

void drawImage(int32_t x, int32_t y, ImageHandle image, int32_t blend) {
    detail::ImageView view;
    if (!detail::findImage(image, &view)) {
        return;
    }
    // Clip to the screen in 64 bits so that far-off positions cannot overflow.
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + view.width, kScreenWidth);
    int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + view.height, kScreenHeight);
    if (left >= right || top >= bottom) {
        return;
    }
    size_t span = static_cast<size_t>(right - left);
    for (int64_t row = top; row < bottom; ++row) {
        const uint32_t* src = view.pixels + (row - y) * view.width + (left - x);
        uint32_t* dst = pixels + row * kScreenWidth + left;
        if (view.opaque) {
            std::memcpy(dst, src, span * sizeof(uint32_t));
        } else if (blend == 0) {
            for (size_t i = 0; i < span; ++i) {
                dst[i] = src[i] | kBlack;
            }
        } else {
            for (size_t i = 0; i < span; ++i) {
                dst[i] = blendPixel(src[i], dst[i]);
            }
        }
    }
}

}  // namespace platform
