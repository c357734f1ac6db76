// The pace every backend keeps: 60 frames a second whatever the display's refresh rate.
#include "platform/pacing/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using platform::detail::frameDueAt;
using platform::detail::FramePacer;
using platform::detail::kFramePeriod;
using platform::detail::secondsUntilNextFrame;

namespace {

struct RefreshCase {
    const char* name;
    double hertz;
    double jitter;  // seconds, either way
};

class Refresh : public ::testing::TestWithParam<RefreshCase> {};

// A browser runs frames on display refreshes: ten seconds of refreshes give 600 frames,
// at most one per refresh, and never two frames closer than a refresh apart.
TEST_P(Refresh, SixtyFramesASecondOnAnyDisplay) {
    FramePacer pacer;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> wobble(-GetParam().jitter, GetParam().jitter);
    int32_t frames = 0;
    double lastFrame = -1.0;
    double shortest = 1.0;
    for (int64_t refresh = 0; refresh < static_cast<int64_t>(10 * GetParam().hertz); ++refresh) {
        double now = 1000.0 + static_cast<double>(refresh) / GetParam().hertz + wobble(random);
        if (frameDueAt(pacer, now)) {
            ++frames;
            if (lastFrame >= 0.0) {
                shortest = std::min(shortest, now - lastFrame);
            }
            lastFrame = now;
        }
    }
    EXPECT_NEAR(frames, 600, 1);
    EXPECT_GT(shortest, 0.5 / GetParam().hertz);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, Refresh,
    ::testing::Values(RefreshCase{"Hz60", 60.0, 0.001}, RefreshCase{"Hz59_94", 59.94, 0.001},
                      RefreshCase{"Hz75", 75.0, 0.0005}, RefreshCase{"Hz120", 120.0, 0.0005},
                      RefreshCase{"Hz144", 144.0, 0.0005}, RefreshCase{"Hz240", 240.0, 0.0002}),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return info.param.name; });

// A window sleeps to each frame's deadline: frames that take a varying part of the period
// still start exactly one period apart on average.
TEST(FramePacer, SleepsToDeadlinesOnePeriodApart) {
    FramePacer pacer;
    double now = 50.0;
    std::mt19937 random(9);
    std::uniform_real_distribution<double> work(0.0, 0.9 * kFramePeriod);
    double first = now + secondsUntilNextFrame(pacer, now);
    for (int i = 0; i < 600; ++i) {
        now += work(random);
        now += secondsUntilNextFrame(pacer, now);
    }
    EXPECT_NEAR(now - first, 600 * kFramePeriod, 1e-6);
}

// After a long stall (a pause, a slow frame) pacing starts afresh: no burst of frames to
// catch up.
TEST(FramePacer, StartsAfreshWhenFarBehind) {
    FramePacer pacer;
    EXPECT_TRUE(frameDueAt(pacer, 10.0));
    EXPECT_FALSE(frameDueAt(pacer, 10.005));
    EXPECT_TRUE(frameDueAt(pacer, 13.0));  // three seconds later
    EXPECT_FALSE(frameDueAt(pacer, 13.0 + kFramePeriod / 2));
    EXPECT_TRUE(frameDueAt(pacer, 13.0 + kFramePeriod));

    FramePacer sleeping;
    secondsUntilNextFrame(sleeping, 20.0);
    EXPECT_EQ(secondsUntilNextFrame(sleeping, 25.0), 0.0);
    EXPECT_NEAR(secondsUntilNextFrame(sleeping, 25.001), kFramePeriod - 0.001, 1e-9);
}

}  // namespace
