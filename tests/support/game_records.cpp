// game_records.cpp -- the game's records as at program load.
#include "support/game_records.h"

#include <cstring>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/shot_pool.h"
#include "arena/arena_map.h"
#include "main/game_state.h"
#include "scene/scene_images.h"

namespace testing_support {

// Overwrites the game's global records in place with zero bytes and sets the game state to 0; no
// destructor runs, so whatever a record held is dropped, not released.
void resetGameRecords() {
    GameState = 0;
    std::memset(static_cast<void*>(&player), 0, sizeof player);
    // The flag is assigned again after the bytes are cleared.
    player.jumping = false;
    std::memset(static_cast<void*>(&enemy), 0, sizeof enemy);
    std::memset(static_cast<void*>(&sceneImages), 0, sizeof sceneImages);
    std::memset(static_cast<void*>(ShotPool), 0, sizeof ShotPool);
    std::memset(static_cast<void*>(MapChips), 0, sizeof MapChips);
}

}  // namespace testing_support
