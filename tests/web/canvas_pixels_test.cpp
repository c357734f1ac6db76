// canvas_pixels_test.cpp -- the conversion to the canvas's byte order, on its plain path
// (the browser tests check the wasm SIMD path against the desktop's frames).
#include "platform/backends/web/canvas_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(CanvasPixels, BytesBecomeRgbaWithAlphaForcedOpaqueAndNothingBeyond) {
    constexpr uint32_t kGuard = 0x5A5A5A5Au;
    // Lengths around a SIMD step of four, and a whole row.
    for (size_t count : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 1920u}) {
        std::vector<uint32_t> source(count);
        for (size_t i = 0; i < count; ++i) {
            source[i] = static_cast<uint32_t>((i * 0x01030507u) ^ 0x80112233u);
        }
        std::vector<uint32_t> target(count + 1, kGuard);
        platform::detail::argbToRgba(source.data(), target.data(), count);
        for (size_t i = 0; i < count; ++i) {
            uint8_t bytes[4];
            std::memcpy(bytes, &target[i], 4);
            uint32_t p = source[i];
            SCOPED_TRACE(::testing::Message() << "count " << count << ", pixel " << i);
            EXPECT_EQ(bytes[0], (p >> 16) & 0xFF);  // R
            EXPECT_EQ(bytes[1], (p >> 8) & 0xFF);   // G
            EXPECT_EQ(bytes[2], p & 0xFF);          // B
            EXPECT_EQ(bytes[3], 0xFF);              // A, whatever it was
        }
        EXPECT_EQ(target[count], kGuard) << "count " << count;
    }
}

}  // namespace
