// arena_map.h -- the fixed 48 x 27 tile layout of the arena and the two chips it is drawn with.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr int32_t kTileSize = 40;    // pixels; tiles are square
constexpr int32_t kMapColumns = 48;  // 48 x 40 = kScreenWidth
constexpr int32_t kMapRows = 27;     // 27 x 40 = kScreenHeight
constexpr int32_t kChipCount = 2;    // chip 0 is open floor, chip 1 is wall

static_assert(kMapColumns * kTileSize == kScreenWidth);
static_assert(kMapRows * kTileSize == kScreenHeight);

// Chip number of each cell, row 0 at the top: a one-tile wall ring around open floor.
extern const uint8_t ArenaMap[kMapRows][kMapColumns];

// Handles of the open and wall chips, cut from "img/Map/mapChip.png" in every Setup frame.
extern ImageHandle MapChips[kChipCount];

void loadMapChips();     // releases the previous pair, then loads both chips anew
void drawArena();        // one chip per cell, row by row from the top-left cell
void releaseMapChips();  // at shut-down
