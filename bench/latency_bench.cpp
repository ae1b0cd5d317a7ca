// Key to screen: the real program (the kvelano binary beside this one) on a pseudo-terminal,
// timed from a key's bytes written to the terminal to the first byte of screen output that
// answers them, for F10 (the menu opens) and Esc (it closes, after the escape delay); and the
// processor time of the idle program. Run build/default/kvelano_bench --benchmark_filter=Latency.
#include <benchmark/benchmark.h>

#include "program_on_pty.h"

namespace kvl {
namespace {

using bench::ProgramOnPty;
using bench::Clock;

ProgramOnPty& program() {
    static ProgramOnPty p;
    static const bool registered = [] {
        std::atexit([] { program().stop(); });
        return true;
    }();
    (void)registered;
    return p;
}

const char f10[] = "\x1b[21~";
const char esc[] = "\x1b";

void LatencyF10(benchmark::State& state) {
    if (!program().start()) {
        state.SkipWithError("cannot start the kvelano binary on a pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        const double ms = program().keyToOutputMs(f10);
        if (ms < 0) {
            state.SkipWithError("no screen output after F10");
            return;
        }
        state.SetIterationTime(ms / 1000);
        program().keyToOutputMs(esc);  // closes the menu again, not timed
    }
}
BENCHMARK(LatencyF10)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void LatencyEsc(benchmark::State& state) {
    if (!program().start()) {
        state.SkipWithError("cannot start the kvelano binary on a pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        program().keyToOutputMs(f10);  // opens the menu, not timed
        const double ms = program().keyToOutputMs(esc);
        if (ms < 0) {
            state.SkipWithError("no screen output after Esc");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(LatencyEsc)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The share of one core the program uses while it waits for a key with nothing to show.
void LatencyIdleCpu(benchmark::State& state) {
    if (!program().start()) {
        state.SkipWithError("cannot start the kvelano binary on a pseudo-terminal");
        return;
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    double percent = 0;
    for (auto _ : state) {
        program().drain(300);
        const long before = program().cpuTicks();
        const auto begun = Clock::now();
        program().drain(3000);  // nothing comes: the program idles
        const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        const long used = program().cpuTicks() - before;
        percent = 100.0 * double(used) / double(ticksPerSecond) / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["idleCpuPercent"] = percent;
}
BENCHMARK(LatencyIdleCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl
