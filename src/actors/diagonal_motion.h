// diagonal_motion.h -- the 45-degree flight that the enemy and the shots share: a step on
// each axis by the direction flags, and the bounce off the arena walls.
#pragma once

#include <cstdint>

#include "arena/arena_bounds.h"

// `speed` pixels on each axis. Each flag is tested by its own equality: 1 moves toward +x
// or +y, 0 toward -x or -y.
inline void stepDiagonally(float& x, float& y, int32_t moveRight, int32_t moveDown, int32_t speed) {
    if (moveRight == 1) {
        x = x + static_cast<float>(speed);
    }
    if (moveRight == 0) {
        x = x - static_cast<float>(speed);
    }
    if (moveDown == 1) {
        y = y + static_cast<float>(speed);
    }
    if (moveDown == 0) {
        y = y - static_cast<float>(speed);
    }
}

// Puts a sprite that has passed a wall back onto it, heading away. The tests are strict:
// a sprite exactly on a bound keeps its heading for this frame. Each test sees the values
// left by the one before.
inline void bounceOffWalls(float& x, float& y, int32_t width, int32_t height, int32_t& moveRight,
                           int32_t& moveDown) {
    if (x < static_cast<float>(kArenaLeft)) {
        x = static_cast<float>(kArenaLeft);
        moveRight = 1;
    }
    if (x > static_cast<float>(kArenaRight - width)) {
        x = static_cast<float>(kArenaRight - width);
        moveRight = 0;
    }
    if (y < static_cast<float>(kArenaTop)) {
        y = static_cast<float>(kArenaTop);
        moveDown = 1;
    }
    if (y > static_cast<float>(kArenaBottom - height)) {
        y = static_cast<float>(kArenaBottom - height);
        moveDown = 0;
    }
}
