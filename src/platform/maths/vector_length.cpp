// vector_length.cpp -- the length of a three-component vector (platform.h's vectorLength).
#include <cmath>

#include "platform/platform.h"

namespace platform {

float vectorLength(Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace platform
