// enemy.cpp -- the enemy's path, its wall bounces and its damage pictures.
#include "actors/enemy.h"

#include "arena/arena_bounds.h"

Enemy enemy;

void Enemy::loadImages() {
    life1Graph = platform::loadImage("img/EnemyLife1.png");
    life2Graph = platform::loadImage("img/EnemyLife2.png");
    life3Graph = platform::loadImage("img/EnemyLife3.png");
}

void Enemy::reset() {
    x = static_cast<float>(kEnemyStartX);
    y = static_cast<float>(kEnemyStartY);
    z = 0.0f;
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
    if (moveRight == 1) {
        x = x + static_cast<float>(kEnemySpeed);
    }
    if (moveRight == 0) {
        x = x - static_cast<float>(kEnemySpeed);
    }
    if (moveDown == 1) {
        y = y + static_cast<float>(kEnemySpeed);
    }
    if (moveDown == 0) {
        y = y - static_cast<float>(kEnemySpeed);
    }
}

void Enemy::bounce() {
    // Strict tests: an enemy exactly on a bound keeps its heading for this frame.
    if (x < static_cast<float>(kArenaLeft)) {
        x = static_cast<float>(kArenaLeft);
        moveRight = 1;
    }
    if (x > static_cast<float>(kArenaRight - width)) {
        x = static_cast<float>(kArenaRight - width);
        moveRight = 0;
    }
    if (y < static_cast<float>(kArenaTop)) {
        y = static_cast<float>(kArenaTop);
        moveDown = 1;
    }
    if (y > static_cast<float>(kArenaBottom - height)) {
        y = static_cast<float>(kArenaBottom - height);
        moveDown = 0;
    }
}

void Enemy::draw() {
    if (life == 2) {
        graph = life2Graph;
    }
    if (life == 1) {
        graph = life1Graph;
    }
    if (life > 0) {
        platform::drawImage(static_cast<int32_t>(x), static_cast<int32_t>(y), graph, 1);
    }
}
