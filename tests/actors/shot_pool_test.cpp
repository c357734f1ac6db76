// The shot pool in whole Play frames: rate of fire, which slot a shot takes, where it
// starts and which way it goes, its bounces, and the order in which shots are drawn.
#include "actors/shot_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "actors/enemy.h"
#include "actors/player.h"
#include "main/game_state.h"
#include "support/game_run.h"

using namespace testing_support;

namespace {

int32_t activeShots() {
    int32_t count = 0;
    for (const Shot& shot : ShotPool) {
        count += shot.active ? 1 : 0;
    }
    return count;
}

struct RateCase {
    const char* name;
    std::vector<platform::KeySet> play;  // keys of the Play frames
    std::vector<int32_t> fired;          // the Play frames that fire, from 1
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<platform::KeySet> spaceIn(std::vector<std::pair<int32_t, int32_t>> spans,
                                      int32_t frames) {
    std::vector<platform::KeySet> play(static_cast<size_t>(frames), 0);
    for (auto [first, last] : spans) {
        for (int32_t frame = first; frame <= last; ++frame) {
            play[static_cast<size_t>(frame - 1)] = kSpace;
        }
    }
    return play;
}

class RateOfFire : public ::testing::TestWithParam<RateCase> {};

// One shot per accepted press; the cooldown is 19 after the frame of a shot and counts
// down to 0 whether Space is held or not, so the next shot comes 20 frames later at the
// earliest.
TEST_P(RateOfFire, FiresEveryTwentyFramesAtMost) {
    const RateCase& c = GetParam();
    StandardRun run;
    run.keys = {0, kEnter};
    run.keys.insert(run.keys.end(), c.play.begin(), c.play.end());
    std::vector<int32_t> fired;
    std::vector<int32_t> cooldown;
    int32_t before = 0;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.state != Play) {
            return;
        }
        int32_t now = activeShots();
        if (now > before) {
            fired.push_back(frame.number - 2);
            // The n-th shot takes slot n - 1 and starts beside the player's right edge.
            const Shot& shot = ShotPool[now - 1];
            EXPECT_EQ(shot.moveRight, 1);
            EXPECT_EQ(shot.moveDown, 0);
        }
        before = now;
        cooldown.push_back(player.shotCooldown);
    };
    run.run();
    EXPECT_EQ(fired, c.fired);
    // After each frame: 19 in the frame of a shot, one less each frame after, down to 0.
    std::vector<int32_t> expected;
    int32_t last = -100;
    for (int32_t frame = 1; frame <= static_cast<int32_t>(c.play.size()); ++frame) {
        if (std::find(c.fired.begin(), c.fired.end(), frame) != c.fired.end()) {
            last = frame;
        }
        expected.push_back(std::max(0, 19 - (frame - last)));
    }
    EXPECT_EQ(cooldown, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Space, RateOfFire,
    ::testing::Values(RateCase{"Held", spaceIn({{1, 45}}, 45), {1, 21, 41}},
                      // Letting go does not reset the count.
                      RateCase{
                          "ReleasedAndPressedTooEarly", spaceIn({{1, 3}, {12, 25}}, 25), {1, 21}},
                      RateCase{"PressedAgainLater", spaceIn({{1, 1}, {30, 31}}, 31), {1, 30}}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

// Out of the player's and the enemy's way for the next two frames.
void parkShot(int32_t slot) {
    placeShot(slot, 150.0f + 20.0f * static_cast<float>(slot), 200);
}

// With all 40 slots in flight a press of Space still counts: no slot is touched, but the
// cooldown restarts and with it the player's protection, which saves it from the shot
// lying on it in that frame.
class FullPool : public ::testing::TestWithParam<bool> {};

TEST_P(FullPool, SpendsThePressWithoutAShot) {
    bool space = GetParam();
    StandardRun run;
    run.keys = {0, kEnter, 0, space ? kSpace : 0};
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 3) {
            placeShot(0, 60, 960);  // on the player, standing at (40, 940)
            for (int32_t slot = 1; slot < kShotCount; ++slot) {
                parkShot(slot);
            }
        }
        if (frame.number == 4) {
            EXPECT_EQ(player.shotCooldown, space ? 19 : 0);
            EXPECT_EQ(player.life, space ? 3 : 2);
            EXPECT_EQ(ShotPool[0].active, space);
            for (int32_t slot = 1; slot < kShotCount; ++slot) {
                EXPECT_TRUE(ShotPool[slot].active) << "slot " << slot;
                EXPECT_EQ(ShotPool[slot].x, 150.0f + 20.0f * static_cast<float>(slot));
                EXPECT_EQ(ShotPool[slot].y, 200);
            }
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Space, FullPool, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Pressed" : "NotPressed";
                         });

// Slot 3 freed by a hit on the enemy, with slots 0 to 2 and 4 to 10 in flight: the next
// shot takes slot 3.
TEST(ShotPool, NewShotTakesTheFirstFreeSlot) {
    StandardRun run;
    run.keys = {0, kEnter, 0, 0, kSpace};
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 3) {
            for (int32_t slot = 0; slot <= 10; ++slot) {
                parkShot(slot);
            }
            placeShot(3, 1000, 600);  // on the enemy, at (980, 560) after its move
        }
        if (frame.number == 4) {
            ASSERT_EQ(enemy.life, 2);
            ASSERT_FALSE(ShotPool[3].active);
        }
        if (frame.number == 5) {
            EXPECT_EQ(activeShots(), 11);
            EXPECT_TRUE(ShotPool[3].active);
            // From the player at (40, 940): (88, 945), then one step up and right.
            EXPECT_EQ(ShotPool[3].x, 103);
            EXPECT_EQ(ShotPool[3].y, 930);
            EXPECT_FALSE(ShotPool[11].active);
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 5u);
}

// Where a new shot starts and which way it goes, from the image the player showed at the
// end of the frame before. Offsets are relative to the player before the frame, at
// (500, 700), and include the shot's first step of 15 up and sideways.
struct StartCase {
    const char* name;
    int32_t shotWidth, shotHeight;
    bool facedLeft;
    platform::KeySet keys;
    float dx, dy;
    int32_t moveRight;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class ShotStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ShotStart, BesideThePlayerHeadingUpAndAway) {
    const StartCase& c = GetParam();
    StandardRun run;
    run.folder.writeSolid("img/Bullet.png", c.shotWidth, c.shotHeight, kFixtureBullet);
    run.keys = {0, kEnter, 0, c.keys};
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 3) {
            player.x = 500;
            player.y = 700;  // not jumping: it stays at this height
            player.graph = c.facedLeft ? player.leftLife3 : player.rightLife3;
        }
        if (frame.number == 4) {
            const Shot& shot = ShotPool[0];
            ASSERT_TRUE(shot.active);
            EXPECT_EQ(shot.x, 500 + c.dx);
            EXPECT_EQ(shot.y, 700 + c.dy);
            EXPECT_EQ(shot.moveRight, c.moveRight);
            EXPECT_EQ(shot.moveDown, 0);
            EXPECT_EQ(activeShots(), 1);
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 4u);
}

