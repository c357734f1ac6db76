// frame_pacer.cpp -- deadlines one period apart, and when to start afresh.
#include "platform/pacing/frame_pacer.h"

namespace platform::detail {
namespace {

constexpr double kFarBehind = 4 * kFramePeriod;  // seconds late before pacing starts afresh
constexpr double kEarlyEnough = 0.002;           // seconds early a refresh may run a frame

bool startsAfresh(const FramePacer& pacer, double now) {
    return pacer.deadline < 0.0 || now > pacer.deadline + kFarBehind;
}

}  // namespace

double secondsUntilNextFrame(FramePacer& pacer, double now) {
    if (startsAfresh(pacer, now)) {
        pacer.deadline = now + kFramePeriod;
        return 0.0;
    }
    double wait = pacer.deadline > now ? pacer.deadline - now : 0.0;
    pacer.deadline += kFramePeriod;
    return wait;
}

bool frameDueAt(FramePacer& pacer, double now) {
    if (startsAfresh(pacer, now)) {
        pacer.deadline = now + kFramePeriod;
        return true;
    }
    if (now < pacer.deadline - kEarlyEnough) {
        return false;
    }
    pacer.deadline += kFramePeriod;
    return true;
}

void restartPacing(FramePacer& pacer) {
    pacer.deadline = -1.0;
}

}  // namespace platform::detail
