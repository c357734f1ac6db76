// scene_images.cpp -- the three still screens shown outside play.
#include "scene/scene_images.h"

// Keeps a handle and a position for each of three pictures: the load functions fill the handles,
// the reset functions the positions, and the draw functions only read both, so loading must come
// first.
SceneImages sceneImages;

void loadTitleImage(SceneImages& scene) {
    scene.titleGraph = platform::loadImage("img/GameTitle.png");
}
void loadClearImage(SceneImages& scene) {
    scene.clearGraph = platform::loadImage("img/GameClear.png");
}
void loadOverImage(SceneImages& scene) {
    scene.overGraph = platform::loadImage("img/GameOver.png");
}

// Leaves the handle alone, so a reset needs no reload.
void resetTitlePosition(SceneImages& scene) {
    scene.titleX = 0;
    scene.titleY = 0;
}

void resetClearPosition(SceneImages& scene) {
    scene.clearX = 0;
    scene.clearY = 0;
}

void resetOverPosition(SceneImages& scene) {
    scene.overX = 0;
    scene.overY = 0;
}

void drawTitleImage(SceneImages& scene) {
    platform::drawImage(scene.titleX, scene.titleY, scene.titleGraph, 1);
}

void drawClearImage(SceneImages& scene) {
    platform::drawImage(scene.clearX, scene.clearY, scene.clearGraph, 1);
}

// Reads the position afresh, so a changed overX or overY shows at the next call.
void drawOverImage(SceneImages& scene) {
    platform::drawImage(scene.overX, scene.overY, scene.overGraph, 1);
}
