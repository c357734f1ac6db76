// player.cpp -- walking, the jump curve, the arena clamp and drawing of the player.
#include "actors/player.h"

#include "arena/arena_bounds.h"

Player player;

void Player::loadImages() {
    rightLife3 = platform::loadImage("img/PlayerRightLife3.png");
    leftLife3 = platform::loadImage("img/PlayerLeftLife3.png");
    rightLife2 = platform::loadImage("img/PlayerRightLife2.png");
    leftLife2 = platform::loadImage("img/PlayerLeftLife2.png");
    rightLife1 = platform::loadImage("img/PlayerRightLife1.png");
    leftLife1 = platform::loadImage("img/PlayerLeftLife1.png");
}

ImageHandle Player::lifePicture(int32_t facingRight, ImageHandle current) const {
    switch (life) {
        case 3:
            return facingRight != 0 ? rightLife3 : leftLife3;
        case 2:
            return facingRight != 0 ? rightLife2 : leftLife2;
        case 1:
            return facingRight != 0 ? rightLife1 : leftLife1;
        default:
            return current;
    }
}

int32_t Player::faces(int32_t right) const {
    if (right != 0) {
        return (graph == rightLife3 || graph == rightLife2 || graph == rightLife1) ? 1 : 0;
    }
    return (graph == leftLife3 || graph == leftLife2 || graph == leftLife1) ? 1 : 0;
}

void Player::reset() {
    // The size is measured last, so the first reset of a run still sees height 0.
    x = static_cast<float>(kArenaLeft);
    y = static_cast<float>(kArenaBottom - height);
    z = 0.0f;
    graph = rightLife3;
    gravity = kPlayerGravity;
    jumpPower = kPlayerJumpPower;
    life = kPlayerStartLife;
    shotCooldown = 0;
    if (graph == kNoImage) {
        width = kPlayerFallbackWidth;
        height = kPlayerFallbackHeight;
    }
    platform::measureImage(graph, &width, &height);
}

void Player::update() {
    if (platform::isKeyHeld(kKeyRight) != 0) {
        x = x + static_cast<float>(kPlayerWalkSpeed);
        graph = lifePicture(1, graph);
    }
    if (platform::isKeyHeld(kKeyLeft) != 0) {
        x = x - static_cast<float>(kPlayerWalkSpeed);
        graph = lifePicture(0, graph);
    }
    // Up is read in every call, but only starts a jump from standing.
    if (platform::isKeyHeld(kKeyUp) == 1 && !jumping) {
        jumping = true;
        prevY = static_cast<int32_t>(y);
        y = y - static_cast<float>(jumpPower);
    }
    // Each step moves as far as the step before plus gravity; the kick of the jump start
    // counts as the step before the first one.
    if (jumping) {
        stepY = static_cast<int32_t>(y);
        int32_t speed =
            static_cast<int32_t>((y - static_cast<float>(prevY)) + static_cast<float>(gravity));
        if (speed > kPlayerMaxFall) {
            speed = kPlayerMaxFall;
        }
        y = y + static_cast<float>(speed);
        prevY = stepY;
    }
}

void Player::keepInArena() {
    if (x <= static_cast<float>(kArenaLeft)) {
        x = static_cast<float>(kArenaLeft);
    }
    if (x >= static_cast<float>(kArenaRight - width)) {
        x = static_cast<float>(kArenaRight - width);
    }
    if (y >= static_cast<float>(kArenaBottom - height)) {
        y = static_cast<float>(kArenaBottom - height);
        jumping = false;
    }
}

void Player::draw() {
    if (life > 0) {
        platform::drawImage(static_cast<int32_t>(x), static_cast<int32_t>(y), graph, 1);
    }
}
