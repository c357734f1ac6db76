// game_run.cpp -- the headless game driver shared by the tests.
#include "support/game_run.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/shot_pool.h"
#include "arena/arena_map.h"
#include "main/frame_loop.h"
#include "main/game_state.h"
#include "platform/backends/headless/headless.h"
#include "scene/scene_images.h"
#include "support/game_records.h"

namespace testing_support {

// Plays the game in-process on the headless backend by means of a hook that the backend calls
// after each present. GameRun::run resets the game, holds the first frame's keys and starts
// runGame; afterPresent then records each frame, lets the test callback look or interfere, and
// sets the keys for the next one or closes the window. The placing and probing helpers write
// straight into the global records that the next frame works on.
void resetGame() {
    platform::shutDown();
    resetGameRecords();
    headless::holdKeys(0);
    headless::setPresentHook(nullptr, nullptr);
    headless::openWindow();
}

uint32_t pixelAt(int32_t x, int32_t y) {
    return headless::backBuffer()[y * kScreenWidth + x];
}

ImageHandle loadSolid(ImageFolder& folder, int32_t width, int32_t height, uint32_t argb) {
    // Counts on across calls, so no two pictures of one process share a name.
    static int32_t made = 0;
    std::string name = "solid" + std::to_string(++made) + ".png";
    folder.writeSolid(name, width, height, argb);
    return platform::loadImage(folder.path(name).string().c_str());
}

void hold(std::vector<platform::KeySet>& script, int32_t count, platform::KeySet keys) {
    // `count` must not be negative, as the cast would turn it into a huge number.
    script.insert(script.end(), static_cast<size_t>(count), keys);
}

void placeShot(int32_t slot, float x, float y, int32_t moveRight, int32_t moveDown) {
    Shot& shot = ShotPool[slot];
    // Starts one step back, since the frame moves the shot before the hit rules see it: with a
    // speed of 10, a target of 100 heading right starts at 90. Any `moveRight` other than 1 means
    // left.
    shot.x = x - static_cast<float>(moveRight == 1 ? kShotSpeed : -kShotSpeed);
    shot.y = y - static_cast<float>(moveDown == 1 ? kShotSpeed : -kShotSpeed);
    shot.moveRight = moveRight;
    shot.moveDown = moveDown;
    shot.active = true;
}

void placeEnemy(float x, float y, int32_t moveRight, int32_t moveDown) {
    enemy.x = x - static_cast<float>(moveRight == 1 ? kEnemySpeed : -kEnemySpeed);
    enemy.y = y - static_cast<float>(moveDown == 1 ? kEnemySpeed : -kEnemySpeed);
    enemy.moveRight = moveRight;
    enemy.moveDown = moveDown;
}

void probeEdge(int32_t firstSlot, Axis axis, float edge, float across) {
    // Shot sizes are those of the loaded image; the two shots end one pixel past the edge
    // and exactly on it.
    for (int32_t i = 0; i < 2; ++i) {
        const Shot& shot = ShotPool[firstSlot + i];
        int32_t size = axis == Axis::X ? shot.width : shot.height;
        // With edge 100 and size 8 the shots start at 93 and 92, so their far sides lie at 101 and
        // 100.
        float along = edge + 1.0f - static_cast<float>(i) - static_cast<float>(size);
        if (axis == Axis::X) {
            placeShot(firstSlot + i, along, across);
        } else {
            placeShot(firstSlot + i, across, along);
        }
    }
}

bool probeSawEdge(int32_t firstSlot) {
    // Both shots gone means the edge lies before the expected place, both still flying that it
    // lies beyond.
    return !ShotPool[firstSlot].active && ShotPool[firstSlot + 1].active;
}

namespace {

// Chooses the keys of the next frame after every present.
void afterPresent(bool shown, void* context) {
    auto* run = static_cast<GameRun*>(context);
    FrameRecord record;
    record.number = static_cast<int32_t>(run->frames.size()) + 1;
    // GameState may already have moved on, so the state that ran is taken from the previous
    // record.
    record.state = run->frames.empty() ? static_cast<int32_t>(Setup) : run->frames.back().next;
    record.next = GameState;
    record.keys =
        record.number <= static_cast<int32_t>(run->keys.size()) ? run->keys[record.number - 1] : 0;
    record.shown = shown;
    run->frames.push_back(record);
    if (run->onFrame) {
        run->onFrame(record);
        run->frames.back().next = GameState;  // the callback may have decided for the frame
    }
    // The number of frames done is also the index of the next frame's keys.
    size_t next = run->frames.size();
    bool scriptDone = next >= run->keys.size();
    if (scriptDone || (run->closeAfter >= 0 && static_cast<int32_t>(next) >= run->closeAfter)) {
        headless::closeWindow();
    }
    // The test on scriptDone keeps the index inside `keys`.
    headless::holdKeys(scriptDone ? 0 : run->keys[next]);
}

// Runs with `folder` as working directory, coming back afterwards.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    // Restores the folder on an exception too.
    ~WorkingDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

}  // namespace

void GameRun::run(const ImageFolder& folder) {
    resetGame();
    WorkingDirectory inFolder(folder.root());
    frames.clear();
    // Must follow resetGame, which lets go of all keys; the hook only serves frames from the
    // second on.
    headless::holdKeys(keys.empty() ? 0 : keys[0]);
    headless::setPresentHook(afterPresent, this);
    if (keys.empty() || closeAfter == 0) {
        headless::closeWindow();
    }
    exitCode = runGame();
    // The hook points at this run, which may not outlive the call by long.
    headless::setPresentHook(nullptr, nullptr);
}

}  // namespace testing_support
