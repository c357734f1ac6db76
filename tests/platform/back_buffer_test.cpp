// Drawing into the back buffer: clearing, clipping and alpha blending.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/game_run.h"
#include "support/picture_folder_test.h"

using namespace testing_support;

namespace {

class BackBufferTest : public PictureFolderTest {
protected:
    // The base fixture is set up first, then the buffer is cleared, because the tests below expect
    // black wherever they have drawn nothing.
    void SetUp() override {
        PictureFolderTest::SetUp();
        platform::clearDrawTarget();
    }
};

TEST_F(BackBufferTest, ClearMakesEveryPixelOpaqueBlack) {
    // White goes down first; over the black left by SetUp, a clear that did nothing would pass
    // too.
    platform::drawImage(0, 0, solid(kScreenWidth, kScreenHeight, 0xFFFFFFFFu), 1);
    platform::clearDrawTarget();
    for (int32_t y : {0, 539, 1079}) {
        for (int32_t x : {0, 959, 1919}) {
            EXPECT_EQ(pixelAt(x, y), 0xFF000000u);
        }
    }
}

// Images are drawn unscaled and cut at the screen's edges wherever they stand.
TEST_F(BackBufferTest, DrawsUnscaledAndClipsAtEveryEdge) {
    ImageHandle square = solid(10, 10, 0xFFFFFFFFu);
    // Ten pixels from -5 end at 4, so (4, 4) is the last one drawn and (5, 5) stays black.
    platform::drawImage(-5, -5, square, 1);      // top-left corner
    // Columns 1915 to 1919 remain of 1915 to 1924, which makes 1914 the nearest untouched column.
    platform::drawImage(1915, 1075, square, 1);  // bottom-right corner
    platform::drawImage(100, 100, square, 1);
    platform::drawImage(-10, 500, square, 1);  // wholly outside
    // Here x plus the width does not fit in int32_t, so clipping must not rely on that sum in 32
    // bits.
    platform::drawImage(INT32_MAX, INT32_MIN, square, 1);
    EXPECT_EQ(pixelAt(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(5, 5), 0xFF000000u);
    EXPECT_EQ(pixelAt(1919, 1079), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(1914, 1079), 0xFF000000u);
    EXPECT_EQ(pixelAt(100, 100), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(109, 109), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(110, 109), 0xFF000000u);
    EXPECT_EQ(pixelAt(0, 500), 0xFF000000u);
}

struct BlendCase {
    uint32_t source;
    uint32_t below;
    uint32_t expected;
};

// The fixture already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would add a second Test base.
class BlendTest : public BackBufferTest, public ::testing::WithParamInterface<BlendCase> {};

// Source over the opaque back buffer, rounded per channel.
TEST_P(BlendTest, BlendsOverWhatIsBelow) {
    // Every `below` has alpha FF, so this draw replaces the black and leaves exactly that colour
    // for the second draw.
    platform::drawImage(0, 0, solid(2, 2, GetParam().below), 1);
    platform::drawImage(0, 0, solid(2, 2, GetParam().source), 1);
    EXPECT_EQ(pixelAt(1, 1), GetParam().expected);
}

// Colours are 0xAARRGGBB, not premultiplied. In the last case alpha is 64 of 255: red 255 * 64 /
// 255 = 64 (40), green 128 * 64 / 255 = 32.1 (20), blue 255 * 191 / 255 = 191 (BF).
INSTANTIATE_TEST_SUITE_P(Alpha, BlendTest,
                         ::testing::Values(BlendCase{0x00FFFFFFu, 0xFF102030u, 0xFF102030u},
                                           BlendCase{0xFFFFFFFFu, 0xFF102030u, 0xFFFFFFFFu},
                                           BlendCase{0x80FFFFFFu, 0xFF000000u, 0xFF808080u},
                                           BlendCase{0x80000000u, 0xFFFFFFFFu, 0xFF7F7F7Fu},
                                           BlendCase{0x40FF8000u, 0xFF0000FFu, 0xFF4020BFu}));

// A transparent part of a picture shows black over a cleared back buffer.
TEST_F(BackBufferTest, TransparentPixelsShowTheClearedBlack) {
    // The left pixel is white with alpha 0, so it would show white if its alpha were lost in the
    // file or ignored in drawing.
    std::vector<uint32_t> pixels = {0x00FFFFFFu, 0xFFFFFFFFu};
    folder.writePixels("half.png", 2, 1, pixels);
    platform::drawImage(0, 0, platform::loadImage(folder.path("half.png").string().c_str()), 1);
    EXPECT_EQ(pixelAt(0, 0), 0xFF000000u);
    EXPECT_EQ(pixelAt(1, 0), 0xFFFFFFFFu);
}

}  // namespace