// Player 64 x 100. Beside it: facing right x + (64 - w), facing left x + (64 - w) / 70;
// below its top by (100 - h) / 15; the quotients truncate toward zero.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ShotStart,
    ::testing::Values(
        StartCase{"Right", 16, 16, false, kSpace, 48 + 15, 5 - 15, 1},
        StartCase{"Left", 16, 16, true, kSpace, 0 - 15, 5 - 15, 0},
        // 64 - 144 = -80 and 100 - 120 = -20; -80 / 70 and -20 / 15 are -1.
        StartCase{"RightOversized", 144, 120, false, kSpace, -80 + 15, -1 - 15, 1},
        StartCase{"LeftOversized", 144, 120, true, kSpace, -1 - 15, -1 - 15, 0},
        // Turning in the frame of the shot: the old side, from the new place.
        StartCase{"TurnLeftAndFire", 16, 16, false, kLeft | kSpace, -10 + 48 + 15, 5 - 15, 1},
        StartCase{"TurnRightAndFire", 16, 16, true, kRight | kSpace, 10 + 0 - 15, 5 - 15, 0}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// A hit turns the player to the right; firing in the next frame with Left held still goes
// right, and only the frame after one with Left held fires to the left.
TEST(ShotPool, FiresRightAfterAHitEvenWithLeftHeld) {
    StandardRun run;
    run.keys = {0, kEnter, 0, 0, kLeft | kSpace, kLeft | kSpace};
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 3) {
            player.x = 500;
            player.graph = player.leftLife3;
            placeShot(39, 520, 960);
        }
        if (frame.number == 4) {
            ASSERT_EQ(player.life, 2);
            ASSERT_EQ(player.graph, player.rightLife2);
        }
        if (frame.number == 5) {
            ASSERT_TRUE(ShotPool[0].active);
            EXPECT_EQ(ShotPool[0].moveRight, 1);
            EXPECT_EQ(ShotPool[0].x, 490 + 48 + 15);
            EXPECT_EQ(player.graph, player.leftLife2);
            player.shotCooldown = 0;  // let the next frame fire at once
        }
        if (frame.number == 6) {
            ASSERT_TRUE(ShotPool[1].active);
            EXPECT_EQ(ShotPool[1].moveRight, 0);
            EXPECT_EQ(ShotPool[1].x, 480 - 15);
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 6u);
    EXPECT_EQ(player.life, 2);
}

