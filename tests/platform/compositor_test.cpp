// The display list and the compositor: only what changed is composed, and every frame is
// exactly what composing it whole gives; images outlive the frames that show them; the
// scaler gives the same pixels for a rectangle as for the whole frame.
#include "platform/drawing/compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <tuple>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/drawing/scaler.h"
#include "platform/keys/key_script.h"
#include "platform/pictures/image_store.h"
#include "platform/pictures/picture_decoding.h"
#include "platform/pictures/png_check.h"
#include "platform/platform.h"
#include "support/game_run.h"
#include "support/picture_folder_test.h"
#include "support/reference_drawing.h"

using namespace testing_support;
namespace fs = std::filesystem;
using platform::detail::Damage;
using platform::detail::Rect;

namespace {

const fs::path kRepo = TALVORIN_SOURCE_DIR;

std::vector<uint32_t> wholeComposition() {
    std::vector<uint32_t> full(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    platform::detail::composeEverythingInto(full.data());
    return full;
}

// The first pixel where the back buffer differs from `expected`, as text; "" when none.
std::string firstDifference(const std::vector<uint32_t>& expected) {
    const uint32_t* shown = headless::backBuffer();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (shown[i] != expected[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%zu, %zu) is %08X, whole composition %08X",
                          i % kScreenWidth, i / kScreenWidth, shown[i], expected[i]);
            return text;
        }
    }
    return "";
}

int64_t damagedArea(const Damage& damage) {
    if (damage.everything) {
        return int64_t{kScreenWidth} * kScreenHeight;
    }
    int64_t area = 0;
    for (int32_t i = 0; i < damage.count; ++i) {
        area += int64_t{damage.rects[i].width} * damage.rects[i].height;
    }
    return area;
}

class RegressionReplay : public ::testing::TestWithParam<std::string> {};

// Every frame of the regression scripts, with the real pictures, composed from the changed
// rectangles only, equals the whole list composed at once.
TEST_P(RegressionReplay, EveryFrameEqualsAWholeComposition) {
    std::ifstream text(kRepo / "tests/replay/scripts" / (GetParam() + ".txt"));
    keyscript::Script script;
    keyscript::ScriptError error;
    ASSERT_TRUE(keyscript::parseScript(text, &script, &error)) << error.message;
    GameRun run;
    keyscript::ScriptCursor cursor(script);
    platform::KeySet keys = 0;
    for (int64_t frame = 1; cursor.keysOf(frame, &keys); ++frame) {
        run.keys.push_back(keys);
    }
    ImageFolder folder;
    fs::copy(kRepo / "img", folder.root() / "img",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    int32_t partial = 0;
    std::string problem;
    run.onFrame = [&](const FrameRecord& frame) {
        const Damage& damage = headless::lastDamage();
        partial += !damage.everything && damage.count > 0 ? 1 : 0;
        if (problem.empty() && frame.shown) {
            problem = firstDifference(wholeComposition());
            if (!problem.empty()) {
                problem = "frame " + std::to_string(frame.number) + ": " + problem;
            }
        }
    };
    run.run(folder);
    EXPECT_EQ(problem, "");
    EXPECT_GT(partial, 0) << "no frame was composed in part: the comparison proves nothing";
}

INSTANTIATE_TEST_SUITE_P(Scripts, RegressionReplay,
                         ::testing::Values("title_esc_end", "walk_and_jump", "win_by_shots",
                                           "lose_by_contact", "lose_by_own_shots"));

class CompositorTest : public PictureFolderTest {
protected:
    // One frame: clear, the draws, present; returns what the present found changed.
    Damage frame(std::initializer_list<std::tuple<int32_t, int32_t, ImageHandle>> draws) {
        platform::clearDrawTarget();
        for (auto [x, y, image] : draws) {
            platform::drawImage(x, y, image, 1);
        }
        platform::present();
        return headless::lastDamage();
    }
};

bool covers(const Damage& damage, const Rect& r) {
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        for (int32_t x = r.x; x < r.x + r.width; ++x) {
            bool inside = false;
            for (int32_t i = 0; i < damage.count && !inside; ++i) {
                const Rect& d = damage.rects[i];
                inside = x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height;
            }
            if (!inside) {
                return false;
            }
        }
    }
    return true;
}

