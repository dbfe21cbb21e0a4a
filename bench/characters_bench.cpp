// The characters' motion step: one 0.1 s step of a full population of six (the donut's
// limit), every character compared with every other, as the main screen runs it. A step
// is a small part of the 100 ms it repeats in; target under 20 us.
#include "animation/BacteriaAnimView.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Random.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void BM_MotionStepOfSixCharacters(benchmark::State& state) {
    // No frames needed: the step only moves the views (an empty bundle folder).
    const auto bundle = std::filesystem::temp_directory_path() / "jibberloo-characters-bench";
    std::filesystem::create_directories(bundle);
    plat::Paths::setBundleDirectory(bundle.string());
    plat::SeededRandomSource random(7);
    plat::installRandomSource(&random);

    BacteriaAnimView::Population population;
    for (int i = 0; i < 6; ++i) {
        auto character = BacteriaAnimView::animViewWithSoundPlayer(nullptr);
        character->setAnimationsPaused(false);
        character->setSpeed({float(i % 3) - 1.5f, float(i % 2) * 2 - 1.0f});
        population.push_back(character);
    }
    BacteriaAnimView::setIdleAnimationTimeout(1 << 30);
    for (auto _ : state) {
        for (const auto& c : population)
            c->moveBacteria(population, {0.1f, -0.2f}, nullptr);
        for (const auto& c : population)
            c->setSpeed(c->newSpeed());
    }
    plat::installRandomSource(nullptr);
    plat::Paths::setBundleDirectory("");
}
BENCHMARK(BM_MotionStepOfSixCharacters);

} // namespace

BENCHMARK_MAIN();
