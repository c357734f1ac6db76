// The hit rules: the overlap test, then shots, the player and the enemy meeting in whole
// Play frames, with the lives, the pictures and the state decision they lead to.
#include "actors/hit_rules.h"

#include <gtest/gtest.h>

#include <ostream>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/shot_pool.h"
#include "main/game_state.h"
#include "support/game_run.h"

using namespace testing_support;

namespace {

struct Box {
    float x, y;
    int32_t width, height;
};

struct OverlapCase {
    const char* name;
    Box a, b;
    bool overlap;
};

void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.name;
}

class Overlaps : public ::testing::TestWithParam<OverlapCase> {};

// Strict on both sides, and the same answer with the two boxes swapped.
TEST_P(Overlaps, AnswersTheSameBothWays) {
    const OverlapCase& c = GetParam();
    EXPECT_EQ(overlaps(c.a, c.b), c.overlap);
    EXPECT_EQ(overlaps(c.b, c.a), c.overlap);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, Overlaps,
    ::testing::Values(
        OverlapCase{"Apart", {0, 0, 16, 16}, {100, 100, 16, 16}, false},
        OverlapCase{"Crossing", {100, 100, 16, 16}, {110, 105, 120, 120}, true},
        OverlapCase{"Inside", {110, 110, 16, 16}, {100, 100, 120, 120}, true},
        // Equal positions never overlap, on either axis, whatever the sizes.
        OverlapCase{"SamePlace", {100, 100, 16, 16}, {100, 100, 120, 120}, false},
        OverlapCase{"InsideWithEqualX", {100, 150, 16, 16}, {100, 100, 120, 120}, false},
        OverlapCase{"InsideWithEqualY", {150, 100, 16, 16}, {100, 100, 120, 120}, false},
        // Edges that only touch do not overlap; one pixel more does.
        OverlapCase{"TouchingOnX", {84, 150, 16, 16}, {100, 100, 120, 120}, false},
        OverlapCase{"OnePixelOnX", {85, 150, 16, 16}, {100, 100, 120, 120}, true},
        OverlapCase{"TouchingOnY", {150, 220, 16, 16}, {100, 100, 120, 120}, false},
        OverlapCase{"OnePixelOnY", {150, 219, 16, 16}, {100, 100, 120, 120}, true},
        OverlapCase{"OverlapOnXOnly", {150, 300, 16, 16}, {100, 100, 120, 120}, false}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return info.param.name; });

// One Play frame in which shots, the player and the enemy meet. The frame before sets it
// up: the player standing at (500, 940) and showing the left image of its life, the enemy
// beside it at (565, 850) after its move, or on it at (540, 850) for contact, and shots
// that after their move lie on one of them or on both.
enum Spot { OnPlayer, OnEnemy, OnBoth };

struct HitCase {
    const char* name;
    int32_t playerLife, cooldown, enemyLife;  // cooldown as the hit rules see it
    bool contact;
    std::vector<Spot> shots;  // in slots 0, 1, ...
    platform::KeySet keys;
    int32_t playerLife2, enemyLife2, shotsLeft, next;
    int32_t playerImage;  // index of the player image drawn, -1 for none
};

void PrintTo(const HitCase& c, std::ostream* os) {
    *os << c.name;
}

class HitFrame : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitFrame, TakesLivesDrawsAndDecides) {
    const HitCase& c = GetParam();
    StandardRun run;
    run.keys = {0, kEnter, 0, c.keys};
    float enemyX = c.contact ? 540 : 565;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 3) {
            const ImageHandle leftImages[4] = {0, player.leftLife1, player.leftLife2,
                                               player.leftLife3};
            player.x = 500;
            player.life = c.playerLife;
            player.graph = leftImages[c.playerLife];
            player.shotCooldown = c.cooldown == 0 ? 0 : c.cooldown + 1;
            enemy.life = c.enemyLife;
            placeEnemy(enemyX, 850);
            for (size_t slot = 0; slot < c.shots.size(); ++slot) {
                const float spots[3][2] = {{510, 1000}, {600, 860}, {556, 950}};
                placeShot(static_cast<int32_t>(slot), spots[c.shots[slot]][0],
                          spots[c.shots[slot]][1]);
            }
        }
        if (frame.number != 4) {
            return;
        }
        ASSERT_EQ(frame.state, Play);
        EXPECT_EQ(player.life, c.playerLife2);
        EXPECT_EQ(enemy.life, c.enemyLife2);
        int32_t left = 0;
        for (const Shot& shot : ShotPool) {
            left += shot.active ? 1 : 0;
        }
        EXPECT_EQ(left, c.shotsLeft);
        EXPECT_EQ(frame.next, c.next);
        // The pictures of this frame show the lives after the hits.
        uint32_t playerPixel = pixelAt(502, 942);
        if (c.playerImage < 0) {
            EXPECT_EQ(playerPixel, kFixtureOpenChip);
        } else {
            EXPECT_EQ(playerPixel, fixturePlayerColour(c.playerImage));
        }
        const uint32_t enemyColours[4] = {kFixtureOpenChip, kFixtureEnemy1, kFixtureEnemy2,
                                          kFixtureEnemy3};
        EXPECT_EQ(pixelAt(static_cast<int32_t>(enemyX) + 110, 855), enemyColours[c.enemyLife2]);
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 4u);
}

