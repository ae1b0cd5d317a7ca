// The matrix and picture statements at their heaviest common sizes: a 300 x 300 LSOLVE from form
// arrays and back, and FILLAREA over a whole picture.
#include <benchmark/benchmark.h>

#include <random>

#include "drawing/matrix_ops.h"
#include "drawing/picture.h"

namespace kvl {
namespace {

void lsolve300(benchmark::State& state) {
    const int n = 300;
    FormArray a, b, c;
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (int k = 1; k <= n * n; ++k)
        (void)a.setNumber(k, dist(gen));
    for (int k = 1; k <= n; ++k)
        (void)b.setNumber(k, dist(gen));
    for (auto _ : state) {
        if (solveLinear(a, b, c, n) != RunFault::none) state.SkipWithError("lsolve failed");
        benchmark::DoNotOptimize(c.number(1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["elements_read"] =
        benchmark::Counter(double(n) * n + n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(lsolve300)->Unit(benchmark::kMillisecond);

// Side 150: 22,500 pixels, all within the fill's depth limit, so every pass repaints them all.
// Side 1000: the largest picture; the depth limit decides how much one pass reaches.
void fillWholePicture(benchmark::State& state) {
    const int side = int(state.range(0));
    FormArray a;
    static constexpr auto red = cp866("red");
    static constexpr auto blue = cp866("blue");
    bool flip = false;
    int64_t pixels = 0;
    for (auto _ : state) {
        flip = !flip;
        if (fillArea(a, side, side, 1, 1, flip ? StrView(red) : StrView(blue)) != RunFault::none)
            state.SkipWithError("fill failed");
        state.PauseTiming();
        int64_t changed = 0;
        for (int64_t k = 1; k <= int64_t(side) * side; ++k)
            changed += a.get(k).text.at(1) == (flip ? 'r' : 'b');
        pixels += changed;
        state.ResumeTiming();
    }
    state.counters["pixels"] = benchmark::Counter(double(pixels) / double(state.iterations()));
    state.SetItemsProcessed(pixels);
}
BENCHMARK(fillWholePicture)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl
