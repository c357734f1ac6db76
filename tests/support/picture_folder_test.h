// picture_folder_test.h -- the fixture of the platform tests: the headless platform started
// afresh for every case, and a folder of the case's own for the pictures it loads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "support/game_run.h"
#include "support/image_folder.h"

namespace testing_support {

class PictureFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGame();
        platform::startUp();
    }
    void TearDown() override { platform::shutDown(); }

    // A solid picture of its own in the folder, loaded.
    ImageHandle solid(int32_t width, int32_t height, uint32_t argb) {
        return loadSolid(folder, width, height, argb);
    }
    // The full path of `name` in the folder, as the platform is given it.
    std::string file(const std::string& name) const { return folder.path(name).string(); }

    ImageFolder folder;
};

}  // namespace testing_support
