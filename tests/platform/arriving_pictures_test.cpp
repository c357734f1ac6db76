// Pictures whose files come after they are loaded (a browser's end screens), through the
// store's seam with the backend: drawn as nothing, and named as asked for, until the file
// lands; one that never comes is then missing. Built with a backend hook of its own in
// place of a real backend's.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/drawing/compositor.h"
#include "platform/pictures/image_store.h"
#include "platform/platform.h"
#include "support/image_folder.h"

namespace {

// What the hook answers: files on their way (where the load may go on without them), and
// files that cannot be had; every other file is here.
std::set<std::string> onTheWay;
std::set<std::string> cannotBeHad;

}  // namespace

namespace platform::detail {

FileArrival beforePictureLoad(const char* path, bool mayComeLater, std::string* error) {
    if (cannotBeHad.count(path) != 0) {
        *error = "the download failed";
        return FileArrival::Missing;
    }
    return mayComeLater && onTheWay.count(path) != 0 ? FileArrival::Later : FileArrival::Here;
}

}  // namespace platform::detail

namespace {

using platform::detail::displayListLength;
using platform::detail::landArrivedPictures;
using platform::detail::takeAsksForArriving;
using Names = std::vector<std::string>;

class ArrivingPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.writeSolid("late.png", 30, 20, 0xFF112233u);
        late = folder.path("late.png").string();
        onTheWay = {late};
        cannotBeHad.clear();
        takeAsksForArriving();
    }
    void TearDown() override { platform::detail::shutDownDrawing(); }

    // Draws `image` alone: whether the frame's list holds it.
    static bool draws(ImageHandle image) {
        platform::clearDrawTarget();
        platform::drawImage(0, 0, image, 1);
        return displayListLength() == 1;
    }

    testing_support::ImageFolder folder;
    std::string late;
};

TEST_F(ArrivingPicturesTest, DrawsNothingUntilItsFileLandsThenDrawsItsPixels) {
    ImageHandle image = platform::loadImage(late.c_str());
    ASSERT_GT(image, 0);
    int32_t width = -1, height = -1;
    platform::measureImage(image, &width, &height);
    EXPECT_EQ(width, -1);  // no size yet, as a missing picture has none
    EXPECT_FALSE(draws(image));
    EXPECT_EQ(takeAsksForArriving(), Names{late});  // measured and drawn: named once
    landArrivedPictures();                          // still on its way: nothing changes
    EXPECT_FALSE(draws(image));
    EXPECT_EQ(takeAsksForArriving(), Names{late});

    onTheWay.clear();
    landArrivedPictures();
    EXPECT_TRUE(draws(image));
    platform::measureImage(image, &width, &height);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(takeAsksForArriving(), Names{});
}

// The backend hears which of the pictures on their way a frame asked for (the screen waits
// for those), in the order they were loaded, and only those: a browser's page covers the
// screen with the title's preview while the title is the one awaited, and no other.
TEST_F(ArrivingPicturesTest, NamesOnlyThePicturesOnTheirWayThatWereAskedFor) {
    folder.writeSolid("first.png", 10, 10, 0xFF445566u);
    folder.writeSolid("unasked.png", 10, 10, 0xFF778899u);
    std::string first = folder.path("first.png").string();
    std::string unasked = folder.path("unasked.png").string();
    onTheWay = {late, first, unasked};
    ImageHandle one = platform::loadImage(first.c_str());
    ImageHandle other = platform::loadImage(unasked.c_str());
    ImageHandle last = platform::loadImage(late.c_str());
    ASSERT_GT(other, 0);
    EXPECT_EQ(takeAsksForArriving(), Names{});  // loaded, never drawn: not waited for
    EXPECT_FALSE(draws(last));
    EXPECT_FALSE(draws(one));
    EXPECT_EQ(takeAsksForArriving(), (Names{first, late}));
    EXPECT_EQ(takeAsksForArriving(), Names{});  // each frame's asks are its own
    onTheWay = {unasked};
    landArrivedPictures();
    EXPECT_TRUE(draws(one));
    EXPECT_TRUE(draws(last));
    EXPECT_EQ(takeAsksForArriving(), Names{});
}

// One whose download fails, or whose file turns out broken, is missing from then on, with
// one line on stderr naming it; and one line only, however often it is drawn after.
TEST_F(ArrivingPicturesTest, OneThatCannotBeHadIsMissingFromThenOn) {
    folder.writeBytes("broken.png", "\x89PNG\r\n\x1a\nthis is not a picture");
    std::string broken = folder.path("broken.png").string();
    onTheWay.insert(broken);
    ImageHandle failed = platform::loadImage(late.c_str());
    ImageHandle damaged = platform::loadImage(broken.c_str());
    ASSERT_GT(failed, 0);
    ASSERT_GT(damaged, 0);
    onTheWay.clear();
    cannotBeHad = {late};
    ::testing::internal::CaptureStderr();
    landArrivedPictures();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(late + ": the download failed\n"), std::string::npos) << said;
    EXPECT_NE(said.find(broken), std::string::npos) << said;
    ::testing::internal::CaptureStderr();
    for (ImageHandle image : {failed, damaged}) {
        EXPECT_FALSE(draws(image));
        landArrivedPictures();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(takeAsksForArriving(), Names{});  // missing, not waited for
}

// A picture released while on its way is never read; loading the same file again later
// reads it as it is then.
TEST_F(ArrivingPicturesTest, OneReleasedOnItsWayIsNeverRead) {
    ImageHandle image = platform::loadImage(late.c_str());
    platform::releaseImage(image);
    onTheWay.clear();
    cannotBeHad = {late};  // reading it now would say so
    ::testing::internal::CaptureStderr();
    landArrivedPictures();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(draws(image));
    EXPECT_EQ(takeAsksForArriving(), Names{});
}

}  // namespace
