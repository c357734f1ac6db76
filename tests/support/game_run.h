// game_run.h -- runs the whole game on the headless backend with scripted keys, in a
// folder of fixture images, and records what every frame left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/keys/key_table.h"
#include "support/image_folder.h"

namespace testing_support {

// Back to the state of a freshly loaded program: every global record zero, the player
// constructed, the headless window open again.
void resetGame();

// 0xAARRGGBB of the back buffer at (x, y).
uint32_t pixelAt(int32_t x, int32_t y);

struct FrameRecord {
    int32_t number;  // from 1
    int32_t state;   // GameState whose frame ran
    int32_t next;    // GameState after the frame
    platform::KeySet keys;
    bool shown;  // false for a present made after shut-down
};

// One run of runGame(). keys[k] is held in frame k + 1; when the script is used up (or at
// closeAfter frames) the window is closed.
struct GameRun {
    std::vector<platform::KeySet> keys;
    int32_t closeAfter = -1;
    // Called after each frame's work with the frame just recorded; the back buffer holds it.
    std::function<void(const FrameRecord&)> onFrame;

    int32_t exitCode = -1;
    std::vector<FrameRecord> frames;

    void run(const ImageFolder& folder);
};

// A GameRun with a folder of its own holding the standard set of pictures. A test may
// change the pictures through `folder` before run().
struct StandardRun : GameRun {
    StandardRun() { folder.writeStandardSet(); }
    void run() { GameRun::run(folder); }

    ImageFolder folder;
};

// A solid picture written into `folder` under a name of its own, and loaded.
ImageHandle loadSolid(ImageFolder& folder, int32_t width, int32_t height, uint32_t argb);

// A script: `count` frames holding `keys`, appended.
void hold(std::vector<platform::KeySet>& script, int32_t count, platform::KeySet keys = 0);

// Setting up a hit for the next Play frame from inside onFrame: the shot in `slot` is put
// in flight, and the enemy placed, so that their moves in that frame leave them at (x, y),
// heading right and down as given.
void placeShot(int32_t slot, float x, float y, int32_t moveRight = 1, int32_t moveDown = 1);
void placeEnemy(float x, float y, int32_t moveRight = 1, int32_t moveDown = 1);

// Two shots, in slots `firstSlot` and `firstSlot` + 1, that find out where the next Play
// frame's hit rules see a sprite's left edge (Axis::X) or top edge (Axis::Y). `across` is
// the shots' coordinate on the other axis, inside the sprite. After the frame,
// probeSawEdge() tells whether the edge was seen exactly at `edge`: the first shot hits a
// sprite whose edge is at `edge` or before it, the second only one whose edge is before it.
// The sprite must have two lives to spare.
enum class Axis { X, Y };
void probeEdge(int32_t firstSlot, Axis axis, float edge, float across);
bool probeSawEdge(int32_t firstSlot);

constexpr platform::KeySet kEsc = platform::keyBit(kKeyEsc);
constexpr platform::KeySet kEnter = platform::keyBit(kKeyEnter);
constexpr platform::KeySet kSpace = platform::keyBit(kKeySpace);
constexpr platform::KeySet kUp = platform::keyBit(kKeyUp);
constexpr platform::KeySet kLeft = platform::keyBit(kKeyLeft);
constexpr platform::KeySet kRight = platform::keyBit(kKeyRight);
constexpr platform::KeySet kEnd = platform::keyBit(kKeyEnd);

}  // namespace testing_support
