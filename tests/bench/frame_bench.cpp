// frame_bench.cpp -- what one frame costs to compose in the back buffer, with the real
// pictures: the whole arena, the actors and shots in flight, or a full-screen picture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "actors/shot_pool.h"
#include "main/frame_loop.h"
#include "main/game_state.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

void startGame() {
    static bool started = false;
    if (!started) {
        started = chdir(TALVORIN_SOURCE_DIR) == 0 && startUpGame();
    }
    setupFrame();
}

void playFrames(benchmark::State& state) {
    startGame();
    headless::holdKeys(platform::keyBit(kKeySpace));
    for (auto _ : state) {
        GameState = Play;
        playFrame();
    }
    int32_t inFlight = 0;
    for (const Shot& shot : ShotPool) {
        inFlight += shot.active ? 1 : 0;
    }
    state.counters["shots"] = inFlight;
    headless::holdKeys(0);
}
BENCHMARK(playFrames)->Unit(benchmark::kMillisecond);

void titleFrames(benchmark::State& state) {
    startGame();
    for (auto _ : state) {
        GameState = Title;
        titleFrame();
    }
}
BENCHMARK(titleFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
