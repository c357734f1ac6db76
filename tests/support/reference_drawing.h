// reference_drawing.h -- what drawing one pixel over another must give, written plainly and
// independently of the compositor, for tests and the fuzzer to compare frames with.
#pragma once

#include <cstdint>

namespace testing_support {

// Source over an opaque destination per channel, rounded to nearest; the result is opaque.
inline uint32_t referenceBlend(uint32_t src, uint32_t dst) {
    uint32_t a = src >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t s = (src >> shift) & 0xFF;
        uint32_t d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

}  // namespace testing_support
