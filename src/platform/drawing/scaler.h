// scaler.h -- the back buffer scaled to a window of another size, one rectangle at a time.
//
// Bilinear: each target pixel is computed from its own position only (the four source
// pixels around the point it samples), so a rectangle scaled alone gives exactly the
// pixels that scaling the whole frame gives there.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/drawing/compositor.h"

namespace platform::detail {

struct ScaleMap {
    int32_t width = 0;  // the scaled picture, in target pixels
    int32_t height = 0;
    // Per target column (row): the two source columns (rows) sampled and the weight of the
    // second, out of 256.
    std::vector<int32_t> column0, column1, row0, row1;
    std::vector<uint32_t> columnWeight, rowWeight;
};

// The map from the back buffer to a picture of width x height.
ScaleMap makeScaleMap(int32_t width, int32_t height);

// The target pixels whose value depends on any source pixel in `source` (back-buffer
// coordinates); empty (zero width) when none does.
Rect scaledArea(const ScaleMap& map, const Rect& source);

// Computes the target pixels of `area` (target coordinates) from `source` (the back
// buffer). `target` is where the area's top-left pixel goes, its rows `pitch` pixels
// apart; the results are opaque xRGB.
void scaleArea(const ScaleMap& map, const uint32_t* source, const Rect& area, uint32_t* target,
               int32_t pitch);

}  // namespace platform::detail
