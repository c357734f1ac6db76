// The three scene pictures: drawn unscaled at the top-left corner.
#include "scene/scene_images.h"

#include <gtest/gtest.h>

#include "main/game_state.h"
#include "support/game_run.h"

using namespace testing_support;

namespace {

// A picture smaller than the screen is not scaled: the rest stays black.
TEST(SceneImages, SmallPictureIsDrawnUnscaledAtTheCorner) {
    StandardRun run;
    run.folder.writeSolid("img/GameTitle.png", 200, 100, 0xFF336699u);
    run.keys = {0, 0};
    uint32_t inside = 0, right = 0, below = 0;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.state == Title) {
            inside = pixelAt(199, 99);
            right = pixelAt(200, 0);
            below = pixelAt(0, 100);
        }
    };
    run.run();
    EXPECT_EQ(inside, 0xFF336699u);
    EXPECT_EQ(right, 0xFF000000u);
    EXPECT_EQ(below, 0xFF000000u);
}

}  // namespace
