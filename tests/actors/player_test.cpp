// The player in whole Play frames: walking, the jump curve, the wall and floor clamp, and
// where the hit rules of a frame see it before it is put back inside the arena.
#include "actors/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "actors/shot_pool.h"
#include "main/game_state.h"
#include "support/game_run.h"

using namespace testing_support;

namespace {

// The six images in the order of kPlayerImageNames; -1 for none of them.
int32_t graphIndex() {
    const ImageHandle images[6] = {player.rightLife3, player.leftLife3,  player.rightLife2,
                                   player.leftLife2,  player.rightLife1, player.leftLife1};
    for (int32_t i = 0; i < 6; ++i) {
        if (player.graph == images[i]) {
            return i;
        }
    }
    return -1;
}

// The player is drawn with its top-left corner exactly at (x, y) in the colour of image
// `index`: its corner pixel has the colour, the pixels left of and above it do not.
void expectDrawnAt(int32_t x, int32_t y, int32_t index) {
    uint32_t colour = fixturePlayerColour(index);
    EXPECT_EQ(pixelAt(x, y), colour) << "corner at " << x << ", " << y;
    EXPECT_NE(pixelAt(x - 1, y), colour) << "left of " << x;
    EXPECT_NE(pixelAt(x, y - 1), colour) << "above " << y;
}

// One Play frame from a situation set up at the end of the frame before: the keys, what the
// hit rules see, and what the frame leaves and draws.
struct StepCase {
    const char* name;
    float x, y;
    bool jumping;
    int32_t prevY;
    int32_t life;
    platform::KeySet keys;
    float seenX, seenY;  // by the hit rules, after update and before keepInArena
    float x2, y2;        // after the frame, as drawn
    bool jumping2;
    int32_t image;  // index of the image after the frame
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayerStep : public ::testing::TestWithParam<StepCase> {};

// The step runs twice: once untouched for what it leaves and draws, once with probe shots
// (at life 3, to have lives to spare) for what the hit rules see.
TEST_P(PlayerStep, MovesClampsAndDraws) {
    const StepCase& c = GetParam();
    for (bool probing : {false, true}) {
        SCOPED_TRACE(probing ? "probing" : "untouched");
        StandardRun run;
        run.keys = {0, kEnter, 0, c.keys};
        bool checked = false;
        run.onFrame = [&](const FrameRecord& frame) {
            if (frame.number == 3) {
                player.x = c.x;
                player.y = c.y;
                player.jumping = c.jumping;
                player.prevY = c.prevY;
                player.life = probing ? 3 : c.life;
                if (probing) {
                    probeEdge(0, Axis::X, c.seenX, c.seenY + 30.0f);
                    probeEdge(2, Axis::Y, c.seenY, c.seenX + 20.0f);
                }
            }
            if (frame.number != 4) {
                return;
            }
            checked = true;
            ASSERT_EQ(frame.state, Play);
            if (probing) {
                EXPECT_TRUE(probeSawEdge(0)) << "left edge not seen at " << c.seenX;
                EXPECT_TRUE(probeSawEdge(2)) << "top edge not seen at " << c.seenY;
                return;
            }
            EXPECT_EQ(player.x, c.x2);
            EXPECT_EQ(player.y, c.y2);
            EXPECT_EQ(player.jumping, c.jumping2);
            EXPECT_EQ(graphIndex(), c.image);
            expectDrawnAt(static_cast<int32_t>(c.x2), static_cast<int32_t>(c.y2), c.image);
        };
        run.run();
        EXPECT_TRUE(checked);
    }
}

// Standing on the floor means y 940 with the 100-pixel fixture image; the right-wall bound
// for x is 1880 - 64 = 1816.
INSTANTIATE_TEST_SUITE_P(
    Frames, PlayerStep,
    ::testing::Values(
        StepCase{"RightAtLife3", 500, 940, false, 0, 3, kRight, 510, 940, 510, 940, false, 0},
        StepCase{"RightAtLife2", 500, 940, false, 0, 2, kRight, 510, 940, 510, 940, false, 2},
        StepCase{"LeftAtLife1", 500, 940, false, 0, 1, kLeft, 490, 940, 490, 940, false, 5},
        // +10 then -10, and the left image of the life wins.
        StepCase{"RightAndLeftTogether", 500, 940, false, 0, 3, kRight | kLeft, 500, 940, 500, 940,
                 false, 1},
        StepCase{"LeftAtTheLeftWall", 40, 940, false, 0, 3, kLeft, 30, 940, 40, 940, false, 1},
        StepCase{"RightAtTheRightWall", 1816, 940, false, 0, 3, kRight, 1826, 940, 1816, 940, false,
                 0},
        StepCase{"RightOverTheRightWall", 1811, 940, false, 0, 3, kRight, 1821, 940, 1816, 940,
                 false, 0},
        // Jump steps near the floor: speed = y - prevY + 1, at most 15.
        StepCase{"StepEndsOnTheFloorAndLands", 500, 925, true, 911, 3, 0, 500, 940, 500, 940, false,
                 0},
        StepCase{"StepEndsAboveTheFloor", 500, 924, true, 910, 3, 0, 500, 939, 500, 939, true, 0},
        StepCase{"StepGoesBelowTheFloor", 500, 930, true, 915, 3, 0, 500, 945, 500, 940, false, 0},
        // Up is not read in the air: the step goes on as if it were not held.
        StepCase{"UpInTheAir", 500, 700, true, 690, 3, kUp, 500, 711, 500, 711, true, 0}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// The whole jump from the floor, frame by frame, with Up pressed once or held throughout.
// Held, it does nothing in the air and starts the next jump right after the landing.
class Jump : public ::testing::TestWithParam<bool> {};

TEST_P(Jump, FollowsTheCurveAndLandsInFrame54) {
    bool upHeld = GetParam();
    StandardRun run;
    // The first Play frame puts the player on the floor; the jump starts in the second.
    run.keys = {0, kEnter, 0, kUp};
    hold(run.keys, 55, upHeld ? kUp : 0);
    std::vector<float> y;
    std::vector<bool> jumping;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number < 4) {
            return;
        }
        ASSERT_EQ(frame.state, Play);
        y.push_back(player.y);
        jumping.push_back(player.jumping);
        expectDrawnAt(40, static_cast<int32_t>(player.y), 0);
    };
    run.run();
    ASSERT_EQ(y.size(), 56u);
    // Jump frame -> y after the frame.
    const std::pair<int32_t, float> rows[] = {{1, 891},  {2, 868},  {3, 846},  {10, 720},
                                              {20, 625}, {24, 615}, {25, 615}, {26, 616},
                                              {39, 720}, {40, 735}, {53, 930}, {54, 940}};
    for (auto [frame, expected] : rows) {
        EXPECT_EQ(y[frame - 1], expected) << "jump frame " << frame;
    }
    // In between, the speed rises by one a frame from -24 and stays at 15 from frame 40.
    for (int32_t frame = 2; frame <= 53; ++frame) {
        EXPECT_EQ(y[frame - 1] - y[frame - 2], static_cast<float>(std::min(frame - 25, 15)))
            << "jump frame " << frame;
    }
    for (int32_t frame = 1; frame <= 53; ++frame) {
        EXPECT_TRUE(jumping[frame - 1]) << "jump frame " << frame;
    }
    EXPECT_FALSE(jumping[53]);
    EXPECT_EQ(y[54], upHeld ? 891 : 940);
    EXPECT_EQ(jumping[54], upHeld);
}

INSTANTIATE_TEST_SUITE_P(Up, Jump, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Held" : "PressedOnce";
                         });

// The first reset of a run places the player before its size is known: y 1040. The first
// Play frame's hit rules see that (or the first step of a jump from there), and
// keepInArena lifts it onto the floor before it is drawn.
struct FirstFrameCase {
    const char* name;
    platform::KeySet keys;
    float seenY;
};

void PrintTo(const FirstFrameCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstPlayFrame : public ::testing::TestWithParam<FirstFrameCase> {};

TEST_P(FirstPlayFrame, StartsBelowTheFloorUntilKeptInTheArena) {
    const FirstFrameCase& c = GetParam();
    StandardRun run;
    run.keys = {0, kEnter, c.keys, 0, kEsc, 0, 0};
    std::vector<float> setupY;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.state == ::Setup) {
            setupY.push_back(player.y);
            EXPECT_EQ(player.height, kFixturePlayerHeight);
        }
        if (frame.number == 2) {
            probeEdge(0, Axis::Y, c.seenY, 60.0f);
        }
        if (frame.number == 3) {
            EXPECT_TRUE(probeSawEdge(0)) << "top edge not seen at " << c.seenY;
            EXPECT_EQ(player.y, 940);
            EXPECT_FALSE(player.jumping);
            expectDrawnAt(40, 940, 2);  // one probe shot hit
        }
    };
    run.run();
    // The next game's reset already knows the height.
    EXPECT_EQ(setupY, (std::vector<float>{1040, 940}));
}

