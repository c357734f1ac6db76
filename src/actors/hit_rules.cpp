// hit_rules.cpp -- shots against the player, shots against the enemy, player against enemy.
#include "actors/hit_rules.h"

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/shot_pool.h"

void shotsHitPlayer() {
    for (Shot& shot : ShotPool) {
        // Tested again for every slot: once the last life is gone, no later shot hits.
        if (!shot.active || player.life <= 0 || player.shotCooldown >= kShotProtection) {
            continue;
        }
        if (overlaps(shot, player)) {
            shot.active = false;
            player.life = player.life - 1;
            // A hit always leaves the player facing right; with no life left the picture
            // stays (it is no longer drawn).
            player.graph = player.lifePicture(1, player.graph);
        }
    }
}

void shotsHitEnemy() {
    for (Shot& shot : ShotPool) {
        if (!shot.active || enemy.life <= 0) {
            continue;
        }
        if (overlaps(shot, enemy)) {
            shot.active = false;
            enemy.life = enemy.life - 1;
        }
    }
}

void playerTouchesEnemy() {
    if (overlaps(player, enemy)) {
        player.life = player.life - kContactDamage;
    }
}
