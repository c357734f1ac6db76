// image_store.h -- the images and the back buffer that both backends share.
#pragma once

#include <cstdint>

#include "platform.h"

namespace platform::detail {

// Pixels are 0xAARRGGBB, rows packed without padding.
struct ImageView {
    int32_t width;
    int32_t height;
    bool opaque;  // every alpha is 255: rows can be copied instead of blended
    const uint32_t* pixels;
};

// False when the handle names no loaded image.
bool findImage(ImageHandle image, ImageView* view);
void releaseAllImages();

// The one back buffer, kScreenWidth x kScreenHeight, always opaque.
uint32_t* backBuffer();

}  // namespace platform::detail
