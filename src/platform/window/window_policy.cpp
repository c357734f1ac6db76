// window_policy.cpp -- the desktop windows' shared decisions.
#include "platform/window/window_policy.h"

#include <algorithm>

#include "platform/keys/key_state.h"
#include "platform/platform.h"

namespace platform::detail {

ClientSize fittedClientSize(int32_t roomWidth, int32_t roomHeight) {
    if (roomWidth >= kScreenWidth && roomHeight >= kScreenHeight) {
        return ClientSize{kScreenWidth, kScreenHeight};
    }
    // The tighter side decides, rounding down: a room of 1900 x 1000 gives 1777 wide, then 999
    // high.
    int32_t width = std::min(roomWidth, roomHeight * 16 / 9);
    int32_t height = width * 9 / 16;
    // The minimum wins even over a smaller or negative room, so the result can be larger than the
    // room.
    return ClientSize{std::max(width, kMinimumClientWidth), std::max(height, kMinimumClientHeight)};
}

Rect letterbox(int32_t clientWidth, int32_t clientHeight) {
    Rect rect;
    // Cross-multiplying compares the two shapes without rounding, in 64 bits so the products
    // cannot overflow. A 1280 x 1024 area is limited by its width: the picture is 1280 x 720 at y
    // = 152.
    if (int64_t{clientWidth} * kScreenHeight <= int64_t{clientHeight} * kScreenWidth) {
        rect.width = clientWidth;
        rect.height = static_cast<int32_t>(int64_t{clientWidth} * kScreenHeight / kScreenWidth);
    } else {
        rect.height = clientHeight;
        rect.width = static_cast<int32_t>(int64_t{clientHeight} * kScreenWidth / kScreenHeight);
    }
    rect.x = (clientWidth - rect.width) / 2;
    rect.y = (clientHeight - rect.height) / 2;
    return rect;
}

void gainFocus(PauseRule& rule) {
    rule.hadFocus = true;
    rule.focused = true;
}

void loseFocus(PauseRule& rule) {
    rule.focused = false;
}

void minimise(PauseRule& rule) {
    rule.minimised = true;
}

void restore(PauseRule& rule, bool focused) {
    rule.minimised = false;
    rule.focused = focused;
    // Once set, this stays set until startWindowFrames, so a window restored without focus stays
    // paused if it ever had it.
    rule.hadFocus = rule.hadFocus || focused;
}

bool isPaused(const PauseRule& rule) {
    return rule.minimised || (rule.hadFocus && !rule.focused);
}

void startWindowFrames(PauseRule& rule, FramePacer& pacer, HelperWork helperFirst) {
    // Forgets the focus of an earlier window, so the new one runs before its first focus event.
    rule = PauseRule{};
    resetKeys();
    restartPacing(pacer);
    decodeInBackground(helperFirst);
}

}  // namespace platform::detail
