// frame_order.cpp -- one present, in the one order every backend follows.
#include "platform/frame/frame_order.h"

#include "platform/backend.h"
#include "platform/keys/key_state.h"
#include "platform/pictures/picture_decoding.h"

namespace platform::detail {

void presentFrame() {
    composeFrame();
    Damage damage = takeDamage();
    showDamage(damage);
    if (isStill(damage)) {
        useStillFrame();
    }
    endKeyFrame();
    waitForNextFrame();
}

}  // namespace platform::detail
