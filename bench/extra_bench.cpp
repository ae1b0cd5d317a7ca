// The extra parameters as the balance drives them: a year of 240,000 PLUS calls over 1,000 keys in
// replay order, the rebuild of December alone, and the EXTRA.E text of the year's end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "balance/extra_parameters.h"
#include "runtime/number_text.h"

namespace kvl {
namespace {

constexpr int keyCount = 1000;
constexpr int perMonth = 20000;

const std::vector<Str>& keys() {
    static const std::vector<Str> made = [] {
        std::vector<Str> k;
        for (int i = 0; i < keyCount; ++i)
            k.push_back(extraKey(StrView::of("sum"), intToText(1000 + i, 0)));
        return k;
    }();
    return made;
}

// Month m replayed: its values dropped, then one PLUS per operation, in day order.
void replayMonth(int m) {
    dropMonth(m);
    for (int n = 0; n < perMonth; ++n)
        plusExtra(keys()[std::size_t(n % keyCount)], StrView(), 1.5, m, 1 + n * 28 / perMonth);
}

void extraYear(benchmark::State& state) {
    for (auto _ : state) {
        resetExtraParameters();
        for (int m = 1; m <= 12; ++m)
            replayMonth(m);
        benchmark::DoNotOptimize(extraParameters.keys.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 12 * perMonth);
    state.counters["bytes"] = double(extraMemory());
}
BENCHMARK(extraYear)->Unit(benchmark::kMillisecond);

void extraRebuildDecember(benchmark::State& state) {
    resetExtraParameters();
    for (int m = 1; m <= 12; ++m)
        replayMonth(m);
    for (auto _ : state)
        replayMonth(12);
    state.SetItemsProcessed(int64_t(state.iterations()) * perMonth);
}
BENCHMARK(extraRebuildDecember)->Unit(benchmark::kMillisecond);

void extraEnd(benchmark::State& state) {
    resetExtraParameters();
    for (int m = 1; m <= 12; ++m)
        replayMonth(m);
    for (auto _ : state)
        benchmark::DoNotOptimize(extraEndText(12, 31));
    state.SetItemsProcessed(int64_t(state.iterations()) * keyCount);
}
BENCHMARK(extraEnd)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvl
