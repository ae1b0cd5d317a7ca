// The chart of accounts: loading and saving ACNT.KCH of 200 accounts with 20,000 subaccounts,
// and findAccount of a random designation, a hit in the index or a miss that walks the tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "accounts/accounts_file.h"
#include "accounts/chart.h"

namespace kvl {
namespace {

// Measures loading, saving and lookup on one generated chart. The first benchmark to call
// benchChart() builds it, saves it in a temporary folder and leaves the process there, so that
// later loads and saves work in that folder. Each benchmark checks the ready flag first and skips
// itself when the set-up failed. At exit the process returns to its starting folder and the
// temporary one is removed.
constexpr int accountCount = 200, subaccountsEach = 100;

// A working directory holding the chart's ACNT.KCH for the whole run.
class BenchChart {
  public:
    BenchChart() {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) != nullptr) home_ = cwd;
        std::string pattern = (std::filesystem::temp_directory_path() / "kvl-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) return;
        dir_ = pattern;
        resetChart();
        for (int a = 0; a < accountCount; ++a) {
            const std::string account = std::to_string(100 + a);
            Account* parent =
                addChild(*chart.planRoot, Str::fromBytes(account), Str::fromBytes("Account " + account));
            for (int s = 0; s < subaccountsEach; ++s) {
                // Adding 1000 and cutting off the first digit pads the number to three places: s =
                // 7 gives "1007", then "007", so account 100 gets subaccount 100007.
                const std::string sub = account + std::to_string(1000 + s).substr(1);
                Account* record = addChild(*parent, Str::fromBytes(sub), Str::fromBytes("Subaccount " + sub));
                setOpeningBalance(*record, s * 1.25);
                designations.push_back(Str::fromBytes(sub));
            }
        }
        sortChildren();
        // Becomes true only once the file is written; the early return above leaves it false.
        ready = saveAccounts(true);
    }
    ~BenchChart() {
        // The process must leave the folder before deleting it. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        if (!home_.empty() && ::chdir(home_.c_str()) == 0 && !dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    bool ready = false;
    std::vector<Str> designations;

  private:
    std::string home_, dir_;
};

BenchChart& benchChart() {
    static BenchChart instance;
    return instance;
}

void loadChart(benchmark::State& state) {
    if (!benchChart().ready) return state.SkipWithError("no chart");
    for (auto _ : state)
        benchmark::DoNotOptimize(loadAccounts());
    state.SetItemsProcessed(int64_t(state.iterations()) * recordCount());
    state.SetBytesProcessed(int64_t(state.iterations()) * recordCount() * accountRecordSize);
}
BENCHMARK(loadChart)->Unit(benchmark::kMillisecond);

void saveChart(benchmark::State& state) {
    if (!benchChart().ready) return state.SkipWithError("no chart");
    for (auto _ : state)
        if (!saveAccounts(true)) return state.SkipWithError("save failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * recordCount());
    state.SetBytesProcessed(int64_t(state.iterations()) * recordCount() * accountRecordSize);
}
BENCHMARK(saveChart)->Unit(benchmark::kMillisecond);

void findRandomDesignation(benchmark::State& state) {
    BenchChart& bench = benchChart();
    if (!bench.ready) return state.SkipWithError("no chart");
    // The fixed seed repeats the same keys in every run, and drawing them before the loop keeps
    // the generator out of the timing. The pointers stay valid because designations does not grow
    // after construction.
    std::mt19937 random(20061);
    std::vector<const Str*> keys;
    for (int i = 0; i < 4096; ++i)
        keys.push_back(&bench.designations[random() % bench.designations.size()]);
    // The mask wraps the index over the 4096 keys: 4095 is followed by 4096 & 4095 = 0.
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(findAccount(*keys[i++ & 4095]));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(findRandomDesignation);

void findMissingDesignation(benchmark::State& state) {
    if (!benchChart().ready) return state.SkipWithError("no chart");
    // Seven digits match nothing here: accounts have three and subaccounts six.
    const Str missing = Str::fromBytes("9999999");
    for (auto _ : state)
        benchmark::DoNotOptimize(findAccount(missing));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(findMissingDesignation)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvl
