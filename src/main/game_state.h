// game_state.h -- which of the five screens the frame loop is running.
#pragma once

#include <cstdint>

enum GameStateValue : int32_t {
    Setup = 0,      // (re)initialise a game; lasts one frame, then Title
    Title = 1,      // waits for Enter (play) or End (quit)
    Play = 2,       // the game is being played
    GameOver = 3,   // the player has no life left; until Esc
    GameClear = 4,  // the enemy has no life left; until Esc
};

// Zero at program load, so the first frame is a Setup frame.
extern int32_t GameState;
