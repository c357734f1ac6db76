// replay_trace.h -- one JSON line per frame: the state, the keys and the actors' fields.
#pragma once

#include <cstdint>
#include <string>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/shot_pool.h"
#include "platform/keys/key_table.h"

namespace replay {

// What the run knows about a frame besides the actors.
struct FrameInfo {
    int64_t number;  // from 1
    int32_t state;   // GameState whose frame ran
    int32_t next;    // GameState after the frame
    platform::KeySet keys;
};

// Appends the frame's line, newline included.
void appendTraceLine(std::string& out, const FrameInfo& frame, const Player& player,
                     const Enemy& enemy, const Shot (&shots)[kShotCount]);

// Whole values as integers ("40"), others in the shortest form that reads back to the
// same float; null for infinities and NaN, which JSON cannot hold.
std::string formatNumber(float value);

// "Setup" .. "GameClear", or nullptr for a value outside GameState.
const char* stateName(int32_t state);

// The Player field whose handle `graph` equals, first match in the order rightLife3,
// leftLife3, rightLife2, leftLife2, rightLife1, leftLife1; nullptr when none does.
const char* playerGraphName(const Player& player);
// Likewise for the Enemy: life3Graph, life2Graph, life1Graph.
const char* enemyGraphName(const Enemy& enemy);

}  // namespace replay
