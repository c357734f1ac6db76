// sdl_anchor.cpp -- the plain SDL2 loop the window benchmark measures the game against: the
// same scene drawn the usual way, every picture a texture, every frame cleared and drawn
// whole through an SDL renderer, paced to 60 frames a second.
//
// Usage: sdl_anchor play|title WIDTH HEIGHT   (run from the folder that holds img/)
// Frame 1 is black and frame 2 the title, as in the game; "play" then draws the arena, the
// player and the moving creature in every frame until the window is closed.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pictures/picture_file.h"
#include "platform/pictures/png_decode.h"
#include "platform/platform.h"

namespace {

// Takes one picture from file to texture: read, decoded, then uploaded once. The sizes are handed
// back because main places and bounces pictures by them; on failure they are left untouched and
// the result is null.
SDL_Texture* loadTexture(SDL_Renderer* renderer, const char* path, int* width, int* height) {
    platform::detail::PictureFile file;
    platform::detail::DecodedPicture picture;
    std::string error;
    if (!platform::detail::readPictureFile(path, &file, &error) ||
        !platform::detail::decodePng(file, &picture, &error)) {
        std::fprintf(stderr, "sdl_anchor: %s: %s\n", path, error.c_str());
        return nullptr;
    }
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                          picture.width, picture.height);
    // The pitch is in bytes, four to an ARGB pixel, so a row of 1920 pixels is 7680. SDL copies
    // the pixels here, so the decoded picture may go when this function returns.
    SDL_UpdateTexture(texture, nullptr, picture.pixels.get(), picture.width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    *width = picture.width;
    *height = picture.height;
    return texture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sdl_anchor play|title WIDTH HEIGHT\n");
        return 2;
    }
    // Any word other than "play" gives the title mode.
    bool play = std::strcmp(argv[1], "play") == 0;
    int windowWidth = std::atoi(argv[2]);
    int windowHeight = std::atoi(argv[3]);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_anchor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("TALVORIN anchor", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight, 0);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (window == nullptr || renderer == nullptr) {
        std::fprintf(stderr, "sdl_anchor: %s\n", SDL_GetError());
        return 1;
    }
    // SDL reads this hint as each texture is created, so it has to be set before the loading loop
    // below.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // From here on all drawing is in the game's coordinates; SDL scales it to the window and keeps
    // the proportions.
    SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight);
    // The order matters, since the loop below picks pictures by index: 0 is the player, 8 the
    // creature, 9 the title and 13 the tile sheet.
    const char* names[] = {
        "img/PlayerRightLife3.png", "img/PlayerLeftLife3.png",  "img/PlayerRightLife2.png",
        "img/PlayerLeftLife2.png",  "img/PlayerRightLife1.png", "img/PlayerLeftLife1.png",
        "img/EnemyLife1.png",       "img/EnemyLife2.png",       "img/EnemyLife3.png",
        "img/GameTitle.png",        "img/GameClear.png",        "img/GameOver.png",
        "img/Bullet.png",           "img/Map/mapChip.png"};
    SDL_Texture* textures[14];
    int widths[14], heights[14];
    for (int i = 0; i < 14; ++i) {
        textures[i] = loadTexture(renderer, names[i], &widths[i], &heights[i]);
    }
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 deadline = SDL_GetPerformanceCounter();
    float enemyX = 960, enemyY = 540, stepX = 10, stepY = 10;
    for (int frame = 1;; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                SDL_Quit();
                return 0;
            }
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        // Frame 1 matches neither branch and stays black.
        if (frame == 2 || (frame > 2 && !play)) {
            SDL_RenderCopy(renderer, textures[9], nullptr, nullptr);
        } else if (frame > 2) {
            // 48 x 27 tiles of 40 pixels cover 1920 x 1080. The outermost ring takes the sheet's
            // second tile, at x = 40, the rest its first.
            for (int row = 0; row < 27; ++row) {
                for (int column = 0; column < 48; ++column) {
                    bool wall = row == 0 || row == 26 || column == 0 || column == 47;
                    SDL_Rect from{wall ? 40 : 0, 0, 40, 40};
                    SDL_Rect to{column * 40, row * 40, 40, 40};
                    SDL_RenderCopy(renderer, textures[13], &from, &to);
                }
            }
            // The bottom wall row starts at 26 * 40 = 1040, so a player 100 high is drawn at y =
            // 940, standing on it.
            SDL_Rect player{40, 1040 - heights[0], widths[0], heights[0]};
            SDL_RenderCopy(renderer, textures[0], nullptr, &player);
            enemyX += stepX;
            enemyY += stepY;
            // The turn comes after the move, so the creature may overlap a wall by less than one
            // step for a frame. With a width of 95 the limit is 1785: it is drawn at 1790, then at
            // 1780.
            if (enemyX <= 40 || enemyX >= 1880 - widths[8]) {
                stepX = -stepX;
            }
            if (enemyY <= 40 || enemyY >= 1040 - heights[8]) {
                stepY = -stepY;
            }
            SDL_Rect creature{static_cast<int>(enemyX), static_cast<int>(enemyY), widths[8],
                              heights[8]};
            SDL_RenderCopy(renderer, textures[8], nullptr, &creature);
        }
        SDL_RenderPresent(renderer);
        // The deadline advances by a fixed step, not from the current time, so one late frame is
        // made up by shorter waits after it.
        deadline += frequency / 60;
        Uint64 now = SDL_GetPerformanceCounter();
        if (now < deadline) {
            // Multiplying first keeps the fraction of a second; the division rounds down, so the
            // requested sleep doesn't pass the deadline.
            SDL_Delay(static_cast<Uint32>((deadline - now) * 1000 / frequency));
        } else if (now > deadline + frequency / 15) {
            // More than four frames behind, the schedule restarts from now; otherwise a long stall
            // would be followed by a run of frames with no wait.
            deadline = now;
        }
    }
}
