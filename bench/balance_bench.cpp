// The balance build on a generated year (tools/gen_year.cpp; bench/balance_bench.sh lays it out
// and names it in KVL_BALANCE_YEAR): the whole year replayed, and the build after one operation
// is added to December. Without KVL_BALANCE_YEAR both are skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "balance/balance_engine.h"
#include "journal/loaded_month.h"
#include "journal/month_editing.h"
#include "journal/month_file.h"
#include "runtime/host.h"
#include "session/rebuild_marks.h"
#include "shell/books_opening.h"

namespace kvl {
namespace {

// The books of the generated year opened in its folder; false (the benchmark skipped) without.
bool openYear(benchmark::State& state) {
    const char* dir = std::getenv("KVL_BALANCE_YEAR");
    if (dir == nullptr || ::chdir(dir) != 0) {
        state.SkipWithError("KVL_BALANCE_YEAR names no folder (run bench/balance_bench.sh)");
        return false;
    }
    host.clock = &systemClock();
    if (openBooks(OpeningPurpose::batch).damaged() || balanceHooks.generate == nullptr) {
        state.SkipWithError("the books cannot be built here");
        return false;
    }
    return true;
}

void balanceYear(benchmark::State& state) {
    if (!openYear(state)) return;
    for (auto _ : state) {
        invalidateFrom(1);
        if (!buildBalance(1, 12, 0, false)) state.SkipWithError("the build stopped");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 12 * countOperations(1));
}
BENCHMARK(balanceYear)->Unit(benchmark::kMillisecond);

// One more operation at the end of December, a copy of its last, as the journal saves it.
bool appendDecemberOperation() {
    const std::string name(StrView(monthFileName(12)).text());
    std::FILE* f = std::fopen(name.c_str(), "r+b");
    if (f == nullptr) return false;
    char record[monthRecordSize];
    bool ok = std::fseek(f, -monthRecordSize, SEEK_END) == 0 && std::fread(record, monthRecordSize, 1, f) == 1 &&
              std::fseek(f, 0, SEEK_END) == 0 && std::fwrite(record, monthRecordSize, 1, f) == 1;
    return std::fclose(f) == 0 && ok;
}

void balanceAfterOneDecemberOperation(benchmark::State& state) {
    if (!openYear(state)) return;
    invalidateFrom(1);
    buildBalance(1, 12, 0, false);
    for (auto _ : state) {
        state.PauseTiming();
        if (!appendDecemberOperation()) state.SkipWithError("the December file cannot be written");
        markBalanceFrom(12);  // what saving the month marks
        state.ResumeTiming();
        if (!buildBalance(1, 12, 0, false)) state.SkipWithError("the build stopped");
    }
}
BENCHMARK(balanceAfterOneDecemberOperation)->Unit(benchmark::kMillisecond);

// The same as the operations screen makes it: December is the loaded month, one operation is
// entered at its end (a copy of its last), and the build replays the month from memory.
void balanceAfterOneDecemberEntry(benchmark::State& state) {
    if (!openYear(state)) return;
    if (!loadMonth(12) || operationCount() == 0) {
        state.SkipWithError("December cannot be loaded");
        return;
    }
    invalidateFrom(1);
    buildBalance(1, 12, 0, false);
    for (auto _ : state) {
        state.PauseTiming();
        const Operation last = operationAt(operationCount());
        if (!newOperation() || !storeOperation(operationCount(), last)) state.SkipWithError("no entry");
        state.ResumeTiming();
        if (!buildBalance(1, 12, 0, false)) state.SkipWithError("the build stopped");
    }
    resetJournal();  // the entries are dropped unsaved
}
BENCHMARK(balanceAfterOneDecemberEntry)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl
