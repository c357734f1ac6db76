// compositor.cpp -- the display list, the comparison of two frames' lists, and composing
// rectangles of the back buffer from a list. Shared by every backend.
#include "platform/drawing/compositor.h"

#include <algorithm>
#include <cstring>

#include "platform/pictures/image_store.h"

namespace platform {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr int64_t kScreenArea = int64_t{kScreenWidth} * kScreenHeight;
// Far more than a frame of the game draws (1,296 arena tiles, 2 actors, 40 shots); a frame
// that draws more, or never clears, is flattened into a snapshot instead of growing.
constexpr int32_t kMaxEntries = 4096;

// How an entry's pixels land on what is below.
enum class Landing : uint8_t {
    Copy,    // every pixel of the image is opaque
    Blend,   // source over destination by the image's alpha
    Opaque,  // drawn without blending: the colour, made opaque
};

struct Entry {
    // What was drawn; two entries are the same drawing when these are equal. Pixels never
    // change under a handle, and handles are never reused.
    ImageHandle image;
    int32_t x;
    int32_t y;
    Landing landing;
    // Where it lands on screen (clipped), and its pixels, for composing.
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t width;
    const uint32_t* pixels;
};

bool sameDrawing(const Entry& a, const Entry& b) {
    return a.image == b.image && a.x == b.x && a.y == b.y && a.landing == b.landing;
}

// What a frame starts from: black after a clear, or a snapshot of a flattened picture.
struct Base {
    bool snapshot;
    uint32_t generation;
};

struct DisplayList {
    Base base;
    int32_t count;
    Entry entries[kMaxEntries];
};

uint32_t pixels[kScreenWidth * kScreenHeight];
// Only written when a frame overflows the list; untouched memory otherwise.
uint32_t snapshot[kScreenWidth * kScreenHeight];
uint32_t snapshotGeneration = 0;

DisplayList drawing;   // the frame being drawn
DisplayList composed;  // the frame the back buffer holds
bool composedValid = false;
bool changedSinceCompose = false;
detail::Damage pending = {};

// Source over an opaque destination, per channel: (s * a + d * (255 - a)) / 255, rounded.
inline uint32_t blendPixel(uint32_t src, uint32_t dst) {
    uint32_t alpha = src >> 24;
    if (alpha == 0xFF) {
        return src;
    }
    if (alpha == 0) {
        return dst;
    }
    uint32_t inverse = 255 - alpha;
    uint32_t out = kBlack;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t t = ((src >> shift) & 0xFF) * alpha + ((dst >> shift) & 0xFF) * inverse + 128;
        out |= (((t + (t >> 8)) >> 8) & 0xFF) << shift;
    }
    return out;
}

// Composes the part `area` of the list's picture into `target`: the base, then every
// entry that reaches into the area, clipped to it, in the list's order.
void composeArea(const DisplayList& list, const detail::Rect& area, uint32_t* target) {
    int32_t areaRight = area.x + area.width;
    int32_t areaBottom = area.y + area.height;
    size_t span = static_cast<size_t>(area.width);
    for (int32_t row = area.y; row < areaBottom; ++row) {
        uint32_t* dst = target + static_cast<size_t>(row) * kScreenWidth + area.x;
        if (list.base.snapshot) {
            std::memcpy(dst, snapshot + static_cast<size_t>(row) * kScreenWidth + area.x,
                        span * sizeof(uint32_t));
        } else {
            std::fill(dst, dst + span, kBlack);
        }
    }
    for (int32_t i = 0; i < list.count; ++i) {
        const Entry& entry = list.entries[i];
        int32_t left = std::max(entry.left, area.x);
        int32_t right = std::min(entry.right, areaRight);
        int32_t top = std::max(entry.top, area.y);
        int32_t bottom = std::min(entry.bottom, areaBottom);
        if (left >= right || top >= bottom) {
            continue;
        }
        size_t count = static_cast<size_t>(right - left);
        for (int32_t row = top; row < bottom; ++row) {
            // The image's row and column, counted in 64 bits: x and y may be far off-screen.
            int64_t imageRow = int64_t{row} - entry.y;
            int64_t imageColumn = int64_t{left} - entry.x;
            const uint32_t* src = entry.pixels + imageRow * entry.width + imageColumn;
            uint32_t* dst = target + static_cast<size_t>(row) * kScreenWidth + left;
            switch (entry.landing) {
                case Landing::Copy:
                    std::memcpy(dst, src, count * sizeof(uint32_t));
                    break;
                case Landing::Opaque:
                    for (size_t k = 0; k < count; ++k) {
                        dst[k] = src[k] | kBlack;
                    }
                    break;
                case Landing::Blend:
                    for (size_t k = 0; k < count; ++k) {
                        dst[k] = blendPixel(src[k], dst[k]);
                    }
                    break;
            }
        }
    }
}