// A shot that meets a bound exactly keeps its heading for that frame and is turned in the
// next, after a step past the wall; one that passes a bound is put back and turned at once.
struct ShotWallCase {
    const char* name;
    Axis axis;
    float along;      // on the wall's axis, after the first move
    int32_t towards;  // the flag on that axis: 1 toward +x or +y
    float along1, along2;
    int32_t flag1, flag2;
};

void PrintTo(const ShotWallCase& c, std::ostream* os) {
    *os << c.name;
}

class ShotWall : public ::testing::TestWithParam<ShotWallCase> {};

TEST_P(ShotWall, BouncesOnTheBound) {
    const ShotWallCase& c = GetParam();
    StandardRun run;
    run.keys = {0, kEnter, 0, 0, 0};
    bool alongX = c.axis == Axis::X;
    run.onFrame = [&](const FrameRecord& frame) {
        const Shot& shot = ShotPool[0];
        if (frame.number == 3) {
            if (alongX) {
                placeShot(0, c.along, 500, c.towards, 1);
            } else {
                placeShot(0, 600, c.along, 1, c.towards);
            }
        }
        if (frame.number >= 4) {
            SCOPED_TRACE(::testing::Message() << "frame " << frame.number);
            ASSERT_TRUE(shot.active);
            EXPECT_EQ(alongX ? shot.x : shot.y, frame.number == 4 ? c.along1 : c.along2);
            EXPECT_EQ(alongX ? shot.moveRight : shot.moveDown,
                      frame.number == 4 ? c.flag1 : c.flag2);
            int32_t x = static_cast<int32_t>(shot.x);
            int32_t y = static_cast<int32_t>(shot.y);
            EXPECT_EQ(pixelAt(x, y), kFixtureBullet);
            EXPECT_NE(alongX ? pixelAt(x - 1, y) : pixelAt(x, y - 1), kFixtureBullet);
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 5u);
}

// A 16-pixel shot keeps to x 40 to 1864 and y 40 to 1024.
INSTANTIATE_TEST_SUITE_P(
    Walls, ShotWall,
    ::testing::Values(ShotWallCase{"LeftOnTheBound", Axis::X, 40, 0, 40, 40, 0, 1},
                      ShotWallCase{"LeftPastTheBound", Axis::X, 35, 0, 40, 55, 1, 1},
                      ShotWallCase{"RightOnTheBound", Axis::X, 1864, 1, 1864, 1864, 1, 0},
                      ShotWallCase{"RightPastTheBound", Axis::X, 1870, 1, 1864, 1849, 0, 0},
                      ShotWallCase{"TopOnTheBound", Axis::Y, 40, 0, 40, 40, 0, 1},
                      ShotWallCase{"TopPastTheBound", Axis::Y, 30, 0, 40, 55, 1, 1},
                      ShotWallCase{"BottomOnTheBound", Axis::Y, 1024, 1, 1024, 1024, 1, 0},
                      ShotWallCase{"BottomPastTheBound", Axis::Y, 1030, 1, 1024, 1009, 0, 0}),
    [](const ::testing::TestParamInfo<ShotWallCase>& info) { return info.param.name; });

// The hit rules meet a shot where its move left it, past the wall: at x 25 it hits the
// player standing at x 40; put back to 40 first, it would share the player's x and miss.
TEST(ShotPool, IsJudgedPastTheWallBeforeItIsPutBack) {
    StandardRun run;
    run.keys = {0, kEnter, 0, 0};
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 3) {
            ASSERT_EQ(player.x, 40);
            placeShot(0, 25, 960, 0, 1);
        }
        if (frame.number == 4) {
            EXPECT_FALSE(ShotPool[0].active);
            EXPECT_EQ(player.life, 2);
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 4u);
}

