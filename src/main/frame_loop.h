// frame_loop.h -- start-up, the five-state frame loop and shut-down.
#pragma once

#include <cstdint>

// The whole program: start-up, the loop until the window is gone, shut-down. Returns the
// exit code: 0, or 1 when the platform cannot start.
int32_t runGame();

// The parts of runGame, in its order; each frame runs one state's work and presents.
bool startUpGame();
void runFrameLoop();
void shutDownGame();

void setupFrame();
void titleFrame();
void playFrame();
void clearFrame();
void overFrame();
