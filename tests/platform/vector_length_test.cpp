// vector_length_test.cpp -- the vector length the shots' range is measured with.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(VectorLength, IsTheEuclideanLength) {
    EXPECT_FLOAT_EQ(platform::vectorLength(Vec3{3.0f, 4.0f, 0.0f}), 5.0f);
    EXPECT_FLOAT_EQ(platform::vectorLength(Vec3{1895.0f, 1055.0f, 0.0f}), 2168.8821f);
    EXPECT_FLOAT_EQ(platform::vectorLength(Vec3{0.0f, 0.0f, 0.0f}), 0.0f);
}

}  // namespace
