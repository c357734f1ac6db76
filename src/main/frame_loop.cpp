// frame_loop.cpp -- coordinates everything: start-up, one frame of each state, shut-down.
#include "main/frame_loop.h"

#include "actors/enemy.h"
#include "actors/hit_rules.h"
#include "actors/player.h"
#include "actors/shot_pool.h"
#include "arena/arena_map.h"
#include "main/game_state.h"
#include "platform/platform.h"
#include "scene/scene_images.h"

int32_t GameState;

bool startUpGame() {
    platform::useWindowedMode(1);
    platform::setWindowTitle("TALVORIN");
    if (!platform::startUp()) {
        return false;
    }
    platform::selectDrawTarget(kBackBuffer);
    platform::setScreenMode(kScreenWidth, kScreenHeight, 32, 60);
    player.loadImages();
    enemy.loadImages();
    loadTitleImage(sceneImages);
    loadClearImage(sceneImages);
    loadOverImage(sceneImages);
    return true;
}

void setupFrame() {
    platform::clearDrawTarget();
    loadMapChips();
    player.reset();
    enemy.reset();
    resetTitlePosition(sceneImages);
    resetClearPosition(sceneImages);
    resetOverPosition(sceneImages);
    setUpShots();
    GameState = Title;
    platform::present();
}

void titleFrame() {
    platform::clearDrawTarget();
    drawTitleImage(sceneImages);
    if (platform::isKeyHeld(kKeyEnter) != 0) {
        GameState = Play;
    }
    // The frame still ends normally; its present then shows nothing.
    if (platform::isKeyHeld(kKeyEnd) != 0) {
        platform::shutDown();
    }
    platform::present();
}

// The order of these calls is the game: the facing comes from last frame's image, the
// hit rules see everything after its move and before it is put back inside the walls,
// and what is drawn is the state after that.
void playFrame() {
    platform::clearDrawTarget();
    Facing facing = readFacing();
    player.update();
    fireShot(facing.facingLeft, facing.facingRight);
    coolDownShot();
    enemy.move();
    moveShots();
    shotsHitPlayer();
    shotsHitEnemy();
    playerTouchesEnemy();
    player.keepInArena();
    enemy.bounce();
    bounceShots();
    drawArena();
    player.draw();
    enemy.draw();
    drawShots();
    // Each later test overrides an earlier one: Esc over GameClear over GameOver.
    if (player.life <= 0) {
        GameState = GameOver;
    }
    if (enemy.life == 0) {
        GameState = GameClear;
    }
    if (platform::isKeyHeld(kKeyEsc) != 0) {
        GameState = Setup;
    }
    platform::present();
}

void clearFrame() {
    platform::clearDrawTarget();
    drawClearImage(sceneImages);
    if (platform::isKeyHeld(kKeyEsc) != 0) {
        GameState = Setup;
    }
    platform::present();
}

void overFrame() {
    platform::clearDrawTarget();
    drawOverImage(sceneImages);
    if (platform::isKeyHeld(kKeyEsc) != 0) {
        GameState = Setup;
    }
    platform::present();
}

// Every test makes a message check first, so a closed window ends each inner loop and
// the last check ends the outer one. A state change takes effect at the next test.
void runFrameLoop() {
    for (;;) {
        while (platform::checkMessages() == 0 && GameState == Setup) {
            setupFrame();
        }
        while (platform::checkMessages() == 0 && GameState == Title) {
            titleFrame();
        }
        while (platform::checkMessages() == 0 && GameState == Play) {
            playFrame();
        }
        while (platform::checkMessages() == 0 && GameState == GameClear) {
            clearFrame();
        }
        while (platform::checkMessages() == 0 && GameState == GameOver) {
            overFrame();
        }
        if (platform::checkMessages() != 0) {
            return;
        }
    }
}

void shutDownGame() {
    // After End on the title the platform is already down and both calls do nothing.
    releaseMapChips();
    platform::shutDown();
}

int32_t runGame() {
    if (!startUpGame()) {
        return 1;
    }
    runFrameLoop();
    shutDownGame();
    return 0;
}
