// enemy.h -- the single opponent, bouncing diagonally around the arena.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr int32_t kEnemySpeed = 10;    // pixels per frame on each axis
constexpr int32_t kEnemyStartX = 960;  // top-left corner at the centre of the screen
constexpr int32_t kEnemyStartY = 540;
constexpr int32_t kEnemyStartLife = 3;
// Hit box kept when "img/EnemyLife3.png" cannot be loaded: the size of the shipped picture.
constexpr int32_t kEnemyFallbackWidth = 144;
constexpr int32_t kEnemyFallbackHeight = 144;

struct Enemy {
    float x;  // top-left corner, screen pixels
    float y;
    float z;        // always 0
    int32_t width;  // measured from the life-3 image; serves all three images
    int32_t height;
    int32_t moveRight;  // 1 toward +x, 0 toward -x
    int32_t moveDown;   // 1 toward +y, 0 toward -y
    ImageHandle graph;
    ImageHandle life1Graph;
    ImageHandle life2Graph;
    ImageHandle life3Graph;
    int32_t life;

    void loadImages();
    // The picture of the lives left: life2Graph at 2, life1Graph at 1; `current` otherwise
    // (at 3 the life-3 picture that reset chose stays).
    ImageHandle lifePicture(ImageHandle current) const;
    void reset();   // centre of the screen, three lives, heading right and down
    void move();    // one diagonal step
    void bounce();  // back onto a wall it passed, turning away from it
    void draw();    // picks the image of the lives left, so a hit shows at once
};

extern Enemy enemy;
