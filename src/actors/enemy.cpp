// enemy.cpp -- the enemy's path, its wall bounces and its damage pictures.
#include "actors/enemy.h"

#include "actors/diagonal_motion.h"

// Static storage keeps this zeroed until loadImages and then reset fill it; each Play frame then
// runs move, the hit rules that lower life, bounce and draw.
Enemy enemy;

void Enemy::loadImages() {
    life1Graph = platform::loadImage("img/EnemyLife1.png");
    life2Graph = platform::loadImage("img/EnemyLife2.png");
    life3Graph = platform::loadImage("img/EnemyLife3.png");
}

ImageHandle Enemy::lifePicture(ImageHandle current) const {
    if (life == 2) {
        return life2Graph;
    }
    if (life == 1) {
        return life1Graph;
    }
    return current;
}

void Enemy::reset() {
    x = static_cast<float>(kEnemyStartX);
    y = static_cast<float>(kEnemyStartY);
    z = 0.0f;
    // Set before the measuring below, which takes the hit box from this handle.
    graph = life3Graph;
    moveRight = 1;
    moveDown = 1;
    life = kEnemyStartLife;
    if (graph == kNoImage) {
        width = kEnemyFallbackWidth;
        height = kEnemyFallbackHeight;
    }
    platform::measureImage(graph, &width, &height);
}

void Enemy::move() {
    stepDiagonally(x, y, moveRight, moveDown, kEnemySpeed);
}

// At width 144 the right limit is 1736: from x 960, step 78 reaches 1740, so x returns to 1736 and
// moveRight becomes 0.
void Enemy::bounce() {
    bounceOffWalls(x, y, width, height, moveRight, moveDown);
}

void Enemy::draw() {
    graph = lifePicture(graph);
    // With no life left, lifePicture returned the old picture; this test keeps it undrawn.
    if (life > 0) {
        platform::drawImage(static_cast<int32_t>(x), static_cast<int32_t>(y), graph, 1);
    }
}