// Player images: 0 rightLife3, 1 leftLife3, 2 rightLife2, 3 leftLife2, 4 rightLife1,
// 5 leftLife1. A shot hit turns the player to the right; contact leaves its image alone.
INSTANTIATE_TEST_SUITE_P(
    Frames, HitFrame,
    ::testing::Values(
        HitCase{"ShotOnPlayer", 3, 0, 3, false, {OnPlayer}, 0, 2, 3, 0, Play, 2},
        HitCase{"ShotOnPlayerAtLife2", 2, 0, 3, false, {OnPlayer}, 0, 1, 3, 0, Play, 4},
        HitCase{"ShotTakesLastPlayerLife", 1, 0, 3, false, {OnPlayer}, 0, 0, 3, 0, GameOver, -1},
        // Three shots take three lives; a fourth finds no life left and flies on.
        HitCase{"FourShotsOnPlayer",
                3,
                0,
                3,
                false,
                {OnPlayer, OnPlayer, OnPlayer, OnPlayer},
                0,
                0,
                3,
                1,
                GameOver,
                -1},
        // The protection lasts while the hit rules see a cooldown of 10 or more.
        HitCase{"ShotOnProtectedPlayer", 3, 10, 3, false, {OnPlayer}, 0, 3, 3, 1, Play, 1},
        HitCase{"ProtectionOver", 3, 9, 3, false, {OnPlayer}, 0, 2, 3, 0, Play, 2},
        // A shot on both hits the player first; the enemy when the player is protected or
        // out of life.
        HitCase{"ShotOnBoth", 3, 0, 3, false, {OnBoth}, 0, 2, 3, 0, Play, 2},
        HitCase{"ShotOnBothPlayerProtected", 3, 15, 3, false, {OnBoth}, 0, 3, 2, 0, Play, 1},
        HitCase{
            "ShotOnBothPlayerOut", 1, 0, 3, false, {OnPlayer, OnBoth}, 0, 0, 2, 0, GameOver, -1},
        HitCase{"TwoShotsOnEnemy", 3, 0, 3, false, {OnEnemy, OnEnemy}, 0, 3, 1, 0, Play, 1},
        // The enemy's life stops at 0; a further shot flies on.
        HitCase{
            "ShotsTakeLastEnemyLife", 3, 0, 1, false, {OnEnemy, OnEnemy}, 0, 3, 0, 1, GameClear, 1},
        HitCase{
            "BothOutInOneFrame", 1, 0, 1, false, {OnPlayer, OnEnemy}, 0, 0, 0, 0, GameClear, -1},
        // Contact costs 3 in every frame, below 0 too, protected or not.
        HitCase{"ContactAtLife3", 3, 0, 3, true, {}, 0, 0, 3, 0, GameOver, -1},
        HitCase{"ContactAtLife2", 2, 0, 3, true, {}, 0, -1, 3, 0, GameOver, -1},
        HitCase{"ContactAtLife1", 1, 0, 3, true, {}, 0, -2, 3, 0, GameOver, -1},
        HitCase{"ContactWhileProtected", 3, 15, 3, true, {}, 0, 0, 3, 0, GameOver, -1},
        HitCase{"ShotAndContact", 1, 0, 3, true, {OnPlayer}, 0, -3, 3, 0, GameOver, -1},
        HitCase{"LastEnemyLifeAndContact", 3, 0, 1, true, {OnEnemy}, 0, 0, 0, 0, GameClear, -1},
        // Esc in the frame a life runs out wins over both end screens.
        HitCase{"EscAsPlayerRunsOut", 1, 0, 3, false, {OnPlayer}, kEsc, 0, 3, 0, ::Setup, -1},
        HitCase{"EscAsEnemyRunsOut", 3, 0, 1, false, {OnEnemy}, kEsc, 3, 0, 0, ::Setup, 1}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return info.param.name; });

// Space starts the protection: a shot lying on the player hurts it only from the 11th
// frame on, when the hit rules see a cooldown of 9. The player's own new shot starts on
// top of it and is harmless in its first frame.
TEST(HitRules, ProtectionAfterSpaceLastsTenFrames) {
    StandardRun run;
    run.keys = {0, kEnter, 0, kSpace};
    hold(run.keys, 12);
    int32_t firstHurt = 0;
    int32_t cooldownThen = -1;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.state != Play) {
            return;
        }
        if (player.life < 3 && firstHurt == 0) {
            firstHurt = frame.number - 3;  // frames from the one with Space, which is 1
            cooldownThen = player.shotCooldown;
        }
        if (firstHurt == 0) {
            placeShot(39, 60, 960);  // on the player standing at (40, 940)
        }
    };
    run.run();
    EXPECT_EQ(firstHurt, 11);
    EXPECT_EQ(cooldownThen, 9);
    EXPECT_EQ(player.life, 2);
    EXPECT_TRUE(ShotPool[0].active);  // the player's own shot
}

// A shot level with the enemy on one axis does not hit it; a frame later the shot (15 a
// frame) and the enemy (10 a frame) are apart on that axis and it hits. So does a shot
// whose right edge touches the enemy's left edge.
struct LevelCase {
    const char* name;
    float dx, dy;  // the shot's corner from the enemy's, after both moves
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelWithEnemy : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelWithEnemy, HitsOnlyOnceThePositionsDiffer) {
    const LevelCase& c = GetParam();
    StandardRun run;
    run.keys = {0, kEnter, 0, 0, 0};
    std::vector<int32_t> lives;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 3) {
            placeEnemy(600, 400);
            placeShot(0, 600 + c.dx, 400 + c.dy);
        }
        if (frame.number >= 4) {
            lives.push_back(enemy.life);
        }
    };
    run.run();
    EXPECT_EQ(lives, (std::vector<int32_t>{3, 2}));
}

INSTANTIATE_TEST_SUITE_P(Shots, LevelWithEnemy,
                         ::testing::Values(LevelCase{"EqualX", 0, 20}, LevelCase{"EqualY", 20, 0},
                                           LevelCase{"TouchingEdge", -16, 20}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             return info.param.name;
                         });

}  // namespace
