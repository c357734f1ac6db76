// The gamepad: whole frames of the game on the real window backend (SDL's dummy video
// driver, so no display is needed), driven by a virtual pad that SDL attaches like a real
// one. Each test is its own process, so every game starts from a freshly loaded program.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "actors/player.h"
#include "actors/shot_pool.h"
#include "main/frame_loop.h"
#include "main/game_state.h"
#include "platform/platform.h"
#include "support/game_records.h"
#include "support/image_folder.h"

using testing_support::ImageFolder;

namespace {

// A pad as SDL's game-controller layer sees it: buttons and axes by their standard names.
class VirtualPad {
public:
    void plugIn() {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(index_);
        ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    }
    void unplug() {
        SDL_JoystickClose(joystick_);
        SDL_JoystickDetachVirtual(index_);
        joystick_ = nullptr;
    }
    void button(SDL_GameControllerButton which, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, which, down ? 1 : 0);
    }
    void axis(SDL_GameControllerAxis which, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick_, which, value);
    }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The dummy driver's window never has the focus that a real one has in play, and
        // SDL ignores pads while no window of the program has it.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        folder.writeStandardSet();
        ASSERT_EQ(chdir(folder.root().c_str()), 0);
        testing_support::resetGameRecords();
        ASSERT_TRUE(startUpGame());
        pad.plugIn();
    }
    void TearDown() override { shutDownGame(); }

    // One frame as the frame loop runs it: the message check, then the current state's
    // frame. False once the message check reports the window gone.
    bool frame() {
        if (platform::checkMessages() != 0) {
            return false;
        }
        switch (GameState) {
            case ::Setup:
                setupFrame();
                break;
            case Title:
                titleFrame();
                break;
            case Play:
                playFrame();
                break;
            case GameClear:
                clearFrame();
                break;
            default:
                overFrame();
                break;
        }
        return true;
    }
    void frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_TRUE(frame());
        }
    }
    // From the first frame to play, with the pad's Start.
    void startPlaying() {
        frames(2);
        ASSERT_EQ(GameState, Title);
        pad.button(SDL_CONTROLLER_BUTTON_START, true);
        frames(1);
        pad.button(SDL_CONTROLLER_BUTTON_START, false);
        ASSERT_EQ(GameState, Play);
    }

    ImageFolder folder;
    VirtualPad pad;
};

TEST_F(GamepadTest, StartBeginsAGameAndTheDpadWalks) {
    startPlaying();
    frames(1);
    float start = player.x;
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    frames(5);
    EXPECT_EQ(player.x, start + 50.0f);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    frames(2);
    EXPECT_EQ(player.x, start + 30.0f);
    EXPECT_EQ(player.graph, player.leftLife3);
}

struct StickCase {
    const char* name;
    Sint16 value;
    float step;  // pixels per frame
};

class Stick : public GamepadTest, public ::testing::WithParamInterface<StickCase> {};

// Beyond its dead zone the left stick walks; a resting stick, which never reads exactly
// zero, does not.
TEST_P(Stick, WalksOnlyBeyondItsDeadZone) {
    startPlaying();
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);  // away from the left wall first
    frames(5);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, GetParam().value);
    frames(1);
    float before = player.x;
    frames(3);
    EXPECT_EQ(player.x, before + 3 * GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Stick,
    ::testing::Values(StickCase{"Resting", 2500, 0.0f}, StickCase{"Drifting", -9000, 0.0f},
                      StickCase{"PushedRight", 20000, 10.0f}, StickCase{"FullRight", 32767, 10.0f},
                      StickCase{"PushedLeft", -32768, -10.0f}),
    [](const ::testing::TestParamInfo<StickCase>& info) { return info.param.name; });

struct ButtonCase {
    const char* name;
    SDL_GameControllerButton button;  // SDL_CONTROLLER_BUTTON_INVALID: the right trigger
    bool jumps;
    bool fires;
};

class Button : public GamepadTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Button, JumpsOrFires) {
    startPlaying();
    frames(1);
    if (GetParam().button == SDL_CONTROLLER_BUTTON_INVALID) {
        pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
    } else {
        pad.button(GetParam().button, true);
    }
    frames(1);
    bool anyShot = false;
    for (const Shot& shot : ShotPool) {
        anyShot = anyShot || shot.active;
    }
    EXPECT_EQ(player.jumping, GetParam().jumps);
    EXPECT_EQ(anyShot, GetParam().fires);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Button,
    ::testing::Values(ButtonCase{"A", SDL_CONTROLLER_BUTTON_A, true, false},
                      ButtonCase{"DpadUp", SDL_CONTROLLER_BUTTON_DPAD_UP, true, false},
                      ButtonCase{"X", SDL_CONTROLLER_BUTTON_X, false, true},
                      ButtonCase{"B", SDL_CONTROLLER_BUTTON_B, false, true},
                      ButtonCase{"RightTrigger", SDL_CONTROLLER_BUTTON_INVALID, false, true},
                      ButtonCase{"Y", SDL_CONTROLLER_BUTTON_Y, false, false}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return info.param.name; });

// Back is Esc in play; on the title it quits like End, but only a press begun there: the
// Back that took the game back to the title, still held, does not quit it.
TEST_F(GamepadTest, BackReturnsToTheTitleAndOnlyAFreshPressQuits) {
    startPlaying();
    frames(3);
    pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
    frames(1);
    EXPECT_EQ(GameState, ::Setup);
    frames(10);  // Setup, then the title, Back held all along
    EXPECT_EQ(GameState, Title);
    pad.button(SDL_CONTROLLER_BUTTON_BACK, false);
    frames(2);
    pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
    ASSERT_TRUE(frame());  // this title frame sees End and shuts the platform down
    EXPECT_FALSE(frame());
}

// Either the keyboard or the pad holds a key; a pad pulled out lets go of everything it
// held, and one plugged in while the game runs works at once.
TEST_F(GamepadTest, PadsComeAndGoAndShareKeysWithTheKeyboard) {
    startPlaying();
    frames(1);
    float start = player.x;
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    frames(2);
    EXPECT_EQ(player.x, start + 20.0f);
    pad.unplug();
    frames(2);
    EXPECT_EQ(player.x, start + 20.0f) << "a pad pulled out while Right was held";

    SDL_Event key;
    SDL_zero(key);
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_RIGHT;
    SDL_PushEvent(&key);
    pad.plugIn();
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    frames(2);
    EXPECT_EQ(player.x, start + 40.0f);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    frames(2);
    EXPECT_EQ(player.x, start + 60.0f) << "the keyboard still holds Right";
}

}  // namespace