constexpr detail::Rect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

int64_t areaOf(const detail::Rect& r) {
    return int64_t{r.width} * r.height;
}

detail::Rect unite(const detail::Rect& a, const detail::Rect& b) {
    int32_t left = std::min(a.x, b.x);
    int32_t top = std::min(a.y, b.y);
    int32_t right = std::max(a.x + a.width, b.x + b.width);
    int32_t bottom = std::max(a.y + a.height, b.y + b.height);
    return detail::Rect{left, top, right - left, bottom - top};
}

// Rectangles that overlap or nearly touch are cheaper to handle as one.
bool closeTogether(const detail::Rect& a, const detail::Rect& b) {
    constexpr int32_t kReach = 8;  // pixels
    return a.x - kReach < b.x + b.width && b.x - kReach < a.x + a.width &&
           a.y - kReach < b.y + b.height && b.y - kReach < a.y + a.height;
}

// Adds a rectangle to the damage, merging it with any it comes close to, so that the
// rectangles never overlap; past half the screen, everything is redone in one go.
void addDamage(detail::Damage& damage, detail::Rect rect) {
    if (damage.everything) {
        return;
    }
    for (int32_t i = 0; i < damage.count;) {
        if (closeTogether(damage.rects[i], rect)) {
            rect = unite(rect, damage.rects[i]);
            damage.rects[i] = damage.rects[--damage.count];
            i = 0;  // the larger rectangle may now reach others
        } else {
            ++i;
        }
    }
    if (damage.count == detail::kMaxDamageRects) {
        // Full: the new one joins the rectangle it enlarges least.
        int32_t best = 0;
        int64_t bestGrowth = INT64_MAX;
        for (int32_t i = 0; i < damage.count; ++i) {
            int64_t growth = areaOf(unite(rect, damage.rects[i])) - areaOf(damage.rects[i]);
            if (growth < bestGrowth) {
                best = i;
                bestGrowth = growth;
            }
        }
        detail::Rect joined = unite(rect, damage.rects[best]);
        damage.rects[best] = damage.rects[--damage.count];
        addDamage(damage, joined);
        return;
    }
    damage.rects[damage.count++] = rect;
    int64_t dirty = 0;
    for (int32_t i = 0; i < damage.count; ++i) {
        dirty += areaOf(damage.rects[i]);
    }
    if (dirty * 2 > kScreenArea) {
        damage.everything = true;
        damage.count = 0;
    }
}

void addEntryDamage(detail::Damage& damage, const Entry& entry) {
    addDamage(damage, detail::Rect{entry.left, entry.top, entry.right - entry.left,
                                   entry.bottom - entry.top});
}

// What differs between the frame composed last and the frame drawn now: outside the places
// of the entries between their common beginning and common end, both lists draw the same
// entries in the same order over the same base, so the pixels there cannot differ.
detail::Damage changes() {
    detail::Damage damage{};
    if (!composedValid || drawing.base.snapshot != composed.base.snapshot ||
        drawing.base.generation != composed.base.generation) {
        damage.everything = true;
        return damage;
    }
    int32_t common = std::min(drawing.count, composed.count);
    int32_t head = 0;
    while (head < common && sameDrawing(drawing.entries[head], composed.entries[head])) {
        ++head;
    }
    int32_t tail = 0;
    while (tail < common - head && sameDrawing(drawing.entries[drawing.count - 1 - tail],
                                               composed.entries[composed.count - 1 - tail])) {
        ++tail;
    }
    for (int32_t i = head; i < composed.count - tail && !damage.everything; ++i) {
        addEntryDamage(damage, composed.entries[i]);
    }
    for (int32_t i = head; i < drawing.count - tail && !damage.everything; ++i) {
        addEntryDamage(damage, drawing.entries[i]);
    }
    return damage;
}

