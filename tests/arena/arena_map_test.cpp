// The arena in whole Play frames: every cell of the 48 x 27 grid drawn with its chip, and
// a map chip picture that cannot be loaded leaving the screen without walls and the play
// exactly as it was.
#include "arena/arena_map.h"

#include <gtest/gtest.h>

#include <ostream>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/shot_pool.h"
#include "main/game_state.h"
#include "support/game_run.h"

using namespace testing_support;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// A chip pixel that tells which chip it comes from and where in the chip it lies.
uint32_t chipPixel(int32_t chip, int32_t x, int32_t y) {
    return kBlack | (chip == 0 ? 0x400000u : 0xC00000u) | static_cast<uint32_t>(x << 8 | y);
}

bool isWallCell(int32_t row, int32_t column) {
    return row == 0 || row == kMapRows - 1 || column == 0 || column == kMapColumns - 1;
}

// The map chip picture, `width` x `height`: the open chip, the wall chip to its right, and
// white wherever a larger picture goes beyond them.
void writeChipSheet(ImageFolder& folder, int32_t width, int32_t height, bool openTransparent) {
    std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
    for (int32_t y = 0; y < kTileSize; ++y) {
        for (int32_t x = 0; x < 2 * kTileSize; ++x) {
            int32_t chip = x / kTileSize;
            uint32_t pixel = chipPixel(chip, x % kTileSize, y);
            sheet[static_cast<size_t>(y) * width + x] =
                chip == 0 && openTransparent ? pixel & 0x00FFFFFFu : pixel;
        }
    }
    folder.writePixels("img/Map/mapChip.png", width, height, sheet);
}

struct SheetCase {
    const char* name;
    int32_t width, height;
    bool openTransparent;
};

void PrintTo(const SheetCase& c, std::ostream* os) {
    *os << c.name;
}

class ArenaPicture : public ::testing::TestWithParam<SheetCase> {};

// Every pixel of the screen, in the first Play frame of two games: wall chips on the ring
// of border cells (the four corners included), open chips inside, each drawn whole at its
// cell, from the top-left 80 x 40 pixels of the picture only. The actors have no pictures
// here, so nothing covers the arena.
TEST_P(ArenaPicture, EveryCellShowsItsChip) {
    const SheetCase& c = GetParam();
    StandardRun run;
    for (const char* name : kPlayerImageNames) {
        run.folder.remove(name);
    }
    for (const char* name : {"img/EnemyLife1.png", "img/EnemyLife2.png", "img/EnemyLife3.png"}) {
        run.folder.remove(name);
    }
    writeChipSheet(run.folder, c.width, c.height, c.openTransparent);
    run.keys = {0, kEnter, 0, kEsc, 0, kEnter, 0};
    int32_t checked = 0;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number != 3 && frame.number != 7) {
            return;
        }
        ASSERT_EQ(frame.state, Play);
        ++checked;
        int32_t wrong = 0;
        for (int32_t y = 0; y < kScreenHeight && wrong < 5; ++y) {
            for (int32_t x = 0; x < kScreenWidth && wrong < 5; ++x) {
                int32_t row = y / kTileSize;
                int32_t column = x / kTileSize;
                int32_t chip = isWallCell(row, column) ? 1 : 0;
                uint32_t expected = chip == 0 && c.openTransparent
                                        ? kBlack
                                        : chipPixel(chip, x % kTileSize, y % kTileSize);
                if (pixelAt(x, y) != expected) {
                    ++wrong;
                    ADD_FAILURE() << "frame " << frame.number << ": pixel (" << x << ", " << y
                                  << ") of cell row " << row << ", column " << column << " is "
                                  << std::hex << pixelAt(x, y) << ", not " << expected;
                }
            }
        }
    };
    ::testing::internal::CaptureStderr();
    run.run();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(checked, 2);
}

INSTANTIATE_TEST_SUITE_P(Sheets, ArenaPicture,
                         ::testing::Values(SheetCase{"Exact", 80, 40, false},
                                           SheetCase{"Larger", 120, 60, false},
                                           SheetCase{"TransparentOpenChip", 80, 40, true}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) {
                             return info.param.name;
                         });

// Everything the actors did after one frame, to compare two runs.
std::vector<float> actorsNow() {
    std::vector<float> now = {player.x,
                              player.y,
                              static_cast<float>(player.jumping),
                              static_cast<float>(player.life),
                              static_cast<float>(player.shotCooldown),
                              enemy.x,
                              enemy.y,
                              static_cast<float>(enemy.life),
                              static_cast<float>(GameState)};
    for (const Shot& shot : ShotPool) {
        now.insert(now.end(), {shot.x, shot.y, static_cast<float>(shot.active)});
    }
    return now;
}

struct RunRecord {
    std::vector<std::vector<float>> actors;
    int32_t wallPixelsDrawn = 0;  // non-black pixels in wall cells during Play frames
};

// 260 Play frames with walking into both walls, jumps and Space held throughout, so that
// the player, the enemy and the shots all meet the bounds.
RunRecord playWith(StandardRun& run) {
    run.keys = {0, kEnter};
    hold(run.keys, 10, kSpace | kLeft);
    hold(run.keys, 1, kSpace | kUp);
    hold(run.keys, 190, kSpace | kRight);
    hold(run.keys, 1, kSpace | kUp | kRight);
    hold(run.keys, 58, kSpace | kLeft);
    RunRecord record;
    run.onFrame = [&](const FrameRecord& frame) {
        record.actors.push_back(actorsNow());
        if (frame.state != Play) {
            return;
        }
        for (int32_t y = 0; y < kScreenHeight; ++y) {
            for (int32_t x = 0; x < kScreenWidth; ++x) {
                if (isWallCell(y / kTileSize, x / kTileSize) && pixelAt(x, y) != kBlack) {
                    ++record.wallPixelsDrawn;
                }
            }
        }
    };
    ::testing::internal::CaptureStderr();
    run.run();
    ::testing::internal::GetCapturedStderr();
    return record;
}

struct MissingCase {
    const char* name;
    int32_t width, height;  // 0: no file
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

class NoMapChips : public ::testing::TestWithParam<MissingCase> {};

TEST_P(NoMapChips, NoWallsAreDrawnAndPlayIsTheSame) {
    const MissingCase& c = GetParam();
    StandardRun withChips;
    RunRecord expected = playWith(withChips);
    ASSERT_GT(expected.wallPixelsDrawn, 0);

    StandardRun without;
    if (c.width == 0) {
        without.folder.remove("img/Map/mapChip.png");
    } else {
        without.folder.writeSolid("img/Map/mapChip.png", c.width, c.height, kFixtureWallChip);
    }
    RunRecord seen = playWith(without);
    EXPECT_EQ(seen.wallPixelsDrawn, 0);
    EXPECT_EQ(MapChips[0], kNoImage);
    EXPECT_EQ(MapChips[1], kNoImage);
    ASSERT_EQ(seen.actors.size(), expected.actors.size());
    for (size_t frame = 0; frame < seen.actors.size(); ++frame) {
        ASSERT_EQ(seen.actors[frame], expected.actors[frame]) << "frame " << frame + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, NoMapChips,
                         ::testing::Values(MissingCase{"Missing", 0, 0},
                                           MissingCase{"TooNarrow", 79, 40},
                                           MissingCase{"TooShort", 80, 39}),
                         [](const ::testing::TestParamInfo<MissingCase>& info) {
                             return info.param.name;
                         });

}  // namespace
