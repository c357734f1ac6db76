// canvas_pixels.h -- the back buffer's pixels in the byte order a canvas ImageData holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::detail {

// 0xAARRGGBB words (bytes B, G, R, A in memory) to bytes R, G, B, A, alpha forced to 255 so
// that a canvas never premultiplies anything. With wasm SIMD (-msimd128) four pixels go at
// a time; the plain loop gives the same bytes and does the rest.
void argbToRgba(const uint32_t* source, uint32_t* target, size_t count);

}  // namespace platform::detail
