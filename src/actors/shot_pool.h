// shot_pool.h -- the player's shots: a fixed pool of slots, fired, moved, bounced and drawn.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr int32_t kShotCount = 40;           // slots in the pool
constexpr int32_t kShotSpeed = 15;           // pixels per frame on each axis
constexpr int32_t kShotCooldown = 20;        // frames between accepted presses of Space
constexpr float kShotMaxDistance = 4000.0f;  // from the screen origin; beyond it a shot ends
// Where a new shot starts, as integer quotients of the difference between the player's and
// the shot's sizes: (player height - shot height) / kShotDropDivisor pixels below the
// player's top, and a left shot (player width - shot width) / kShotLeftDivisor pixels right
// of the player's left edge (0 for pictures of ordinary size).
constexpr int32_t kShotDropDivisor = 15;
constexpr int32_t kShotLeftDivisor = 70;
// Size kept when "img/Bullet.png" cannot be loaded: the size of the shipped picture.
constexpr int32_t kShotFallbackWidth = 20;
constexpr int32_t kShotFallbackHeight = 20;

struct Shot {
    float x;  // top-left corner, screen pixels
    float y;
    float z;            // always 0
    ImageHandle graph;  // the same image in every slot
    int32_t moveRight;  // 1 toward +x, 0 toward -x
    int32_t moveDown;   // 1 toward +y, 0 toward -y
    int32_t width;
    int32_t height;
    bool active;  // in flight
};

// Every walk goes from slot 0 to 39: the order decides which free slot a shot takes and
// which shot is drawn on top.
extern Shot ShotPool[kShotCount];

// The side the player faced when the previous frame ended, read from its image.
struct Facing {
    int32_t facingLeft;
    int32_t facingRight;
};

void setUpShots();  // loads the shot image anew and empties the pool
Facing readFacing();
// On Space with the cooldown at 0: a shot into the first free slot, beside the player on
// the side it faced, heading up and away. The cooldown restarts even with a full pool.
void fireShot(int32_t facingLeft, int32_t facingRight);
void coolDownShot();
void moveShots();
void bounceShots();
void drawShots();
