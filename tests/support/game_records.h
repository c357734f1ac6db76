// game_records.h -- puts the game's global records back as a freshly loaded program has
// them, so that tests can run one game after another in one process, on any backend.
#pragma once

namespace testing_support {

// Every global record zero, the player constructed. The platform is not touched.
void resetGameRecords();

}  // namespace testing_support
