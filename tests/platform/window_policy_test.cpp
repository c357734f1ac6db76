// window_policy_test.cpp -- what the desktop windows decide alike, without a window: the
// size a new window asks for, where the picture sits, when the game pauses, and the key
// query with the pads' Back rule.
#include "platform/window/window_policy.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keys/key_state.h"
#include "platform/keys/pad_keys.h"

namespace {

namespace d = platform::detail;

struct LetterboxCase {
    int32_t clientWidth;
    int32_t clientHeight;
    d::Rect picture;
};

TEST(WindowPolicy, LetterboxKeepsTheShapeAndCentres) {
    const LetterboxCase cases[] = {
        {1920, 1080, {0, 0, 1920, 1080}},   // 1:1
        {2560, 1440, {0, 0, 2560, 1440}},   // 16:9, larger
        {1200, 400, {244, 0, 711, 400}},    // wide: bars left and right
        {1000, 700, {0, 69, 1000, 562}},    // tall: bars above and below
        {1080, 1920, {0, 656, 1080, 607}},  // upright
        {1555, 874, {1, 0, 1553, 874}},     // a hair too low for the full width
        {1, 1, {0, 0, 1, 0}},
    };
    for (const LetterboxCase& c : cases) {
        d::Rect p = d::letterbox(c.clientWidth, c.clientHeight);
        SCOPED_TRACE(::testing::Message() << c.clientWidth << "x" << c.clientHeight);
        EXPECT_EQ(p.x, c.picture.x);
        EXPECT_EQ(p.y, c.picture.y);
        EXPECT_EQ(p.width, c.picture.width);
        EXPECT_EQ(p.height, c.picture.height);
        EXPECT_LE(p.x + p.width, c.clientWidth);
        EXPECT_LE(p.y + p.height, c.clientHeight);
    }
}

struct FitCase {
    int32_t roomWidth;
    int32_t roomHeight;
    int32_t width;
    int32_t height;
};

TEST(WindowPolicy, FittedSizeIsFullSizeElseTheLargest16By9ThatFits) {
    const FitCase cases[] = {
        {3000, 2000, 1920, 1080},  // room to spare
        {1920, 1080, 1920, 1080},  // exactly
        {1919, 1080, 1919, 1079},  // one pixel short
        {1366, 700, 1244, 699},    // a laptop's screen less its panel: height decides
        {1000, 2000, 1000, 562},   // width decides
        {100, 100, 320, 180},      // never below the minimum
    };
    for (const FitCase& c : cases) {
        d::ClientSize size = d::fittedClientSize(c.roomWidth, c.roomHeight);
        SCOPED_TRACE(::testing::Message() << c.roomWidth << "x" << c.roomHeight);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

enum class Event { GainFocus, LoseFocus, Minimise, RestoreFocused, RestoreUnfocused };

struct PauseCase {
    const char* story;
    std::vector<Event> events;
    bool paused;
};

TEST(WindowPolicy, PausesWhenMinimisedOrWithoutTheFocusItHad) {
    using E = Event;
    const PauseCase cases[] = {
        {"just opened", {}, false},
        {"no window manager: never focused", {E::LoseFocus}, false},
        {"focus lost", {E::GainFocus, E::LoseFocus}, true},
        {"focus back", {E::GainFocus, E::LoseFocus, E::GainFocus}, false},
        {"minimised, never focused", {E::Minimise}, true},
        {"focus while still minimised", {E::GainFocus, E::Minimise, E::GainFocus}, true},
        {"restored with the focus", {E::GainFocus, E::Minimise, E::RestoreFocused}, false},
        {"restored behind another window", {E::GainFocus, E::Minimise, E::RestoreUnfocused}, true},
        {"restored, never focused", {E::Minimise, E::RestoreUnfocused}, false},
    };
    for (const PauseCase& c : cases) {
        d::PauseRule rule;
        for (Event event : c.events) {
            switch (event) {
                case E::GainFocus:
                    d::gainFocus(rule);
                    break;
                case E::LoseFocus:
                    d::loseFocus(rule);
                    break;
                case E::Minimise:
                    d::minimise(rule);
                    break;
                case E::RestoreFocused:
                    d::restore(rule, true);
                    break;
                case E::RestoreUnfocused:
                    d::restore(rule, false);
                    break;
            }
        }
        EXPECT_EQ(d::isPaused(rule), c.paused) << c.story;
    }
}

// One frame of a pad-only player: the pads hold `holds`, the game asks for the keys in
// `asked`, and the frame ends. Returns which asked keys were held.
std::vector<int32_t> padFrame(d::PadKeys& pad, std::vector<int32_t> padHolds,
                              std::vector<int32_t> asked) {
    bool holds[platform::kKeyCount] = {};
    for (int32_t scanCode : padHolds) {
        holds[platform::keyIndex(scanCode)] = true;
    }
    d::updatePadKeys(pad, holds);
    std::vector<int32_t> held;
    for (int32_t scanCode : asked) {
        if (d::answerKeyQuery(scanCode) != 0) {
            held.push_back(scanCode);
        }
    }
    d::endKeyFrame();
    return held;
}

TEST(WindowPolicy, KeyQueryAnswersHeldKeysOnly) {
    d::resetKeys();
    d::pressKey(platform::keyIndex(kKeySpace), d::KeySource::Keyboard);
    EXPECT_EQ(d::answerKeyQuery(kKeySpace), 1);
    EXPECT_EQ(d::answerKeyQuery(kKeyUp), 0);
    EXPECT_EQ(d::answerKeyQuery(0x1E), 0);  // a key the game never reads
    d::resetKeys();
}

TEST(WindowPolicy, BackEndsTheGameOnlyWhenPressedOnTheTitle) {
    const std::vector<int32_t> play = {kKeyEsc, kKeySpace};   // what a Play frame asks
    const std::vector<int32_t> title = {kKeyEnter, kKeyEnd};  // what a title frame asks
    d::resetKeys();
    d::PadKeys pad;
    d::resetPadKeys(pad);
    // In play, Back is Esc; held on into the title, it does not also quit.
    padFrame(pad, {}, play);
    EXPECT_EQ(padFrame(pad, {kKeyEsc}, play), std::vector<int32_t>{kKeyEsc});
    EXPECT_TRUE(padFrame(pad, {kKeyEsc}, title).empty());
    EXPECT_TRUE(padFrame(pad, {kKeyEsc}, title).empty());
    // Released and pressed again on the title: End.
    padFrame(pad, {}, title);
    EXPECT_EQ(padFrame(pad, {kKeyEsc}, title), std::vector<int32_t>{kKeyEnd});
    // Pressed after a frame that did not ask (the title has gone): Esc, not End.
    padFrame(pad, {}, title);
    padFrame(pad, {}, {});
    EXPECT_EQ(padFrame(pad, {kKeyEsc}, title), std::vector<int32_t>{});
    EXPECT_EQ(d::answerKeyQuery(kKeyEsc), 1);
    d::resetKeys();
}

}  // namespace
