// arena_bounds.h -- the inner edges of the wall ring, where every actor stops or bounces.
#pragma once

#include <cstdint>

constexpr int32_t kArenaLeft = 40;      // x where column 0's wall ends
constexpr int32_t kArenaTop = 40;       // y where row 0's wall ends
constexpr int32_t kArenaRight = 1880;   // x where column 47's wall begins
constexpr int32_t kArenaBottom = 1040;  // y where row 26's wall begins
