// shot_pool.cpp -- firing, flight, wall bounces and drawing of the shots.
#include "actors/shot_pool.h"

#include "actors/diagonal_motion.h"
#include "actors/player.h"

Shot ShotPool[kShotCount];

void setUpShots() {
    // Every slot holds the previous game's image; it is released before the new load so
    // that memory stays flat over any number of games.
    platform::releaseImage(ShotPool[0].graph);
    ImageHandle shotImage = platform::loadImage("img/Bullet.png");
    for (Shot& shot : ShotPool) {
        shot.graph = shotImage;
    }
    for (Shot& shot : ShotPool) {
        shot.active = false;
    }
    int32_t shotW = kShotFallbackWidth;
    int32_t shotH = kShotFallbackHeight;
    platform::measureImage(shotImage, &shotW, &shotH);
    for (Shot& shot : ShotPool) {
        shot.width = shotW;
        shot.height = shotH;
    }
}

Facing readFacing() {
    Facing facing;
    facing.facingRight = player.faces(1);
    facing.facingLeft = player.faces(0);
    return facing;
}

void fireShot(int32_t facingLeft, int32_t /*facingRight: every shot not fired left goes right*/) {
    if (!(platform::isKeyHeld(kKeySpace) == 1 && player.shotCooldown == 0)) {
        return;
    }
    for (Shot& shot : ShotPool) {
        if (shot.active) {
            continue;
        }
        shot.moveDown = 0;
        // Integer quotients truncate toward zero: a difference of -80 gives -1.
        shot.y = player.y + static_cast<float>((player.height - shot.height) / kShotDropDivisor);
        if (facingLeft != 0) {
            shot.x = player.x + static_cast<float>((player.width - shot.width) / kShotLeftDivisor);
            shot.active = true;
            shot.moveRight = 0;
        } else {
            shot.x = player.x + static_cast<float>(player.width - shot.width);
            shot.active = true;
            shot.moveRight = 1;
        }
        break;
    }
    player.shotCooldown = kShotCooldown;
}

void coolDownShot() {
    if (player.shotCooldown != 0) {
        player.shotCooldown = player.shotCooldown - 1;
    }
}

void moveShots() {
    for (Shot& shot : ShotPool) {
        if (!shot.active) {
            continue;
        }
        stepDiagonally(shot.x, shot.y, shot.moveRight, shot.moveDown, kShotSpeed);
        // Cannot happen inside the walls; kept as a guard against a shot that escaped.
        if (platform::vectorLength(Vec3{shot.x, shot.y, shot.z}) > kShotMaxDistance) {
            shot.active = false;
        }
    }
}

void bounceShots() {
    // Every slot, in flight or not; nothing reads an inactive slot before firing rewrites it.
    for (Shot& shot : ShotPool) {
        bounceOffWalls(shot.x, shot.y, shot.width, shot.height, shot.moveRight, shot.moveDown);
    }
}

void drawShots() {
    for (const Shot& shot : ShotPool) {
        if (shot.active) {
            platform::drawImage(static_cast<int32_t>(shot.x), static_cast<int32_t>(shot.y),
                                shot.graph, 1);
        }
    }
}