// A still screen changes nothing; a moving sprite changes its old and its new place only.
TEST_F(CompositorTest, OnlyTheOldAndNewPlacesOfWhatMovedAreComposed) {
    ImageHandle backdrop = solid(kScreenWidth, kScreenHeight, 0xFF203040u);
    ImageHandle sprite = solid(50, 40, 0x80FF0000u);
    EXPECT_TRUE(frame({{0, 0, backdrop}, {100, 100, sprite}}).everything);  // the first frame
    Damage still = frame({{0, 0, backdrop}, {100, 100, sprite}});
    EXPECT_FALSE(still.everything);
    EXPECT_EQ(still.count, 0);

    Damage moved = frame({{0, 0, backdrop}, {400, 300, sprite}});
    ASSERT_FALSE(moved.everything);
    EXPECT_TRUE(covers(moved, Rect{100, 100, 50, 40}));
    EXPECT_TRUE(covers(moved, Rect{400, 300, 50, 40}));
    EXPECT_EQ(damagedArea(moved), 2 * 50 * 40);
    EXPECT_EQ(pixelAt(100, 100), 0xFF203040u);  // the old place shows the backdrop again
    EXPECT_EQ(pixelAt(449, 339), 0xFF901820u);

    // A new screen is composed whole.
    EXPECT_TRUE(frame({{0, 0, solid(kScreenWidth, kScreenHeight, 0xFF000080u)}}).everything);
}

// The game releases the shot picture and the map chips in a Setup frame while the frame
// before still shows them, and End releases everything before the title frame is shown.
TEST_F(CompositorTest, ReleasedImagesStayUntilNoFrameShowsThem) {
    ImageHandle sprite = solid(30, 30, 0xFF00FF00u);
    frame({{10, 10, sprite}});
    platform::clearDrawTarget();
    platform::drawImage(20, 20, sprite, 1);
    platform::releaseImage(sprite);  // drawn in this frame, released before it is composed
    int32_t width = -1;
    platform::measureImage(sprite, &width, nullptr);
    EXPECT_EQ(width, -1) << "a released handle names nothing for the game";
    platform::drawImage(100, 100, sprite, 1);  // so it cannot be drawn again
    platform::present();
    EXPECT_EQ(pixelAt(25, 25), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(15, 15), 0xFF000000u);
    EXPECT_EQ(pixelAt(105, 105), 0xFF000000u);
    EXPECT_TRUE(platform::detail::isImageShown(sprite));

    frame({});
    EXPECT_FALSE(platform::detail::isImageShown(sprite));
    EXPECT_EQ(pixelAt(25, 25), 0xFF000000u);
}

// Drawing frame after frame without clearing keeps every drawing, yet the list stays
// bounded: when full, it goes on from a snapshot of the picture so far.
TEST_F(CompositorTest, FramesThatNeverClearStayBounded) {
    struct Dot {
        ImageHandle image;
        int32_t width;
        int32_t height;
        uint32_t colour;
    };
    const Dot dots[3] = {{solid(3, 3, 0xFFFF0000u), 3, 3, 0xFFFF0000u},
                         {solid(3, 3, 0x8000FF00u), 3, 3, 0x8000FF00u},
                         {solid(5, 2, 0xFF0000FFu), 5, 2, 0xFF0000FFu}};
    std::vector<uint32_t> expected(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0xFF000000u);
    platform::clearDrawTarget();
    std::mt19937 random(7);
    int32_t longest = 0;
    for (int32_t f = 0; f < 12; ++f) {
        for (int32_t i = 0; i < 1000; ++i) {
            const Dot& dot = dots[i % 3];
            int32_t x = static_cast<int32_t>(random() % 200) - 2;
            int32_t y = static_cast<int32_t>(random() % 150) - 1;
            platform::drawImage(x, y, dot.image, 1);
            longest = std::max(longest, platform::detail::displayListLength());
            for (int32_t row = std::max(y, 0); row < y + dot.height; ++row) {
                for (int32_t column = std::max(x, 0); column < x + dot.width; ++column) {
                    uint32_t& p = expected[static_cast<size_t>(row) * kScreenWidth + column];
                    p = referenceBlend(dot.colour, p);
                }
            }
        }
        platform::present();
        ASSERT_EQ(firstDifference(expected), "") << "frame " << f;
    }
    EXPECT_LE(longest, 4096);
}

// Sprites are decoded when loaded; larger pictures when first drawn or measured, or when a
// frame changed nothing.
TEST_F(CompositorTest, LargePicturesAreDecodedWhenFirstNeeded) {
    ImageHandle sprite = solid(144, 144, 0xFF010203u);
    EXPECT_EQ(platform::detail::waitingImageCount(), 0);
    ImageHandle shown = solid(640, 360, 0xFF112233u);
    ImageHandle idle = solid(300, 300, 0xFF778899u);
    ImageHandle measured = solid(400, 200, 0xFF445566u);
    EXPECT_EQ(platform::detail::waitingImageCount(), 3);
    int32_t width = 0, height = 0;
    platform::measureImage(measured, &width, &height);  // decoded: a damaged one has no size
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(platform::detail::waitingImageCount(), 2);

    frame({{0, 0, shown}});  // drawn: decoded; the frame changed the screen
    EXPECT_EQ(platform::detail::waitingImageCount(), 1);
    frame({{0, 0, shown}});  // a still frame leaves time for the other one
    EXPECT_EQ(platform::detail::waitingImageCount(), 0);
    frame({{0, 0, idle}, {300, 0, measured}, {700, 0, sprite}});
    EXPECT_EQ(pixelAt(299, 299), 0xFF778899u);
    EXPECT_EQ(pixelAt(699, 199), 0xFF445566u);
    EXPECT_EQ(pixelAt(843, 143), 0xFF010203u);
}

