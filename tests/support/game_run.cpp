// game_run.cpp -- the headless game driver and fixture images shared by the tests.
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
#include "platform/headless.h"
#include "png_write.h"
#include "scene/scene_images.h"

namespace testing_support {

const char* const kPlayerImageNames[6] = {"img/PlayerRightLife3.png", "img/PlayerLeftLife3.png",
                                          "img/PlayerRightLife2.png", "img/PlayerLeftLife2.png",
                                          "img/PlayerRightLife1.png", "img/PlayerLeftLife1.png"};

uint32_t fixturePlayerColour(int32_t index) {
    return kFixturePlayer | static_cast<uint32_t>(index * 40);
}

void resetGame() {
    platform::shutDown();
    GameState = 0;
    std::memset(static_cast<void*>(&player), 0, sizeof player);
    player.jumping = false;
    std::memset(static_cast<void*>(&enemy), 0, sizeof enemy);
    std::memset(static_cast<void*>(&sceneImages), 0, sizeof sceneImages);
    std::memset(static_cast<void*>(ShotPool), 0, sizeof ShotPool);
    std::memset(static_cast<void*>(MapChips), 0, sizeof MapChips);
    headless::holdKeys(0);
    headless::setPresentHook(nullptr, nullptr);
    headless::openWindow();
}

uint32_t pixelAt(int32_t x, int32_t y) {
    return headless::backBuffer()[y * kScreenWidth + x];
}

ImageFolder::ImageFolder() : ImageFolder(std::filesystem::temp_directory_path()) {}

ImageFolder::ImageFolder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "talvorin-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder in " + parent.string());
    }
    root_ = pattern;
    std::filesystem::create_directories(root_ / "img" / "Map");
}

ImageFolder::~ImageFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void ImageFolder::writePixels(const std::string& name, int32_t width, int32_t height,
                              const std::vector<uint32_t>& argb) {
    std::filesystem::create_directories((root_ / name).parent_path());
    std::string error;
    if (!tools::writePng((root_ / name).string(), argb.data(), width, height, &error)) {
        throw std::runtime_error("cannot write " + name + ": " + error);
    }
}

void ImageFolder::writeSolid(const std::string& name, int32_t width, int32_t height,
                             uint32_t argb) {
    writePixels(name, width, height,
                std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
}

void ImageFolder::writeBytes(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << bytes;
}

void ImageFolder::remove(const std::string& name) {
    std::filesystem::remove(root_ / name);
}

void ImageFolder::drawStandardSet() {
    writeSolid("img/GameTitle.png", kScreenWidth, kScreenHeight, kFixtureTitle);
    writeSolid("img/GameClear.png", kScreenWidth, kScreenHeight, kFixtureClear);
    writeSolid("img/GameOver.png", kScreenWidth, kScreenHeight, kFixtureOver);
    for (int32_t i = 0; i < 6; ++i) {
        writeSolid(kPlayerImageNames[i], kFixturePlayerWidth, kFixturePlayerHeight,
                   fixturePlayerColour(i));
    }
    writeSolid("img/EnemyLife3.png", kFixtureEnemySize, kFixtureEnemySize, kFixtureEnemy3);
    writeSolid("img/EnemyLife2.png", kFixtureEnemySize, kFixtureEnemySize, kFixtureEnemy2);
    writeSolid("img/EnemyLife1.png", kFixtureEnemySize, kFixtureEnemySize, kFixtureEnemy1);
    writeSolid("img/Bullet.png", kFixtureBulletSize, kFixtureBulletSize, kFixtureBullet);
    std::vector<uint32_t> chips(80 * 40);
    for (int32_t row = 0; row < 40; ++row) {
        for (int32_t column = 0; column < 80; ++column) {
            chips[row * 80 + column] = column < 40 ? kFixtureOpenChip : kFixtureWallChip;
        }
    }
    writePixels("img/Map/mapChip.png", 80, 40, chips);
}

// Encoding the full-screen pictures is slow, and every test case runs as its own process:
// the set is drawn once per build of the test program, into a folder beside it, and
// copied from there. A rebuilt program draws it anew.
std::filesystem::path ImageFolder::standardSetCache() {
    namespace fs = std::filesystem;
    fs::path program = fs::read_symlink("/proc/self/exe");
    fs::path caches = program.parent_path() / "fixture-cache";
    std::string prefix = program.filename().string() + "-";
    fs::path cache =
        caches / (prefix + std::to_string(fs::last_write_time(program).time_since_epoch().count()));
    if (fs::exists(cache / "img" / "drawn")) {
        return cache;
    }
    fs::create_directories(caches);
    std::error_code ignored;
    for (const auto& old : fs::directory_iterator(caches)) {
        if (old.path().filename().string().rfind(prefix, 0) == 0 && old.path() != cache) {
            fs::remove_all(old.path(), ignored);
        }
    }
    ImageFolder drawn(caches);
    drawn.drawStandardSet();
    std::ofstream(drawn.root_ / "img" / "drawn") << "complete\n";
    fs::rename(drawn.root_, cache, ignored);  // another process may have been first: fine
    return cache;
}

void ImageFolder::writeStandardSet() {
    static const std::filesystem::path cache = standardSetCache();
    std::filesystem::copy(cache / "img", root_ / "img",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(root_ / "img" / "drawn");
}

void hold(std::vector<platform::KeySet>& script, int32_t count, platform::KeySet keys) {
    script.insert(script.end(), static_cast<size_t>(count), keys);
}

void placeShot(int32_t slot, float x, float y, int32_t moveRight, int32_t moveDown) {
    Shot& shot = ShotPool[slot];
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
        float along = edge + 1.0f - static_cast<float>(i) - static_cast<float>(size);
        if (axis == Axis::X) {
            placeShot(firstSlot + i, along, across);
        } else {
            placeShot(firstSlot + i, across, along);
        }
    }
}

bool probeSawEdge(int32_t firstSlot) {
    return !ShotPool[firstSlot].active && ShotPool[firstSlot + 1].active;
}

namespace {

// Chooses the keys of the next frame after every present.
void afterPresent(bool shown, void* context) {
    auto* run = static_cast<GameRun*>(context);
    FrameRecord record;
    record.number = static_cast<int32_t>(run->frames.size()) + 1;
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
    size_t next = run->frames.size();
    bool scriptDone = next >= run->keys.size();
    if (scriptDone || (run->closeAfter >= 0 && static_cast<int32_t>(next) >= run->closeAfter)) {
        headless::closeWindow();
    }
    headless::holdKeys(scriptDone ? 0 : run->keys[next]);
}

// Runs with `folder` as working directory, coming back afterwards.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

}  // namespace

void GameRun::run(const ImageFolder& folder) {
    resetGame();
    WorkingDirectory inFolder(folder.root());
    frames.clear();
    headless::holdKeys(keys.empty() ? 0 : keys[0]);
    headless::setPresentHook(afterPresent, this);
    if (keys.empty() || closeAfter == 0) {
        headless::closeWindow();
    }
    exitCode = runGame();
    headless::setPresentHook(nullptr, nullptr);
}

}  // namespace testing_support
