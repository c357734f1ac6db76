// picture_fuzz.cpp -- libFuzzer target over the game's own picture path: bytes as a picture
// file -> load -> cut into tiles as the arena does -> draw at positions that include
// far-off and negative ones -> compare the frame with a plain reference drawing.
//
// Chunk checksums are recomputed before loading, so that mutated files get past the
// checksum check and reach the rest of the checks and the decoder.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/pictures/image_store.h"
#include "platform/pictures/png_check.h"
#include "platform/platform.h"
#include "support/reference_drawing.h"

namespace {

constexpr int32_t kTile = 40;           // the arena's chips: two 40 x 40 tiles side by side
constexpr int32_t kLargestDrawn = 512;  // larger pictures are loaded but not drawn (speed)

char folder[] = "/tmp/talvorin-fuzz-XXXXXX";
std::string file;

void removeFolder() {
    unlink(file.c_str());
    rmdir(folder);
}

// Every input is written to the same file in a private folder, removed at exit.
const std::string& pictureFile() {
    if (file.empty()) {
        if (mkdtemp(folder) == nullptr) {
            std::abort();
        }
        file = std::string(folder) + "/picture.png";
        std::atexit(removeFolder);
    }
    return file;
}

void uint32ToBigEndian(uint32_t value, uint8_t* out) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

void fixChecksums(std::vector<uint8_t>& bytes) {
    size_t at = 8;
    while (bytes.size() >= 12 && at <= bytes.size() - 12) {
        uint32_t length = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                          (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (length > bytes.size() - 12 - at) {
            return;
        }
        uint32ToBigEndian(platform::detail::pngCrc(bytes.data() + at + 4, size_t{length} + 4),
                          bytes.data() + at + 8 + length);
        at += 12 + length;
    }
}

bool writeFile(const std::vector<uint8_t>& bytes) {
    int fd = open(pictureFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok;
}

struct Draw {
    int32_t x;
    int32_t y;
    ImageHandle image;
    int32_t blend;
    std::vector<uint32_t> pixels;  // what the reference draws: the image's pixels
    int32_t width;
    int32_t height;
};

// The frame as a plain loop draws it: every pixel of every image, clipped to the screen.
std::vector<uint32_t> referenceFrame(const std::vector<Draw>& draws) {
    std::vector<uint32_t> screen(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0xFF000000u);
    for (const Draw& draw : draws) {
        for (int64_t row = 0; row < draw.height; ++row) {
            for (int64_t column = 0; column < draw.width; ++column) {
                int64_t x = int64_t{draw.x} + column;
                int64_t y = int64_t{draw.y} + row;
                if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) {
                    continue;
                }
                uint32_t& dst = screen[static_cast<size_t>(y * kScreenWidth + x)];
                uint32_t src = draw.pixels[static_cast<size_t>(row * draw.width + column)];
                dst = draw.blend != 0 ? testing_support::referenceBlend(src, dst)
                                      : (src | 0xFF000000u);
            }
        }
    }
    return screen;
}

// Positions around and beyond every edge, and one taken from the input itself.
std::vector<std::pair<int32_t, int32_t>> positionsFor(int32_t width, int32_t height,
                                                      const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 16777619u;
    }
    return {
        {0, 0},
        {-width / 2, -height / 2},
        {kScreenWidth - width / 2, kScreenHeight - height / 2},
        {kScreenWidth - 1, kScreenHeight - 1},
        {1 - width, 7},
        {INT32_MIN, INT32_MIN},
        {INT32_MAX - 3, 100},
        {static_cast<int32_t>(hash % 3000) - 1000, static_cast<int32_t>(hash / 3000 % 2000) - 700}};
}

// The decoded pixels, or nothing when the image data turned out damaged.
std::vector<uint32_t> pixelsOf(ImageHandle image) {
    platform::detail::ImageView view;
    if (!platform::detail::findImage(image, &view)) {
        return {};
    }
    return std::vector<uint32_t>(view.pixels,
                                 view.pixels + static_cast<size_t>(view.width) * view.height);
}

// The tile at (column, 0) of a sheet, cut by hand.
std::vector<uint32_t> cut(const std::vector<uint32_t>& sheet, int32_t sheetWidth, int32_t column) {
    std::vector<uint32_t> tile;
    for (int32_t row = 0; row < kTile; ++row) {
        const uint32_t* from =
            sheet.data() + static_cast<size_t>(row) * sheetWidth + column * kTile;
        tile.insert(tile.end(), from, from + kTile);
    }
    return tile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = platform::startUp();
    (void)started;
    std::vector<uint8_t> bytes(data, data + size);
    fixChecksums(bytes);
    if (!writeFile(bytes)) {
        std::abort();
    }
    ImageHandle whole = platform::loadImage(pictureFile().c_str());
    ImageHandle chips[2];
    int32_t tiled = platform::loadImageTiles(pictureFile().c_str(), 2, 2, 1, kTile, kTile, chips);

    int32_t width = -1;
    int32_t height = -1;
    platform::measureImage(whole, &width, &height);
    bool drawable = whole != kNoImage && width <= kLargestDrawn && height <= kLargestDrawn;
    if (tiled == 0 && (whole == kNoImage || width < 2 * kTile || height < kTile)) {
        std::abort();  // the tiles were cut from a sheet that cannot hold them
    }
    std::vector<uint32_t> sheet = drawable ? pixelsOf(whole) : std::vector<uint32_t>();
    if (drawable && sheet.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        drawable = false;  // the data was damaged: the picture counts as missing
        if (tiled == 0) {
            std::abort();  // yet the same file was cut into tiles
        }
    }
    if (drawable) {
        std::vector<Draw> draws;
        int32_t blend = 1;
        for (auto [x, y] : positionsFor(width, height, data, size)) {
            draws.push_back(Draw{x, y, whole, blend, sheet, width, height});
            blend = 1 - blend;
        }
        if (tiled == 0) {
            for (int32_t i = 0; i < 2; ++i) {
                for (auto [x, y] : positionsFor(kTile, kTile, data, size)) {
                    draws.push_back(
                        Draw{x + i, y, chips[i], 1, cut(sheet, width, i), kTile, kTile});
                }
            }
        }
        platform::clearDrawTarget();
        for (const Draw& draw : draws) {
            platform::drawImage(draw.x, draw.y, draw.image, draw.blend);
        }
        platform::present();
        std::vector<uint32_t> expected = referenceFrame(draws);
        const uint32_t* shown = headless::backBuffer();
        for (size_t i = 0; i < expected.size(); ++i) {
            if (shown[i] != expected[i]) {
                std::fprintf(stderr, "pixel (%zu, %zu) is %08x, the reference drawing gives %08x\n",
                             i % kScreenWidth, i / kScreenWidth, shown[i], expected[i]);
                std::abort();
            }
        }
    }
    platform::releaseImage(whole);
    platform::releaseImage(chips[0]);
    platform::releaseImage(chips[1]);
    return 0;
}
