// frame_order.h -- the order every present follows, the same in every backend: compose what
// was drawn, take what changed, show it, the still-frame rule, end the key frame, wait for
// the next frame. Each backend supplies only its system's two steps, showDamage and
// waitForNextFrame (backend.h).
//
// showDamage hands the rectangles to the display at once: whatever the system would otherwise
// keep back until later (a batch, a surface flushed at the next message check) goes now, so
// that a frame is seen at the present that drew it, never a frame later.
#pragma once

namespace platform::detail {

// One present, in this order: composeFrame, takeDamage, showDamage; after a still frame
// useStillFrame (before the wait, which absorbs its time); endKeyFrame, since the frame's
// keys have all been read (the taps have been answered, the End query was the last one);
// then waitForNextFrame.
void presentFrame();

}  // namespace platform::detail