INSTANTIATE_TEST_SUITE_P(Start, FirstPlayFrame,
                         ::testing::Values(FirstFrameCase{"Standing", 0, 1040},
                                           // Take-off from 1040: 1015 after the kick, then -24.
                                           FirstFrameCase{"JumpStarted", kUp, 991}),
                         [](const ::testing::TestParamInfo<FirstFrameCase>& info) {
                             return info.param.name;
                         });

// A jump in progress at Esc goes on into the next game: reset puts the player on the floor
// but keeps `jumping` and prevY, so the first Play frame takes one more step down from the
// floor, lands, and ignores Up; the frame after can jump again.
class CarriedJump : public ::testing::TestWithParam<std::pair<int32_t, float>> {};

TEST_P(CarriedJump, TakesOneStepFromTheFloorAndLands) {
    const int32_t prevY = GetParam().first;
    const float seenY = GetParam().second;
    StandardRun run;
    // Frames: 3 stand, 4 jump, 5 to 12 in the air, 13 Esc (still in the air), 14 Setup,
    // 15 Title, 16 and 17 the new game with Up held.
    run.keys = {0, kEnter, 0, kUp};
    hold(run.keys, 8);
    run.keys.insert(run.keys.end(), {kEsc, 0, kEnter, kUp, kUp});
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 13) {
            ASSERT_EQ(frame.next, ::Setup);
            ASSERT_TRUE(player.jumping);
            if (prevY != 0) {
                player.prevY = prevY;
            }
        }
        if (frame.number == 15) {
            probeEdge(0, Axis::Y, seenY, 60.0f);
        }
        if (frame.number == 16) {
            ASSERT_EQ(frame.state, Play);
            EXPECT_TRUE(probeSawEdge(0)) << "top edge not seen at " << seenY;
            EXPECT_EQ(player.y, 940);
            EXPECT_FALSE(player.jumping);
        }
        if (frame.number == 17) {
            EXPECT_EQ(player.y, 891);
            EXPECT_TRUE(player.jumping);
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 17u);
}

INSTANTIATE_TEST_SUITE_P(PrevY, CarriedJump,
                         ::testing::Values(
                             // Mid-jump prevY is far above the floor: the step is capped at 15.
                             std::pair<int32_t, float>{0, 955},
                             // prevY 930: 940 - 930 + 1 = 11 down.
                             std::pair<int32_t, float>{930, 951}),
                         [](const ::testing::TestParamInfo<std::pair<int32_t, float>>& info) {
                             return info.param.first == 0 ? "AsLeftByTheJump"
                                                          : "CloseAboveTheFloor";
                         });

// An image wider than the open arena: the right-wall test comes second and wins, leaving
// the player left of the left wall.
TEST(Player, WiderThanTheArenaEndsAtTheRightBound) {
    StandardRun run;
    run.folder.writeSolid(kPlayerImageNames[0], 1900, 100, fixturePlayerColour(0));
    run.keys = {0, kEnter, kLeft, 0};
    std::vector<float> x;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.state == Play) {
            x.push_back(player.x);
        }
    };
    run.run();
    EXPECT_EQ(x, (std::vector<float>{-20, -20}));
}

}  // namespace
