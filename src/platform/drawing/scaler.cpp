// scaler.cpp -- bilinear scaling in fixed point, identical for any split into rectangles.
#include "platform/drawing/scaler.h"

#include <algorithm>

namespace platform::detail {
namespace {

// Where target index i of `to` samples a source of `from`: pixel centres are matched, so
// (i + 0.5) * from / to - 0.5, in 1/256ths, held inside the source.
void fillAxis(int32_t from, int32_t to, std::vector<int32_t>& first, std::vector<int32_t>& second,
              std::vector<uint32_t>& weight) {
    first.resize(static_cast<size_t>(to));
    second.resize(static_cast<size_t>(to));
    weight.resize(static_cast<size_t>(to));
    for (int32_t i = 0; i < to; ++i) {
        // Working in units of 2 * to keeps the half pixels whole, and 64 bits hold the product.
        // From 4 to 2, index 0 gives (4 - 2) * 256 / 4 = 128, halfway between sources 0 and 1;
        // index 1 gives 640, halfway between 2 and 3.
        int64_t position = ((2 * int64_t{i} + 1) * from - to) * 256 / (2 * int64_t{to});
        // Enlarging puts the first centres before the source: from 2 to 4, index 0 gives -64,
        // which would shift down to source -1.
        position = std::max<int64_t>(position, 0);
        int32_t index = static_cast<int32_t>(position >> 8);
        uint32_t fraction = static_cast<uint32_t>(position & 255);
        // The last source has no neighbour to blend with, so both samples become that one.
        if (index >= from - 1) {
            index = from - 1;
            fraction = 0;
        }
        first[static_cast<size_t>(i)] = index;
        second[static_cast<size_t>(i)] = std::min(index + 1, from - 1);
        weight[static_cast<size_t>(i)] = fraction;
    }
}

// The target indices whose two samples reach into [start, end) of the source.
void axisRange(const std::vector<int32_t>& first, const std::vector<int32_t>& second, int32_t start,
               int32_t end, int32_t* from, int32_t* to) {
    *from = static_cast<int32_t>(std::lower_bound(second.begin(), second.end(), start) -
                                 second.begin());
    *to =
        static_cast<int32_t>(std::upper_bound(first.begin(), first.end(), end - 1) - first.begin());
}

}  // namespace

ScaleMap makeScaleMap(int32_t width, int32_t height) {
    ScaleMap map;
    // At least 1, because fillAxis divides by the size.
    map.width = std::max(width, 1);
    map.height = std::max(height, 1);
    fillAxis(kScreenWidth, map.width, map.column0, map.column1, map.columnWeight);
    fillAxis(kScreenHeight, map.height, map.row0, map.row1, map.rowWeight);
    return map;
}

// Both index lists rise along the axis, so binary searches find each range. A sample of weight 0
// counts too, so the area may include pixels that keep their value.
Rect scaledArea(const ScaleMap& map, const Rect& source) {
    int32_t left, right, top, bottom;
    axisRange(map.column0, map.column1, source.x, source.x + source.width, &left, &right);
    axisRange(map.row0, map.row1, source.y, source.y + source.height, &top, &bottom);
    // Shrinking can skip sources: 8 to 2 samples 1, 2, 5 and 6, so a change in column 3 alone
    // reaches no target.
    if (left >= right || top >= bottom) {
        return Rect{0, 0, 0, 0};
    }
    return Rect{left, top, right - left, bottom - top};
}

void scaleArea(const ScaleMap& map, const uint32_t* source, const Rect& area, uint32_t* target,
               int32_t pitch) {
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        const uint32_t* upper = source + static_cast<size_t>(map.row0[y]) * kScreenWidth;
        const uint32_t* lower = source + static_cast<size_t>(map.row1[y]) * kScreenWidth;
        uint32_t down = map.rowWeight[y];
        uint32_t* out = target + static_cast<size_t>(y - area.y) * pitch;
        for (int32_t x = area.x; x < area.x + area.width; ++x) {
            int32_t c0 = map.column0[x];
            int32_t c1 = map.column1[x];
            uint32_t across = map.columnWeight[x];
            uint32_t p00 = upper[c0], p01 = upper[c1], p10 = lower[c0], p11 = lower[c1];
            // Red and blue share one multiply, green takes another: 8 bits of weight leave
            // room in each 16-bit lane.
            auto mix = [](uint32_t a, uint32_t b, uint32_t w, uint32_t mask) {
                // Half of 256 in each lane rounds to nearest: 0 and 255 at weight 128 give (32640
                // + 128) >> 8 = 128, not 127. A lane peaks at 255 * 256 + 128, so blue never
                // carries into red.
                uint32_t half = mask == 0x00FF00FFu ? 0x00800080u : 0x00008000u;  // rounding
                return (((a & mask) * (256 - w) + (b & mask) * w + half) >> 8) & mask;
            };
            // Blended across first, then down, with rounding after each step; the other order
            // could change a pixel's last bit.
            uint32_t upperRb = mix(p00, p01, across, 0x00FF00FFu);
            uint32_t upperG = mix(p00, p01, across, 0x0000FF00u);
            uint32_t lowerRb = mix(p10, p11, across, 0x00FF00FFu);
            uint32_t lowerG = mix(p10, p11, across, 0x0000FF00u);
            // The masks dropped alpha, so it is set here.
            out[x - area.x] = 0xFF000000u | mix(upperRb, lowerRb, down, 0x00FF00FFu) |
                              mix(upperG, lowerG, down, 0x0000FF00u);
        }
    }
}

}  // namespace platform::detail
