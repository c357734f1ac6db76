// player.h -- the character the user walks, jumps and fires with.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr int32_t kPlayerWalkSpeed = 10;  // pixels per frame while Left or Right is held
constexpr int32_t kPlayerMaxFall = 15;    // pixels per frame, the cap on downward speed
constexpr int32_t kPlayerGravity = 1;     // pixels per frame per frame
constexpr int32_t kPlayerJumpPower = 25;  // pixels, the upward kick of a jump start
constexpr int32_t kPlayerStartLife = 3;
// Hit box kept when "img/PlayerRightLife3.png" cannot be loaded: the size of the shipped
// picture, so that an invisible player still plays exactly like a visible one.
constexpr int32_t kPlayerFallbackWidth = 64;
constexpr int32_t kPlayerFallbackHeight = 100;

struct Player {
    float x;  // top-left corner, screen pixels
    float y;
    float z;        // always 0
    int32_t width;  // measured from rightLife3; serves all six images
    int32_t height;
    ImageHandle graph;  // the image drawn now; also tells which way the player faces
    ImageHandle rightLife3;
    ImageHandle leftLife3;
    ImageHandle rightLife2;
    ImageHandle leftLife2;
    ImageHandle rightLife1;
    ImageHandle leftLife1;
    int32_t gravity;
    int32_t stepY;  // y at the start of the current jump step, truncated
    int32_t prevY;  // y at the start of the previous jump step, truncated
    int32_t jumpPower;
    int32_t life;
    int32_t shotCooldown;  // frames until Space may fire again
    bool jumping;

    // Runs with static initialisation; everything else stays zero until reset.
    Player() { jumping = false; }

    void loadImages();
    // The picture that shows the lives left facing right (1) or left (0); `current` when
    // none shows that many lives. Walking and shot hits both choose the picture here.
    ImageHandle lifePicture(int32_t facingRight, ImageHandle current) const;
    // 1 while graph is one of the three pictures of that side: the facing is stored nowhere
    // else. Both sides answer 1 when their pictures share a handle (all failed to load).
    int32_t faces(int32_t right) const;
    // Start of a game: left wall, on the floor, facing right, full life. A jump in
    // progress is left alone and carries into the next game.
    void reset();
    void update();       // walking on Left/Right, then starting and stepping a jump on Up
    void keepInArena();  // between the side walls and on the floor; the floor ends a jump
    void draw();         // only while life is left
};

extern Player player;
