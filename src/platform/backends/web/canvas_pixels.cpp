// canvas_pixels.cpp -- 0xAARRGGBB to RGBA bytes, with wasm SIMD where it is compiled in.
#include "platform/backends/web/canvas_pixels.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace platform::detail {

void argbToRgba(const uint32_t* source, uint32_t* target, size_t count) {
    size_t i = 0;
#if defined(__wasm_simd128__)
    // Per pixel, bytes B G R A become R G B A: a shuffle swaps bytes 0 and 2.
    const v128_t opaque = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        v128_t v = wasm_v128_load(source + i);
        v = wasm_i8x16_shuffle(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        wasm_v128_store(target + i, wasm_v128_or(v, opaque));
    }
#endif
    // Little-endian words: R goes to the lowest byte, B to the third.
    for (; i < count; ++i) {
        uint32_t p = source[i];
        target[i] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
}

}  // namespace platform::detail
