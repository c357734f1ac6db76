// frame_bench.cpp -- what one frame costs to compose in the back buffer, with the real
// pictures: a Play frame with shots in flight and a title frame, composed from what changed
// as the game does, next to the same frames composed whole (the anchor, measured in the
// same run); and decoding a full-screen picture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "actors/shot_pool.h"
#include "main/frame_loop.h"
#include "main/game_state.h"
#include "platform/backends/headless/headless.h"
#include "platform/drawing/compositor.h"
#include "platform/pictures/picture_file.h"
#include "platform/pictures/png_decode.h"
#include "platform/platform.h"

namespace {

void startGame() {
    static bool started = false;
    if (!started) {
        started = chdir(TALVORIN_SOURCE_DIR) == 0 && startUpGame();
    }
    setupFrame();
}

// Play frames, Space held: the enemy and up to 40 shots move in every frame.
void playFrames(benchmark::State& state, bool composeWhole) {
    startGame();
    headless::holdKeys(platform::keyBit(kKeySpace));
    std::vector<uint32_t> whole(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    for (auto _ : state) {
        GameState = Play;
        playFrame();
        if (composeWhole) {
            platform::detail::composeEverythingInto(whole.data());
            benchmark::DoNotOptimize(whole.data());
        }
    }
    int32_t inFlight = 0;
    for (const Shot& shot : ShotPool) {
        inFlight += shot.active ? 1 : 0;
    }
    state.counters["shots"] = inFlight;
    headless::holdKeys(0);
}

void playFramesChangedOnly(benchmark::State& state) {
    playFrames(state, false);
}
BENCHMARK(playFramesChangedOnly)->Unit(benchmark::kMillisecond);

void playFramesComposedWhole(benchmark::State& state) {
    playFrames(state, true);
}
BENCHMARK(playFramesComposedWhole)->Unit(benchmark::kMillisecond);

void titleFrames(benchmark::State& state) {
    startGame();
    for (auto _ : state) {
        GameState = Title;
        titleFrame();
    }
}
BENCHMARK(titleFrames)->Unit(benchmark::kMillisecond);

void titleFramesComposedWhole(benchmark::State& state) {
    startGame();
    std::vector<uint32_t> whole(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    for (auto _ : state) {
        GameState = Title;
        titleFrame();
        platform::detail::composeEverythingInto(whole.data());
        benchmark::DoNotOptimize(whole.data());
    }
}
BENCHMARK(titleFramesComposedWhole)->Unit(benchmark::kMillisecond);

// Reading, checking and decoding the title picture (1920 x 1080).
void decodeTitlePicture(benchmark::State& state) {
    std::string path = std::string(TALVORIN_SOURCE_DIR) + "/img/GameTitle.png";
    for (auto _ : state) {
        platform::detail::PictureFile file;
        platform::detail::DecodedPicture picture;
        std::string error;
        bool ok = platform::detail::readPictureFile(path.c_str(), &file, &error) &&
                  platform::detail::decodePng(file, &picture, &error);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(decodeTitlePicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
