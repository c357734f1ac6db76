// key_anchor.cpp -- the latency benchmark's anchor: the least an SDL2 program can do to
// answer a key with a new picture, in a window of the game's size: at each key-down, its
// whole window surface filled with a new colour and sent, as the game's answer (Play's first
// frame) changes the whole window. Waits for events; draws nothing else.
//
// Usage: key_anchor WIDTH HEIGHT [DELAY-MS]
//   DELAY-MS (default 0) is slept between the key-down and the repaint: the benchmark's check
//   that a delay added here reads as such in what it measures.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: key_anchor WIDTH HEIGHT [DELAY-MS]\n");
        return 2;
    }
    int delayMs = argc > 3 ? std::atoi(argv[3]) : 0;
    // The window surface as the game has it: filled by the CPU and sent as it is, with no
    // renderer (on Mesa's CPU renderer, a whole-window upload at every update) behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "key_anchor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("TALVORIN key anchor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::atoi(argv[1]), std::atoi(argv[2]), 0);
    if (window == nullptr) {
        std::fprintf(stderr, "key_anchor: %s\n", SDL_GetError());
        return 1;
    }
    // A key-down, or an uncovered window, repaints the whole window in a new colour.
    Uint8 shade = 0;
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0 && event.type != SDL_QUIT) {
        bool keyDown = event.type == SDL_KEYDOWN && event.key.repeat == 0;
        bool exposed =
            event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED;
        if (!keyDown && !exposed) {
            continue;
        }
        if (keyDown) {
            SDL_Delay(static_cast<Uint32>(delayMs));
            shade = static_cast<Uint8>(shade + 85);
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, shade, 255 - shade, 128));
        SDL_UpdateWindowSurface(window);
    }
    SDL_Quit();
    return 0;
}