// Shots are drawn last, over the player and the enemy, and a later slot over an earlier
// one. The shot picture is split in two colours to tell overlapping shots apart.
TEST(ShotPool, DrawnOverEverythingInSlotOrder) {
    constexpr uint32_t kLeftHalf = 0xFF00C0C0u;
    constexpr uint32_t kRightHalf = 0xFFC000C0u;
    StandardRun run;
    std::vector<uint32_t> bullet(16 * 16);
    for (size_t i = 0; i < bullet.size(); ++i) {
        bullet[i] = i % 16 < 8 ? kLeftHalf : kRightHalf;
    }
    run.folder.writePixels("img/Bullet.png", 16, 16, bullet);
    run.keys = {0, kEnter, 0, 0};
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 3) {
            placeShot(0, 500, 300);
            placeShot(1, 508, 300);
            // Exactly on the enemy's corner after its move: equal positions never hit.
            placeEnemy(700, 300);
            placeShot(2, 700, 300);
            // On the protected player.
            player.shotCooldown = 15;
            placeShot(3, 50, 950);
        }
        if (frame.number == 4) {
            EXPECT_EQ(pixelAt(505, 305), kLeftHalf);   // slot 0 alone
            EXPECT_EQ(pixelAt(510, 305), kLeftHalf);   // slot 1 over slot 0's right half
            EXPECT_EQ(pixelAt(520, 305), kRightHalf);  // slot 1 alone
            EXPECT_EQ(pixelAt(701, 301), kLeftHalf);
            EXPECT_EQ(pixelAt(710, 301), kRightHalf);
            EXPECT_EQ(pixelAt(730, 301), kFixtureEnemy3);
            EXPECT_EQ(pixelAt(51, 951), kLeftHalf);
            EXPECT_EQ(pixelAt(70, 951), kFixturePlayer);
            EXPECT_EQ(enemy.life, 3);
            EXPECT_EQ(player.life, 3);
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 4u);
}

// Esc ends the game; the next Setup empties the pool, and the new game shows no shot.
TEST(ShotPool, NextGameStartsWithAnEmptyPool) {
    StandardRun run;
    run.keys = {0, kEnter};
    hold(run.keys, 41, kSpace);
    run.keys.insert(run.keys.end(), {kSpace | kEsc, 0, kEnter, 0});
    int32_t inFlightAtEsc = -1;
    int32_t bulletPixels = -1;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.state == Play && frame.next == ::Setup) {
            inFlightAtEsc = activeShots();
        }
        if (frame.state == ::Setup && frame.number > 1) {
            EXPECT_EQ(activeShots(), 0);
        }
        if (frame.number == static_cast<int32_t>(run.keys.size())) {
            ASSERT_EQ(frame.state, Play);
            bulletPixels = 0;
            for (int32_t y = 0; y < kScreenHeight; ++y) {
                for (int32_t x = 0; x < kScreenWidth; ++x) {
                    bulletPixels += pixelAt(x, y) == kFixtureBullet ? 1 : 0;
                }
            }
        }
    };
    run.run();
    EXPECT_EQ(inFlightAtEsc, 3);
    EXPECT_EQ(bulletPixels, 0);
}

// The distance guard of moveShots, which play inside the walls never reaches: a shot whose
// corner ends more than 4000 from the screen origin leaves the pool.
TEST(ShotPool, MoveEndsAShotBeyondDistance4000) {
    resetGame();
    for (auto [startX, stays] : {std::pair<float, bool>{3985, true}, {3986, false}}) {
        ShotPool[0] = Shot{};
        ShotPool[0].x = startX;
        ShotPool[0].y = 15;
        ShotPool[0].moveRight = 1;
        ShotPool[0].moveDown = 0;
        ShotPool[0].active = true;
        moveShots();
        EXPECT_EQ(ShotPool[0].x, startX + 15);
        EXPECT_EQ(ShotPool[0].y, 0);
        EXPECT_EQ(ShotPool[0].active, stays) << "from x " << startX;
    }
}

}  // namespace