void copyList(const DisplayList& from, DisplayList& to) {
    to.base = from.base;
    to.count = from.count;
    std::memcpy(to.entries, from.entries, sizeof(Entry) * static_cast<size_t>(from.count));
}

// A frame that has drawn as much as the list holds goes on from a snapshot of its picture.
void flattenDrawing() {
    detail::composeFrame();
    std::memcpy(snapshot, pixels, sizeof pixels);
    drawing.base = Base{true, ++snapshotGeneration};
    drawing.count = 0;
    copyList(drawing, composed);
}

}  // namespace

void selectDrawTarget(int32_t) {
    // There is only the back buffer; the call exists so that start-up reads as it should.
}

void clearDrawTarget() {
    drawing.base = Base{false, 0};
    drawing.count = 0;
    changedSinceCompose = true;
}

void drawImage(int32_t x, int32_t y, ImageHandle image, int32_t blend) {
    detail::ImageView view;
    if (!detail::findImage(image, &view)) {
        return;
    }
    // Clipped to the screen in 64 bits, so that far-off positions cannot overflow.
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(int64_t{x} + view.width, kScreenWidth);
    int64_t bottom = std::min<int64_t>(int64_t{y} + view.height, kScreenHeight);
    if (left >= right || top >= bottom) {
        return;  // wholly off-screen: changes no pixel
    }
    if (drawing.count == kMaxEntries) {
        flattenDrawing();
    }
    Landing landing = view.opaque ? Landing::Copy : (blend != 0 ? Landing::Blend : Landing::Opaque);
    drawing.entries[drawing.count++] = Entry{image,
                                             x,
                                             y,
                                             landing,
                                             static_cast<int32_t>(left),
                                             static_cast<int32_t>(top),
                                             static_cast<int32_t>(right),
                                             static_cast<int32_t>(bottom),
                                             view.width,
                                             view.pixels};
    changedSinceCompose = true;
}

namespace detail {

const uint32_t* backBuffer() {
    return pixels;
}

void composeFrame() {
    if (!changedSinceCompose) {
        forgetUnshownImages(isImageShown);  // images released since, and never drawn again
        return;
    }
    changedSinceCompose = false;
    Damage now = changes();
    if (now.everything) {
        composeArea(drawing, kWholeScreen, pixels);
        pending.everything = true;
        pending.count = 0;
    } else {
        for (int32_t i = 0; i < now.count; ++i) {
            composeArea(drawing, now.rects[i], pixels);
            addDamage(pending, now.rects[i]);
        }
    }
    copyList(drawing, composed);
    composedValid = true;
    forgetUnshownImages(isImageShown);
}

Damage takeDamage() {
    Damage taken = pending;
    pending = Damage{};
    return taken;
}

void shutDownDrawing() {
    composeFrame();
    drawing.base = Base{false, 0};
    drawing.count = 0;
    copyList(drawing, composed);
    composedValid = false;
    changedSinceCompose = false;
    pending = Damage{};
    releaseAllImages();
}

bool isImageShown(ImageHandle image) {
    for (const DisplayList* list : {&drawing, &composed}) {
        for (int32_t i = 0; i < list->count; ++i) {
            if (list->entries[i].image == image) {
                return true;
            }
        }
    }
    return false;
}

void composeEverythingInto(uint32_t* target) {
    composeArea(drawing, kWholeScreen, target);
}

int32_t displayListLength() {
    return drawing.count;
}

}  // namespace detail
}  // namespace platform
