// hit_rules.h -- what the moving sprites do to each other, judged once per Play frame.
#pragma once

#include <cstdint>

// Frames of shotCooldown: shots hurt the player only once the cooldown is below this, so a
// shot cannot hit in the first 10 frames after Space fired it.
constexpr int32_t kShotProtection = 10;  // frames
constexpr int32_t kContactDamage = 3;    // lives lost per frame of touching the enemy

// Overlap on one axis: strict both ways, so equal positions and touching edges never
// overlap, and swapping the two sprites gives the same answer.
inline bool overlapsOnAxis(float a, int32_t sizeA, float b, int32_t sizeB) {
    return (a > b && b + static_cast<float>(sizeB) > a) ||
           (a < b && a + static_cast<float>(sizeA) > b);
}

// Any two sprite records with x, y, width and height.
template <typename SpriteA, typename SpriteB>
bool overlaps(const SpriteA& a, const SpriteB& b) {
    return overlapsOnAxis(a.x, a.width, b.x, b.width) &&
           overlapsOnAxis(a.y, a.height, b.y, b.height);
}

void shotsHitPlayer();      // each shot on the player takes one life, outside the protection
void shotsHitEnemy();       // each shot on the enemy takes one of its lives
void playerTouchesEnemy();  // every frame of contact costs the player three lives
