// Month files: loading, sorting and saving a month, and the start-up index of a year of months,
// at several sizes so that the cost per operation can be compared (it should stay flat).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "journal/loaded_month.h"
#include "journal/month_editing.h"
#include "journal/operation_codes.h"
#include "journal/operation_index.h"
#include "session/options.h"
#include "session/period.h"

namespace kvl {
namespace {

// A temporary working directory holding months of n stamped operations on random days.
class Year {
  public:
    // Enters the new folder before any month is loaded or saved, so that the files land there. The
    // journal, options and period it sets are shared by the whole process, so two of these must
    // not live at once.
    Year(int n, int months) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) != nullptr) home_ = cwd;
        std::string pattern = (std::filesystem::temp_directory_path() / "kvl-bench-XXXXXX").string();
        // mkdtemp writes the final name into pattern itself, which is why the same string serves
        // for chdir and for dir_.
        if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
        dir_ = pattern;
        resetJournal();
        resetOperationCodes();
        resetPeriod();
        options.userName = cp866("Бухгалтер");
        // The fixed seed gives the same operations in every run, so timings of different runs can
        // be compared.
        std::mt19937 random(1);
        for (int month = 1; month <= months; ++month) {
            loadMonth(month);
            for (int i = 1; i <= n; ++i) {
                newOperation();
                // op is a working copy, and its changes reach the month only through
                // storeOperation.
                Operation op = operationAt(i);
                // Days stay within 1 to 28, which exist in every month; dayPosition is -1, 0 or 1
                // and the amount runs from 0.00 to 999.99.
                op.day = uint8_t(1 + random() % 28);
                op.dayPosition = int8_t(int(random() % 3) - 1);
                op.amount = double(random() % 100000) / 100;
                op.path[0] = cp866("Касса");
                op.path[1] = cp866("Поступление от покупателей");
                storeOperation(i, op);
            }
            saveMonth();
        }
        loadMonth(0);
    }
    ~Year() {
        resetJournal();
        resetOperationCodes();
        resetOptions();
        // Leaves the folder before deleting it, so that the process does not stay in a removed
        // directory.
        if (::chdir(home_.c_str()) != 0) std::abort();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

  private:
    std::string home_, dir_;
};

void loadMonthOf(benchmark::State& state) {
    const int n = int(state.range(0));
    Year year(n, 1);
    for (auto _ : state) {
        // Moves to month 0 first, so that the next call does not ask for the month already loaded.
        loadMonth(0);
        loadMonth(1);
        benchmark::DoNotOptimize(operationCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.SetComplexityN(n);
}
BENCHMARK(loadMonthOf)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void sortMonthOf(benchmark::State& state) {
    const int n = int(state.range(0));
    Year year(n, 1);
    loadMonth(1);
    // Keeps the order as loaded, since sorting changes journal.start in place.
    const std::vector<uint32_t> unsorted = journal.start;
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the unsorted order back with the clock stopped; otherwise every iteration after the
        // first would sort a sorted month.
        journal.start = unsorted;
        journal.currentIndex = n / 2;
        state.ResumeTiming();
        sortMonth(true);
    }
    // Drops the mark of unsaved changes, as the sorted order is not meant to be kept.
    journal.firstDirty = dirtyNone;
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.SetComplexityN(n);
}
BENCHMARK(sortMonthOf)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void saveMonthOf(benchmark::State& state) {
    const int n = int(state.range(0));
    Year year(n, 1);
    loadMonth(1);
    for (auto _ : state) {
        // Marks the last operation as changed before each save, so that every iteration has
        // something to write.
        markDirty(n, n);
        if (!saveMonth()) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.SetComplexityN(n);
}
BENCHMARK(saveMonthOf)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void indexYearOf(benchmark::State& state) {
    const int n = int(state.range(0));
    Year year(n, 12);
    for (auto _ : state) {
        indexOperationFiles();
        benchmark::DoNotOptimize(codes.used);
    }
    // Counts all twelve months, so 12500 a month makes 150000 items per iteration. The complexity
    // below is fitted on n alone, as a constant factor of 12 does not change a linear fit.
    state.SetItemsProcessed(int64_t(state.iterations()) * n * 12);
    state.SetComplexityN(n);
}
BENCHMARK(indexYearOf)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace kvl
