// Image handles and their failure rules, the same under both backends.
#include "platform/pictures/image_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/pictures/picture_decoding.h"
#include "platform/platform.h"
#include "support/game_run.h"
#include "support/picture_folder_test.h"

using namespace testing_support;

namespace {

// Handles are plain integers: a load gives a positive one or kNoImage, and these tests hold every
// call to that rule.
class ImageStoreTest : public PictureFolderTest {};

TEST_F(ImageStoreTest, LoadsAndMeasuresAPicture) {
    // Width and height differ so that swapped results would show.
    folder.writeSolid("a.png", 30, 20, 0xFF112233u);
    ImageHandle image = platform::loadImage(file("a.png").c_str());
    ASSERT_GT(image, 0);
    int32_t width = 0, height = 0;
    platform::measureImage(image, &width, &height);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
}

// A failed load says which file and why on one line, and gives kNoImage.
TEST_F(ImageStoreTest, FailedLoadsGiveNoImageAndOneLineOnStderr) {
    // The file opens with the real PNG signature, so the first eight bytes alone cannot give it
    // away; the damage comes after them.
    folder.writeBytes("corrupt.png", "\x89PNG\r\n\x1a\nthis is not a picture");
    folder.writeBytes("empty.png", "");
    for (const char* name : {"missing.png", "corrupt.png", "empty.png"}) {
        ::testing::internal::CaptureStderr();
        ImageHandle image = platform::loadImage(file(name).c_str());
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, kNoImage) << name;
        EXPECT_NE(said.find(name), std::string::npos) << said;
        // The first newline must also be the last character, which rules out a second line. Empty
        // output would pass this check, since npos equals size() - 1 wrapped round, so the name
        // check above is needed too.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

// Measuring, drawing or releasing a handle that names no image changes nothing.
TEST_F(ImageStoreTest, UnknownHandlesAreIgnored) {
    folder.writeSolid("a.png", 8, 8, 0xFFFFFFFFu);
    ImageHandle released = platform::loadImage(file("a.png").c_str());
    platform::releaseImage(released);
    platform::clearDrawTarget();
    // Besides kNoImage and zero, the list holds a handle that was valid once, a number not handed
    // out here, and both ends of the integer range.
    for (ImageHandle image : {kNoImage, 0, released, 123456, INT32_MAX, INT32_MIN}) {
        // No picture has a negative size, so finding these values afterwards proves the outputs
        // were left unwritten.
        int32_t width = -7, height = -9;
        platform::measureImage(image, &width, &height);
        EXPECT_EQ(width, -7) << image;
        EXPECT_EQ(height, -9) << image;
        platform::drawImage(0, 0, image, 1);
        platform::releaseImage(image);
    }
    // The released picture was white, so a stale draw at the origin would show against the black.
    EXPECT_EQ(pixelAt(0, 0), 0xFF000000u);
}

// A released handle is never given out again, so a stale copy cannot name a new image.
TEST_F(ImageStoreTest, HandlesAreNotReused) {
    folder.writeSolid("a.png", 4, 4, 0xFFFFFFFFu);
    std::set<ImageHandle> seen;
    for (int i = 0; i < 50; ++i) {
        ImageHandle image = platform::loadImage(file("a.png").c_str());
        // Insertion reports false for a duplicate. Each image is released before the next load,
        // which gives the store every chance to reuse a handle.
        EXPECT_TRUE(seen.insert(image).second);
        platform::releaseImage(image);
    }
}

TEST_F(ImageStoreTest, TilesAreCutRowByRow) {
    std::vector<uint32_t> sheet(6 * 4);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            // Each pixel carries its tile's number in the low bits: pixel (3, 2) gives (2 / 2) * 3
            // + 3 / 2 = 4, the middle tile of the second row.
            sheet[y * 6 + x] = 0xFF000000u | static_cast<uint32_t>((y / 2) * 3 + x / 2);
        }
    }
    folder.writePixels("sheet.png", 6, 4, sheet);
    ImageHandle tiles[6];
    // Six tiles, three across and two down, each 2 x 2. The array starts uninitialised, so the
    // test must stop here if the load fails.
    ASSERT_EQ(platform::loadImageTiles(file("sheet.png").c_str(), 6, 3, 2, 2, 2, tiles), 0);
    platform::clearDrawTarget();
    for (int32_t i = 0; i < 6; ++i) {
        int32_t width = 0, height = 0;
        platform::measureImage(tiles[i], &width, &height);
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 2);
        platform::drawImage(10 * i, 0, tiles[i], 1);
        // This reads the tile's bottom right pixel: tile 4 is drawn at x = 40 and read at (41, 1).
        EXPECT_EQ(pixelAt(10 * i + 1, 1), 0xFF000000u | static_cast<uint32_t>(i)) << i;
    }
}

// A sheet that cannot hold the tiles asked for fails as a whole.
TEST_F(ImageStoreTest, TiledLoadFailuresFillEveryElement) {
    // Two 40 x 40 tiles side by side need 80 x 40, so this sheet is one pixel too narrow and the
    // next one pixel too low.
    folder.writeSolid("small.png", 79, 40, 0xFFFFFFFFu);
    folder.writeSolid("short.png", 80, 39, 0xFFFFFFFFu);
    folder.writeBytes("corrupt.png", "garbage");
    for (const char* name : {"small.png", "short.png", "corrupt.png", "missing.png"}) {
        // Nonzero starting values show that failure overwrites both elements.
        ImageHandle tiles[2] = {5, 6};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(platform::loadImageTiles(file(name).c_str(), 2, 2, 1, 40, 40, tiles), -1);
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(tiles[0], kNoImage) << name;
        EXPECT_EQ(tiles[1], kNoImage) << name;
        EXPECT_NE(said.find(name), std::string::npos) << said;
    }
}

TEST_F(ImageStoreTest, ALargerSheetUsesItsTopLeftTiles) {
    std::vector<uint32_t> sheet(100 * 50, 0xFF0000FFu);
    // One red corner pixel marks the sheet's origin, so a tile cut from elsewhere would start
    // blue.
    sheet[0] = 0xFFFF0000u;
    folder.writePixels("big.png", 100, 50, sheet);
    ImageHandle tiles[2];
    ASSERT_EQ(platform::loadImageTiles(file("big.png").c_str(), 2, 2, 1, 40, 40, tiles), 0);
    platform::clearDrawTarget();
    platform::drawImage(0, 0, tiles[0], 1);
    EXPECT_EQ(pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(39, 39), 0xFF0000FFu);
    // Just past the tile's right edge the target is still black, though the sheet itself goes on
    // in blue.
    EXPECT_EQ(pixelAt(40, 0), 0xFF000000u);
}

// Shut-down frees every image; everything after it is harmless, and so is a second one.
TEST_F(ImageStoreTest, ShutDownReleasesEverythingOnce) {
    folder.writeSolid("a.png", 4, 4, 0xFFFFFFFFu);
    ImageHandle image = platform::loadImage(file("a.png").c_str());
    platform::shutDown();
    platform::shutDown();
    int32_t width = -1, height = -1;
    platform::measureImage(image, &width, &height);
    EXPECT_EQ(width, -1);
    platform::releaseImage(image);
    // Asked twice because the nonzero answer must last, not be given once and then cleared.
    EXPECT_NE(platform::checkMessages(), 0);
    EXPECT_NE(platform::checkMessages(), 0);
    EXPECT_EQ(platform::isKeyHeld(kKeyEnter), 0);
    EXPECT_TRUE(headless::isShutDown());
}

}  // namespace
