// headless.h -- drives the game without a window: the caller holds keys, closes the
// "window" and looks at each presented frame. Linked instead of a window backend.
#pragma once

#include <cstdint>

#include "platform/drawing/compositor.h"
#include "platform/keys/key_table.h"

namespace headless {

// Keys held from now until the next call.
void holdKeys(platform::KeySet keys);

// From now on every message check reports the window closed, until openWindow.
void closeWindow();
void openWindow();

// Called at every present, after the frame's work; `shown` is false for a present made
// after shut-down, which shows nothing. The hook may hold other keys for the next frame.
using PresentHook = void (*)(bool shown, void* context);
void setPresentHook(PresentHook hook, void* context);

// The picture as drawn so far; after a present, the frame it showed.
const uint32_t* backBuffer();

bool isShutDown();

// What the last present found changed (and would have sent to a window).
const platform::detail::Damage& lastDamage();

}  // namespace headless
