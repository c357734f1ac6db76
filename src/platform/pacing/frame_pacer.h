// frame_pacer.h -- the game's pace, the same in every backend: 60 frames a second on any
// display. Deadlines advance by whole periods, so the long-run rate is exact; a pacer that
// falls far behind (a pause, a stall) starts afresh instead of racing to catch up.
#pragma once

namespace platform::detail {

struct FramePacer {
    double deadline = -1.0;  // seconds: when the next frame is due; below 0 before the first
};

constexpr double kFramePeriod = 1.0 / 60.0;  // seconds

// A backend that can sleep (the window): how long to sleep at `now`, just before the next
// frame starts, so that it starts on its deadline.
double secondsUntilNextFrame(FramePacer& pacer, double now);

// A backend woken at every display refresh (the browser): whether the refresh at `now` runs
// a frame. A little early counts, so that a 60 Hz display, whose refreshes jitter around the
// deadlines, runs a frame at every refresh; never more than one frame per refresh.
bool frameDueAt(FramePacer& pacer, double now);

// After a pause, or where something else (a 60 Hz vertical blank) has done the waiting.
void restartPacing(FramePacer& pacer);

}  // namespace platform::detail