// A large picture whose structure is sound but whose image data is not fails when it is
// decoded (here at its first draw): one line then, and from then on it is a missing picture.
// A sprite with such data fails its load.
TEST_F(CompositorTest, DamagedImageDataFailsWhenFirstDecoded) {
    folder.writeDamaged("late.png", 400, 300);
    folder.writeDamaged("sprite.png", 64, 100);
    const std::string late = folder.path("late.png").string();
    const std::string sprite = folder.path("sprite.png").string();

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(platform::loadImage(sprite.c_str()), kNoImage);
    ImageHandle lateImage = platform::loadImage(late.c_str());
    EXPECT_NE(lateImage, kNoImage);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "talvorin: cannot load " + sprite + ": damaged image data (bad zlib header)\n");

    ::testing::internal::CaptureStderr();
    frame({{0, 0, lateImage}});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "talvorin: cannot load " + late + ": damaged image data (bad zlib header)\n");
    EXPECT_EQ(pixelAt(0, 0), 0xFF000000u);
    int32_t width = -5;
    platform::measureImage(lateImage, &width, nullptr);
    EXPECT_EQ(width, -5);
}

// ---------------------------------------------------------------- the scaler --------

class Scaler : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

// A rectangle scaled alone gives exactly the pixels of the whole frame scaled, and a change
// of the source reaches no target pixel outside the area scaledArea names for it.
TEST_P(Scaler, RectanglesScaleLikeTheWholeFrame) {
    const int32_t width = GetParam().first;
    const int32_t height = GetParam().second;
    platform::detail::ScaleMap map = platform::detail::makeScaleMap(width, height);
    std::mt19937 random(11);
    std::vector<uint32_t> source(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    for (uint32_t& p : source) {
        p = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    auto scaleAll = [&](const std::vector<uint32_t>& from) {
        std::vector<uint32_t> out(static_cast<size_t>(width) * height);
        platform::detail::scaleArea(map, from.data(), Rect{0, 0, width, height}, out.data(), width);
        return out;
    };
    std::vector<uint32_t> whole = scaleAll(source);
    for (int trial = 0; trial < 20; ++trial) {
        Rect changed{static_cast<int32_t>(random() % kScreenWidth),
                     static_cast<int32_t>(random() % kScreenHeight),
                     1 + static_cast<int32_t>(random() % 150),
                     1 + static_cast<int32_t>(random() % 150)};
        changed.width = std::min(changed.width, kScreenWidth - changed.x);
        changed.height = std::min(changed.height, kScreenHeight - changed.y);
        Rect area = platform::detail::scaledArea(map, changed);

        std::vector<uint32_t> part(static_cast<size_t>(area.width) * area.height, 0x12345678u);
        platform::detail::scaleArea(map, source.data(), area, part.data(), area.width);
        for (int32_t y = 0; y < area.height; ++y) {
            for (int32_t x = 0; x < area.width; ++x) {
                ASSERT_EQ(part[static_cast<size_t>(y) * area.width + x],
                          whole[static_cast<size_t>(area.y + y) * width + area.x + x]);
            }
        }

        std::vector<uint32_t> edited = source;
        for (int32_t y = changed.y; y < changed.y + changed.height; ++y) {
            for (int32_t x = changed.x; x < changed.x + changed.width; ++x) {
                edited[static_cast<size_t>(y) * kScreenWidth + x] ^= 0x00FFFFFFu;
            }
        }
        std::vector<uint32_t> after = scaleAll(edited);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                bool inArea = x >= area.x && x < area.x + area.width && y >= area.y &&
                              y < area.y + area.height;
                if (!inArea) {
                    ASSERT_EQ(after[static_cast<size_t>(y) * width + x],
                              whole[static_cast<size_t>(y) * width + x])
                        << "(" << x << ", " << y << ") changed outside the named area";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Scaler,
                         ::testing::Values(std::make_pair(1555, 874), std::make_pair(1280, 720),
                                           std::make_pair(711, 400), std::make_pair(320, 180),
                                           std::make_pair(2560, 1440), std::make_pair(1919, 1080)));

}  // namespace
