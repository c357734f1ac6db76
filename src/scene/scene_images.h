// scene_images.h -- the title, clear and game-over pictures and where they are drawn.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct SceneImages {
    ImageHandle titleGraph;
    int32_t titleX;
    int32_t titleY;
    ImageHandle clearGraph;
    int32_t clearX;
    int32_t clearY;
    ImageHandle overGraph;
    int32_t overX;
    int32_t overY;
};

extern SceneImages sceneImages;

// Loaded once at start-up; the pictures live until the platform shuts down.
void loadTitleImage(SceneImages& scene);
void loadClearImage(SceneImages& scene);
void loadOverImage(SceneImages& scene);

// Every Setup frame puts each picture back at the screen's top-left corner.
void resetTitlePosition(SceneImages& scene);
void resetClearPosition(SceneImages& scene);
void resetOverPosition(SceneImages& scene);

// Each screen's frame draws its own picture once, unscaled; a missing one leaves black.
void drawTitleImage(SceneImages& scene);
void drawClearImage(SceneImages& scene);
void drawOverImage(SceneImages& scene);
