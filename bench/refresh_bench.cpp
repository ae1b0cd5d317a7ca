// Refresh pass throughput: an unchanged 80x50 grid (the idle cost) and a fully changed one.
#include <benchmark/benchmark.h>

#include "terminal/screen.h"
#include "terminal/terminal_driver.h"

namespace kvl {
namespace {

// Both benchmarks fill the grid through putScreenCell and then call refreshPass themselves, on a
// driver in inlined mode whose console throws its output away. The console hands the last cell of
// each run to DoNotOptimize, so the compiler can't discard the work that produced it. Items
// processed are counted as cells, 4000 for each timed pass.
class NullConsole final : public Console {
  public:
    int columns() const override { return 80; }
    int rows() const override { return 50; }
    void writeCells(int, int, const ScreenCell* cells, int n) override {
        benchmark::DoNotOptimize(cells[n - 1]);
    }
    void placeCursor(int, int) override {}
    void setCursorVisible(bool) override {}
    void flush() override {}
    bool pollEvent(ConsoleEvent*, int) override { return false; }
};

void refreshUnchanged(benchmark::State& state) {
    NullConsole console;
    TerminalDriver driver(console, TerminalDriver::Mode::inlined);
    driver.start();
    for (int i = 0; i < 80 * 50; ++i)
        putScreenCell(i % 80 + 1, i / 80 + 1, makeCell('a', 7));
    // An untimed pass takes the first full draw, leaving the loop only cells that stay the same.
    driver.refreshPass();
    for (auto _ : state)
        driver.refreshPass();
    state.SetItemsProcessed(int64_t(state.iterations()) * 80 * 50);
}
BENCHMARK(refreshUnchanged);

void refreshAllChanged(benchmark::State& state) {
    NullConsole console;
    TerminalDriver driver(console, TerminalDriver::Mode::inlined);
    driver.start();
    uint8_t ch = 'a';
    for (auto _ : state) {
        state.PauseTiming();
        // The letter steps on and wraps from z to a, so every cell differs from what the previous
        // pass drew.
        ch = ch == 'z' ? 'a' : uint8_t(ch + 1);
        for (int i = 0; i < 80 * 50; ++i)
            putScreenCell(i % 80 + 1, i / 80 + 1, makeCell(ch, 7));
        state.ResumeTiming();
        driver.refreshPass();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 80 * 50);
}
BENCHMARK(refreshAllChanged);

}  // namespace
}  // namespace kvl
