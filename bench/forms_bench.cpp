// Form array throughput: numbers and texts stored and read across all 1,000,000 elements,
// directly and through the array instructions, and the sort.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "forms/form_array.h"
#include "forms/form_arrays.h"

namespace kvl {
namespace {

// Each benchmark sweeps the whole array, with elements numbered from 1 to n. Only the first builds
// its array inside the timed loop; the others keep one array across passes, so later passes
// overwrite or reread existing elements. Items are counted per element, and twice where a pass
// both stores and reads, so the rates can be compared.
constexpr int32_t n = FormArray::maxElements;

void arraySetNumbersFresh(benchmark::State& state) {
    for (auto _ : state) {
        // Built and destroyed in every pass, so the cost of setting up and releasing the array is
        // part of the figure.
        FormArray a;
        for (int32_t i = 1; i <= n; ++i)
            benchmark::DoNotOptimize(a.setNumber(i, i));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(arraySetNumbersFresh)->Unit(benchmark::kMillisecond);

void arraySetNumbers(benchmark::State& state) {
    FormArray a;
    // Fills every element before timing, so that the loop below measures overwriting alone.
    for (int32_t i = 1; i <= n; ++i)
        benchmark::DoNotOptimize(a.setNumber(i, 0));
    double x = 0;
    for (auto _ : state) {
        // A new value for each pass, beginning with 1 over the zeros stored above.
        x += 1;
        for (int32_t i = 1; i <= n; ++i)
            benchmark::DoNotOptimize(a.setNumber(i, x));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(arraySetNumbers)->Unit(benchmark::kMillisecond);

void arrayGetNumbers(benchmark::State& state) {
    FormArray a;
    for (int32_t i = 1; i <= n; ++i)
        benchmark::DoNotOptimize(a.setNumber(i, i));
    for (auto _ : state) {
        for (int32_t i = 1; i <= n; ++i) {
            const double x = a.get(i).number;
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(arrayGetNumbers)->Unit(benchmark::kMillisecond);

void arraySetGetShortTexts(benchmark::State& state) {
    FormArray a;
    const StrView colour = StrView::of("red");
    for (auto _ : state) {
        for (int32_t i = 1; i <= n; ++i)
            benchmark::DoNotOptimize(a.setText(i, colour));
        // Summing the lengths gives every read a use; three bytes for each of 1,000,000 elements
        // stay well within an int.
        int total = 0;
        for (int32_t i = 1; i <= n; ++i)
            total += a.get(i).text.len;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n * 2);
}
BENCHMARK(arraySetGetShortTexts)->Unit(benchmark::kMillisecond);

// [A i, v] and [A i] as the interpreter runs them: push, store through the stack, push, read.
void arrayInstructionsSetGet(benchmark::State& state) {
    FormArray a;
    // One stack serves all passes, so each element has to leave it at the depth it found. The
    // index is pushed before the value, and the drop after each instruction removes what is left
    // on top.
    ValueStack stack;
    for (auto _ : state) {
        for (int32_t i = 1; i <= n; ++i) {
            (void)stack.pushNumber(i);
            (void)stack.pushNumber(i * 0.5);
            (void)setArrayElement(stack, a);
            (void)stack.drop();
        }
        double sum = 0;
        for (int32_t i = 1; i <= n; ++i) {
            (void)stack.pushNumber(i);
            (void)getArrayElement(stack, a);
            // The result has to be read before the drop below takes it off; for i = 3 it is the
            // 1.5 stored above.
            sum += stack.at(0).number;
            (void)stack.drop();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n * 2);
}
BENCHMARK(arrayInstructionsSetGet)->Unit(benchmark::kMillisecond);

void arraySortNumbers(benchmark::State& state) {
    FormArray a;
    // Kept outside the loop, so that every pass sorts different numbers.
    uint64_t seed = 12345;
    for (auto _ : state) {
        // The sort leaves the array in order, so it is refilled before each pass, with the clock
        // stopped.
        state.PauseTiming();
        for (int32_t i = 1; i <= n; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            // The shift leaves 53 bits, which a double holds exactly; the unsigned arithmetic
            // above wraps modulo 2^64 by definition.
            benchmark::DoNotOptimize(a.setNumber(i, double(seed >> 11)));
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(a.sort());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(arraySortNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl
