// The trace line of one frame: members, order, number format and image names.
#include "replay_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "main/game_state.h"
#include "support/game_run.h"

using namespace testing_support;

namespace {

// Records filled the way a game in progress leaves them, with distinct image handles.
struct Actors {
    Player player;
    Enemy enemy;
    Shot shots[kShotCount];

    // Everything starts at zero, so all shots are inactive and a test sets only what it needs. The
    // handles 1 to 9 are all different, so each graph value points to exactly one field.
    Actors() {
        std::memset(static_cast<void*>(&player), 0, sizeof player);
        std::memset(static_cast<void*>(&enemy), 0, sizeof enemy);
        std::memset(static_cast<void*>(shots), 0, sizeof shots);
        // The handles follow the order of the name list in EachPlayerImageByItsField, which looks
        // up handle h as names[h - 1]; change both together.
        player.rightLife3 = 1;
        player.leftLife3 = 2;
        player.rightLife2 = 3;
        player.leftLife2 = 4;
        player.rightLife1 = 5;
        player.leftLife1 = 6;
        enemy.life1Graph = 7;
        enemy.life2Graph = 8;
        enemy.life3Graph = 9;
    }
};

TEST(TraceLine, HoldsEveryMemberInOrder) {
    Actors a;
    // The player's numbers all differ from one another, so two swapped members would change the
    // line. 615.5 shows a fraction next to whole values, which are written without a decimal
    // point.
    a.player.x = 190;
    a.player.y = 615.5f;
    a.player.width = 64;
    a.player.height = 100;
    a.player.life = -1;
    a.player.shotCooldown = 19;
    a.player.prevY = 616;
    a.player.stepY = 615;
    a.player.jumping = true;
    a.player.graph = a.player.leftLife2;
    a.enemy.x = -10;
    a.enemy.y = 896;
    a.enemy.width = 144;
    a.enemy.height = 144;
    a.enemy.life = 2;
    a.enemy.moveRight = 0;
    a.enemy.moveDown = 1;
    a.enemy.graph = a.enemy.life2Graph;
    // Only active slots are listed, in slot order; an inactive slot's values do not show.
    a.shots[3] = Shot{1895, 25, 0, 1, 1, 0, 20, 20, true};
    a.shots[1] = Shot{40, 40, 0, 1, 0, 1, 20, 20, true};
    a.shots[2] = Shot{500, 500, 0, 1, 1, 1, 20, 20, false};

    std::string line;
    // The keys are combined as Right, Esc, Space but expected as Esc, Space, Right: the trace has
    // its own fixed order.
    replay::appendTraceLine(line, replay::FrameInfo{57, Play, GameOver, kRight | kEsc | kSpace},
                            a.player, a.enemy, a.shots);
    EXPECT_EQ(line,
              "{\"frame\":57,\"state\":\"Play\",\"next\":\"GameOver\","
              "\"keys\":[\"Esc\",\"Space\",\"Right\"],"
              "\"player\":{\"x\":190,\"y\":615.5,\"width\":64,\"height\":100,\"life\":-1,"
              "\"shotCooldown\":19,\"prevY\":616,\"stepY\":615,\"jumping\":true,"
              "\"graph\":\"leftLife2\"},"
              "\"enemy\":{\"x\":-10,\"y\":896,\"width\":144,\"height\":144,\"life\":2,"
              "\"moveRight\":0,\"moveDown\":1,\"graph\":\"life2Graph\"},"
              "\"shots\":[{\"slot\":1,\"x\":40,\"y\":40,\"moveRight\":0,\"moveDown\":1},"
              "{\"slot\":3,\"x\":1895,\"y\":25,\"moveRight\":1,\"moveDown\":0}]}\n");
}

TEST(TraceLine, NamesEveryState) {
    const char* names[] = {"Setup", "Title", "Play", "GameOver", "GameClear"};
    // The state serves as the index into names, so the five states must be numbered 0 to 4 in this
    // order. Setup needs the leading :: because googletest's Test class has a member of that name,
    // which would be found first inside a test body.
    for (int32_t state = ::Setup; state <= GameClear; ++state) {
        EXPECT_STREQ(replay::stateName(state), names[state]);
    }
    // 5 is the first number after the last state; a number without a name gives a null pointer,
    // not a made-up text.
    EXPECT_EQ(replay::stateName(5), nullptr);
}

TEST(TraceLine, NoKeysNoShotsAndUnknownNamesAreEmptyOrNull) {
    Actors a;
    // Neither 99 nor -1 is among the handles 1 to 9 set by Actors, so no field matches and the
    // trace must say null.
    a.player.graph = 99;
    a.enemy.graph = -1;
    std::string line;
    // State 7 has no name while the next state does, so null and "Setup" stand side by side in one
    // line.
    replay::appendTraceLine(line, replay::FrameInfo{1, 7, ::Setup, 0}, a.player, a.enemy, a.shots);
    EXPECT_NE(line.find("\"state\":null,\"next\":\"Setup\",\"keys\":[]"), std::string::npos);
    EXPECT_NE(line.find("\"jumping\":false,\"graph\":null}"), std::string::npos);
    EXPECT_NE(line.find("\"moveDown\":0,\"graph\":null}"), std::string::npos);
    EXPECT_NE(line.find("\"shots\":[]}\n"), std::string::npos);
}

TEST(GraphNames, EachPlayerImageByItsField) {
    Actors a;
    const char* names[] = {"rightLife3", "leftLife3",  "rightLife2",
                           "leftLife2",  "rightLife1", "leftLife1"};
    for (ImageHandle handle = 1; handle <= 6; ++handle) {
        a.player.graph = handle;
        EXPECT_STREQ(replay::playerGraphName(a.player), names[handle - 1]);
    }
}

TEST(GraphNames, SharedHandlesGiveTheFirstFieldInOrder) {
    Actors a;
    // Images that failed to load all hold the same failed handle.
    a.player.leftLife3 = a.player.rightLife2 = a.player.leftLife1 = kNoImage;
    // Three fields hold this handle now. leftLife3 comes first in the field order, so its name is
    // the one given.
    a.player.graph = kNoImage;
    EXPECT_STREQ(replay::playerGraphName(a.player), "leftLife3");
    // The order of the assignments does not matter: leftLife2 comes before rightLife1 among the
    // fields and gives the name.
    a.player.rightLife1 = a.player.leftLife2 = 20;
    a.player.graph = 20;
    EXPECT_STREQ(replay::playerGraphName(a.player), "leftLife2");

    // For the enemy the search runs from life3Graph down to life1Graph. The current image stays
    // the same throughout; each further field that shares its handle comes earlier in that order
    // and takes over the name.
    a.enemy.graph = a.enemy.life1Graph;
    EXPECT_STREQ(replay::enemyGraphName(a.enemy), "life1Graph");
    a.enemy.life2Graph = a.enemy.life1Graph;
    EXPECT_STREQ(replay::enemyGraphName(a.enemy), "life2Graph");
    a.enemy.life3Graph = a.enemy.life1Graph;
    EXPECT_STREQ(replay::enemyGraphName(a.enemy), "life3Graph");
}

// 16777216 is 2 to the power of 24, up to which a float holds every whole number exactly. Infinity
// and NaN become null because JSON has no number for them.
TEST(Numbers, WholeValuesLookLikeIntegers) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {{40.0f, "40"},
                 {0.0f, "0"},
                 {-15.0f, "-15"},
                 {1895.0f, "1895"},
                 {16777216.0f, "16777216"},
                 {615.5f, "615.5"},
                 {0.1f, "0.1"},
                 {-0.25f, "-0.25"},
                 {INFINITY, "null"},
                 {-INFINITY, "null"},
                 {NAN, "null"}};
    for (const Case& c : cases) {
        EXPECT_EQ(replay::formatNumber(c.value), c.text) << c.value;
    }
}

// The exact digits are left open; what counts is that reading the text gives back the same float.
// The values include a fraction without an exact decimal form, very small and very large numbers,
// and 940.0001, which must not be shortened to 940.
TEST(Numbers, OtherValuesReadBackExactly) {
    for (float value : {1.0f / 3.0f, 1e-7f, 123456.789f, 3.4e38f, 1e10f, -2.5e-3f, 940.0001f}) {
        std::string text = replay::formatNumber(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
        // Limits the text to characters that can occur in a JSON number, so words such as "inf" or
        // a decimal comma would fail.
        EXPECT_EQ(text.find_first_not_of("0123456789.-+e"), std::string::npos) << text;
    }
}

}  // namespace
