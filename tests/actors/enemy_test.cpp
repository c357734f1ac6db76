// The enemy in whole Play frames: its diagonal path, the bounces on the arena bounds, where
// the hit rules see it, and the picture of its remaining life.
#include "actors/enemy.h"

#include <gtest/gtest.h>

#include <ostream>

#include "actors/shot_pool.h"
#include "main/game_state.h"
#include "support/game_run.h"

using namespace testing_support;

namespace {

// The enemy is drawn with its top-left corner exactly at (x, y) in `colour`.
void expectEnemyDrawnAt(int32_t x, int32_t y, uint32_t colour) {
    EXPECT_EQ(pixelAt(x, y), colour) << "corner at " << x << ", " << y;
    EXPECT_NE(pixelAt(x - 1, y), colour) << "left of " << x;
    EXPECT_NE(pixelAt(x, y - 1), colour) << "above " << y;
}

void writeEnemyImages(ImageFolder& folder, int32_t size) {
    folder.writeSolid("img/EnemyLife3.png", size, size, kFixtureEnemy3);
    folder.writeSolid("img/EnemyLife2.png", size, size, kFixtureEnemy2);
    folder.writeSolid("img/EnemyLife1.png", size, size, kFixtureEnemy1);
}

struct PathRow {
    int32_t frame;  // Play frame, from 1
    float x, y;     // after the frame
    int32_t moveRight, moveDown;
};

struct PathCase {
    const char* name;
    int32_t size;
    std::vector<PathRow> rows;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class EnemyPath : public ::testing::TestWithParam<PathCase> {};

// From the centre, 10 pixels a frame on each axis, round all four walls. With a 120-pixel
// image every wall is met exactly on its bound, and the strict tests leave the enemy there
// for two frames; with 125 pixels it passes each bound and is put back and turned at once.
TEST_P(EnemyPath, BouncesOnTheBounds) {
    const PathCase& c = GetParam();
    StandardRun run;
    writeEnemyImages(run.folder, c.size);
    run.keys = {0, kEnter};
    hold(run.keys, c.rows.back().frame);
    size_t next = 0;
    run.onFrame = [&](const FrameRecord& frame) {
        if (next == c.rows.size() || frame.number - 2 != c.rows[next].frame) {
            return;
        }
        const PathRow& row = c.rows[next++];
        SCOPED_TRACE(::testing::Message() << "Play frame " << row.frame);
        ASSERT_EQ(frame.state, Play);
        EXPECT_EQ(enemy.x, row.x);
        EXPECT_EQ(enemy.y, row.y);
        EXPECT_EQ(enemy.moveRight, row.moveRight);
        EXPECT_EQ(enemy.moveDown, row.moveDown);
        expectEnemyDrawnAt(static_cast<int32_t>(row.x), static_cast<int32_t>(row.y),
                           kFixtureEnemy3);
    };
    run.run();
    EXPECT_EQ(next, c.rows.size());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EnemyPath,
    ::testing::Values(PathCase{"OnTheBounds",
                               120,
                               {{1, 970, 550, 1, 1},
                                {38, 1340, 920, 1, 1},  // on the floor bound, still heading down
                                {39, 1350, 920, 1, 0},
                                {40, 1360, 910, 1, 0},
                                {80, 1760, 510, 1, 0},
                                {81, 1760, 500, 0, 0},
                                {82, 1750, 490, 0, 0},
                                {127, 1300, 40, 0, 0},
                                {128, 1290, 40, 0, 1},
                                {129, 1280, 50, 0, 1},
                                {253, 40, 560, 0, 0},
                                {254, 40, 550, 1, 0},
                                {255, 50, 540, 1, 0}}},
                      PathCase{"PastTheBounds",
                               125,
                               {{1, 970, 550, 1, 1},
                                {37, 1330, 910, 1, 1},
                                {38, 1340, 915, 1, 0},
                                {39, 1350, 905, 1, 0},
                                {79, 1750, 505, 1, 0},
                                {80, 1755, 495, 0, 0},
                                {81, 1745, 485, 0, 0},
                                {125, 1305, 45, 0, 0},
                                {126, 1295, 40, 0, 1},
                                {127, 1285, 50, 0, 1},
                                {251, 45, 545, 0, 0},
                                {252, 40, 535, 1, 0},
                                {253, 50, 525, 1, 0}}}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// The hit rules meet the enemy where its move left it, up to 10 pixels past a wall; the
// bounce afterwards puts it on the bound and turns it.
struct WallCase {
    const char* name;
    float x, y;  // after the move
    int32_t moveRight, moveDown;
    Axis axis;
    float x2, y2;  // after the bounce
    int32_t moveRight2, moveDown2;
};

void PrintTo(const WallCase& c, std::ostream* os) {
    *os << c.name;
}

class EnemyWall : public ::testing::TestWithParam<WallCase> {};

TEST_P(EnemyWall, IsHitPastTheWallThenPutBack) {
    const WallCase& c = GetParam();
    StandardRun run;
    run.keys = {0, kEnter, 0, 0};
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 3) {
            placeEnemy(c.x, c.y, c.moveRight, c.moveDown);
            bool alongX = c.axis == Axis::X;
            probeEdge(0, c.axis, alongX ? c.x : c.y, alongX ? c.y + 50 : c.x + 50);
        }
        if (frame.number == 4) {
            EXPECT_TRUE(probeSawEdge(0));
            EXPECT_EQ(enemy.x, c.x2);
            EXPECT_EQ(enemy.y, c.y2);
            EXPECT_EQ(enemy.moveRight, c.moveRight2);
            EXPECT_EQ(enemy.moveDown, c.moveDown2);
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 4u);
    EXPECT_EQ(run.frames[3].state, Play);
}

// With the 120-pixel fixture the bounds are x 40 to 1760 and y 40 to 920.
INSTANTIATE_TEST_SUITE_P(
    Walls, EnemyWall,
    ::testing::Values(WallCase{"Left", 30, 500, 0, 1, Axis::X, 40, 500, 1, 1},
                      WallCase{"Right", 1770, 500, 1, 0, Axis::X, 1760, 500, 0, 0},
                      WallCase{"Top", 600, 30, 1, 0, Axis::Y, 600, 40, 1, 1},
                      WallCase{"Bottom", 600, 930, 0, 1, Axis::Y, 600, 920, 0, 0}),
    [](const ::testing::TestParamInfo<WallCase>& info) { return info.param.name; });

// Every game starts the enemy afresh from the centre, whatever the last one left.
TEST(Enemy, EveryGameStartsFromTheCentre) {
    StandardRun run;
    run.keys = {0, kEnter, 0, kEsc, 0, kEnter, 0};
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 4) {
            enemy.x = 300;
            enemy.y = 300;
            enemy.moveRight = 0;
            enemy.moveDown = 0;
            enemy.life = 1;
            enemy.graph = enemy.life1Graph;
        }
        if (frame.number == 7) {
            ASSERT_EQ(frame.state, Play);
            EXPECT_EQ(enemy.x, 970);
            EXPECT_EQ(enemy.y, 550);
            EXPECT_EQ(enemy.moveRight, 1);
            EXPECT_EQ(enemy.moveDown, 1);
            EXPECT_EQ(enemy.life, 3);
            expectEnemyDrawnAt(970, 550, kFixtureEnemy3);
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 7u);
}

// The life-2 and life-1 pictures may have other sizes: they are drawn at the enemy's
// corner, and hits still use the size of the life-3 picture.
TEST(Enemy, DamagePicturesOfOtherSizesKeepTheLife3HitBox) {
    StandardRun run;
    run.folder.writeSolid("img/EnemyLife2.png", 60, 60, kFixtureEnemy2);
    run.folder.writeSolid("img/EnemyLife1.png", 200, 200, kFixtureEnemy1);
    run.keys = {0, kEnter, 0, 0, 0};
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 3) {
            enemy.life = 2;
        }
        if (frame.number == 4) {
            // At (980, 560): the small picture, and the arena right of it.
            EXPECT_EQ(pixelAt(980 + 59, 565), kFixtureEnemy2);
            EXPECT_EQ(pixelAt(980 + 60, 565), kFixtureOpenChip);
            // Inside the 120-pixel box, outside the 60-pixel picture.
            placeShot(0, 990 + 100, 570 + 100);
        }
        if (frame.number == 5) {
            EXPECT_EQ(enemy.life, 1);
            EXPECT_FALSE(ShotPool[0].active);
            EXPECT_EQ(enemy.width, kFixtureEnemySize);
            expectEnemyDrawnAt(990, 570, kFixtureEnemy1);
            EXPECT_EQ(pixelAt(990 + 199, 570 + 199), kFixtureEnemy1);
        }
    };
    run.run();
    ASSERT_EQ(run.frames.size(), 5u);
}

}  // namespace
