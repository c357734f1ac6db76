// The five-state frame loop driven frame by frame with scripted keys.
#include <gtest/gtest.h>

#include "actors/shot_pool.h"
#include "arena/arena_map.h"
#include "main/game_state.h"
#include "platform/platform.h"
#include "support/game_run.h"

using namespace testing_support;

namespace {

std::vector<int32_t> statesOf(const GameRun& run) {
    std::vector<int32_t> states;
    for (const FrameRecord& frame : run.frames) {
        states.push_back(frame.state);
    }
    return states;
}

struct SequenceCase {
    const char* name;
    std::vector<platform::KeySet> keys;
    std::vector<int32_t> states;  // the state of every frame that ran, in order
};

class StateSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(StateSequence, RunsTheseFrames) {
    StandardRun run;
    run.keys = GetParam().keys;
    run.run();
    EXPECT_EQ(statesOf(run), GetParam().states);
    EXPECT_EQ(run.exitCode, 0);
}

constexpr platform::KeySet kPlayKeys = kSpace | kLeft | kRight | kUp;

INSTANTIATE_TEST_SUITE_P(
    Keys, StateSequence,
    ::testing::Values(
        // The script running out closes the window: exit 0 from any state.
        SequenceCase{"NoKeys", {0, 0, 0}, {::Setup, Title, Title}},
        SequenceCase{"EnterOnFirstTitleFrame", {kEnter, kEnter, 0}, {::Setup, Title, Play}},
        SequenceCase{"EnterAndEndTogether", {0, kEnter | kEnd, 0, 0}, {::Setup, Title}},
        SequenceCase{"EndQuits", {0, 0, kEnd, 0, 0}, {::Setup, Title, Title}},
        SequenceCase{"EscInPlay", {0, kEnter, kEsc, 0, 0}, {::Setup, Title, Play, ::Setup, Title}},
        SequenceCase{"EscOnTitleDoesNothing",
                     {0, kEsc, kEsc, kEsc | kEnter, 0},
                     {::Setup, Title, Title, Title, Play}},
        SequenceCase{"PlayKeysDoNothingOnTitle",
                     {0, kPlayKeys, kPlayKeys | kEsc, 0},
                     {::Setup, Title, Title, Title}},
        SequenceCase{"EnterAndEndDoNothingInPlay",
                     {0, kEnter, kEnter | kEnd, kEnd, 0},
                     {::Setup, Title, Play, Play, Play}},
        SequenceCase{"SetupIgnoresEveryKey", {kEsc | kEnd | kEnter, 0}, {::Setup, Title}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// End shuts the platform down inside the title frame: its present shows nothing.
TEST(FrameLoop, EndOnTitleShowsNoMoreFrames) {
    StandardRun run;
    run.keys = {0, kEnd | kEnter, 0, 0};
    run.run();
    ASSERT_EQ(run.frames.size(), 2u);
    EXPECT_TRUE(run.frames[0].shown);
    EXPECT_FALSE(run.frames[1].shown);
    EXPECT_EQ(run.exitCode, 0);
}

// The Setup frame is black; the title picture comes with the second frame.
TEST(FrameLoop, FirstFrameIsBlackThenTheTitle) {
    StandardRun run;
    std::vector<uint32_t> seen;
    run.keys = {0, 0};
    run.onFrame = [&](const FrameRecord&) { seen.push_back(pixelAt(960, 540)); };
    run.run();
    EXPECT_EQ(seen, (std::vector<uint32_t>{0xFF000000u, kFixtureTitle}));
}

// The end screens are reached in play by the actors; here a Play frame's decision is
// made for them, so that only the screens' own frames are under test.
class EndScreen : public ::testing::TestWithParam<int32_t> {};

TEST_P(EndScreen, ShowsItsPictureUntilEscThenSetupAndTitle) {
    int32_t screen = GetParam();
    StandardRun run;
    std::vector<uint32_t> seen;
    run.keys = {0, kEnter, 0, kEnter | kEnd | kPlayKeys, 0, kEsc, 0, 0};
    run.onFrame = [&](const FrameRecord& frame) {
        seen.push_back(pixelAt(960, 540));
        if (frame.state == Play) {
            GameState = screen;
        }
    };
    run.run();
    EXPECT_EQ(statesOf(run),
              (std::vector<int32_t>{::Setup, Title, Play, screen, screen, screen, ::Setup, Title}));
    uint32_t picture = screen == GameClear ? kFixtureClear : kFixtureOver;
    EXPECT_EQ(seen[3], picture);
    EXPECT_EQ(seen[5], picture);  // the frame in which Esc is held is still shown
    EXPECT_EQ(seen[6], 0xFF000000u);
    EXPECT_EQ(seen[7], kFixtureTitle);
}

INSTANTIATE_TEST_SUITE_P(Screens, EndScreen, ::testing::Values(GameClear, GameOver),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == GameClear ? "Clear" : "Over";
                         });

// Without its picture a screen stays black, and its keys still work.
TEST(FrameLoop, MissingScenePicturesLeaveBlackScreensThatStillWork) {
    StandardRun run;
    run.folder.remove("img/GameTitle.png");
    run.folder.remove("img/GameOver.png");
    std::vector<uint32_t> seen;
    run.keys = {0, 0, kEnter, 0, 0, kEsc, 0, kEnd, 0};
    run.onFrame = [&](const FrameRecord& frame) {
        seen.push_back(pixelAt(1919, 0));
        if (frame.state == Play && frame.number == 4) {
            GameState = GameOver;
        }
    };
    ::testing::internal::CaptureStderr();
    run.run();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(statesOf(run), (std::vector<int32_t>{::Setup, Title, Title, Play, GameOver, GameOver,
                                                   ::Setup, Title}));
    EXPECT_EQ(seen[1], 0xFF000000u);
    EXPECT_EQ(seen[4], 0xFF000000u);
    EXPECT_EQ(run.exitCode, 0);
}

// Closing the window ends the program with 0 from every state, after the frame in which
// it happened.
TEST(FrameLoop, ClosingTheWindowEndsEveryState) {
    for (int32_t screen : {::Setup, Title, Play, GameClear, GameOver}) {
        StandardRun run;
        run.keys = {0, kEnter, 0, 0, 0};
        run.onFrame = [&](const FrameRecord& frame) {
            if (frame.state == Play && screen >= GameOver) {
                GameState = screen;
            }
            if (frame.state == screen) {
                run.closeAfter = frame.number;
            }
        };
        run.run();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.frames.back().state, screen);
        EXPECT_EQ(static_cast<int32_t>(run.frames.size()), run.closeAfter);
    }
}

// Each Setup frame loads the map chips and the shot image anew and frees the ones it
// replaces, so memory stays flat over any number of games.
TEST(FrameLoop, SetupFreesThePicturesItReplaces) {
    StandardRun run;
    std::vector<ImageHandle> previous;
    int32_t stillKnown = 0;
    int32_t setups = 0;
    run.keys = {0, kEnter, kEsc, 0, kEnter, kEsc, 0};
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.state != ::Setup) {
            return;
        }
        ++setups;
        for (ImageHandle image : previous) {
            int32_t width = -1, height = -1;
            platform::measureImage(image, &width, &height);
            stillKnown += width != -1 ? 1 : 0;
        }
        previous = {MapChips[0], MapChips[1], ShotPool[0].graph};
    };
    run.run();
    EXPECT_EQ(setups, 3);
    EXPECT_EQ(stillKnown, 0);
}

}  // namespace
