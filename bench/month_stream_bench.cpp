// A year of month files read through the block reader and through the read-ahead stream, the
// caller doing a fixed amount of work per record, so that the overlap of the reads with the work
// shows; and the length clamp alone. The year is KVL_BALANCE_YEAR's when set (bench/
// balance_bench.sh lays one out), else 12 months of 20,000 records written here.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/month_file.h"
#include "journal/month_stream.h"
#include "session/period.h"

namespace kvl {
namespace {

// The working folder of the benchmarks, entered for the program's lifetime.
class BenchYear {
  public:
    BenchYear() {
        if (const char* dir = std::getenv("KVL_BALANCE_YEAR")) {
            ok_ = enter(dir);
            period.workingYear = findWorkingYear();
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "kvl-stream-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) return;
        dir_ = pattern;
        period.workingYear = 2026;
        // Two or three path elements and a comment, as generated operations have.
        std::vector<Operation> ops(20000);
        for (std::size_t i = 0; i < ops.size(); ++i) {
            Operation& op = ops[i];
            op.day = uint8_t(1 + i % 28);
            op.amount = double(i % 100000) / 100;
            op.comment = StrView::of("payment of invoice");
            op.path[0] = StrView::of("Sales");
            op.path[1] = StrView::of("Customers");
            if (i % 2) op.path[2] = StrView::of("Retail");
        }
        ok_ = true;
        for (int m = 1; m <= 12; ++m) {
            std::FILE* f = std::fopen(std::string(monthFileName(m).text()).c_str(), "wb");
            ok_ = ok_ && f != nullptr &&
                  std::fwrite(ops.data(), sizeof(Operation), ops.size(), f) == ops.size();
            if (f != nullptr) ok_ = std::fclose(f) == 0 && ok_;
        }
    }
    ~BenchYear() {
        if (dir_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Other benchmarks move about: each of these enters the folder again.
    bool enter() const { return ok_ && enter(dir_.empty() ? std::getenv("KVL_BALANCE_YEAR") : dir_.c_str()); }

  private:
    static bool enter(const char* dir) { return dir != nullptr && ::chdir(dir) == 0; }

    std::string dir_;
    bool ok_ = false;
};

bool enterYear(benchmark::State& state) {
    static const BenchYear year;
    if (!year.enter()) {
        state.SkipWithError("no year of month files");
        return false;
    }
    return true;
}

// The caller's work on a record: a dependent chain of multiplications, rounds long.
inline uint64_t work(const Operation& op, int rounds, uint64_t h) {
    uint64_t x = h ^ op.day;
    for (int i = 0; i < rounds; ++i)
        x = x * 0x9E3779B97F4A7C15ull + uint64_t(i);
    return x;
}

// Rounds of work that take about ns nanoseconds here.
int roundsFor(int ns) {
    if (ns <= 0) return 0;
    static const double perRound = [] {
        const Operation op;
        const int rounds = 20'000'000;
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(work(op, rounds, 1));
        const auto t1 = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(t1 - t0).count() / rounds;
    }();
    return int(ns / perRound + 0.5);
}

template <class Reader>
int64_t readYear(Reader& reader, int rounds) {
    int64_t records = 0;
    uint64_t h = 0;
    for (int m = 1; m <= 12; ++m) {
        if (!reader.open(m)) continue;
        while (const Operation* op = reader.next()) {
            h = work(*op, rounds, h);
            ++records;
        }
        reader.close();
    }
    benchmark::DoNotOptimize(h);
    return records;
}

void report(benchmark::State& state, int64_t records) {
    state.SetItemsProcessed(records);
    state.SetBytesProcessed(records * monthRecordSize);
}

// Argument: nanoseconds of work per record.
void yearThroughReader(benchmark::State& state) {
    if (!enterYear(state)) return;
    const int rounds = roundsFor(int(state.range(0)));
    int64_t records = 0;
    for (auto _ : state) {
        MonthFileReader reader;
        records += readYear(reader, rounds);
    }
    report(state, records);
}
BENCHMARK(yearThroughReader)->Arg(0)->Arg(150)->Unit(benchmark::kMillisecond);

// Arguments: records a block, blocks in the ring, nanoseconds of work per record.
void yearThroughStream(benchmark::State& state) {
    if (!enterYear(state)) return;
    const int rounds = roundsFor(int(state.range(2)));
    MonthStream stream(int(state.range(0)), int(state.range(1)));
    int64_t records = 0;
    for (auto _ : state) {
        stream.start(allMonths);
        records += readYear(stream, rounds);
        stream.stop();
    }
    report(state, records);
}
BENCHMARK(yearThroughStream)
    ->ArgsProduct({{172, 345, 690}, {4, 8, 16}, {0, 150}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The work alone, on records already in memory: the floor of the two above.
void yearWorkAlone(benchmark::State& state) {
    if (!enterYear(state)) return;
    const int rounds = roundsFor(int(state.range(0)));
    std::vector<Operation> ops(20000);
    int64_t records = 0;
    for (auto _ : state) {
        uint64_t h = 0;
        for (int m = 1; m <= 12; ++m)
            for (const Operation& op : ops)
                h = work(op, rounds, h);
        benchmark::DoNotOptimize(h);
        records += 12 * int64_t(ops.size());
    }
    report(state, records);
}
BENCHMARK(yearWorkAlone)->Arg(150)->Unit(benchmark::kMillisecond);

// The length clamp on records in range, in the first-level cache.
void clampRecords(benchmark::State& state) {
    std::vector<Operation> ops(64);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        ops[i].comment = StrView::of("payment");
        ops[i].path[0] = StrView::of("Sales");
        ops[i].path[1 + i % 3] = StrView::of("?Count");
    }
    for (auto _ : state) {
        for (Operation& op : ops)
            clampLengths(op);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ops.size()));
}
BENCHMARK(clampRecords);

}  // namespace
}  // namespace kvl
