// Posting generation throughput: 240,000 operations over a tree of 500 kinds (constant factors,
// @-choices, one coefficient file) through the balance's entry, and the allocations made per
// operation on the constant-factor path (counted by the replaced operator new).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "accounts/chart.h"
#include "forms/interpreter.h"
#include "forms/variables.h"
#include "journal/operation.h"
#include "rules/posting_generation.h"
#include "rules/rules_compiler.h"
#include "rules/rules_edit.h"
#include "rules/rules_state.h"

namespace {
// Counts heap allocations by replacing the global operator new and delete, and pushes prepared
// operations through generateForBalance into a sink that only adds up. The chart, the rule tree
// and the operations are built once, on first use, and shared by the three benchmarks. Operations
// are also sorted into two lists by whether their kind has a coefficient file, so that each path
// can be timed alone. The counter covers the whole process, so a benchmark reads it before and
// after its loop and uses the difference.
std::atomic<uint64_t> allocations{0};
}  // namespace

// Out of line, so that no caller sees new and delete meet malloc and free.
[[gnu::noinline]] void* operator new(std::size_t n) {
    // Relaxed order is enough, because only the total matters and no other data is published
    // through the counter.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form must also end in free, since the memory came from malloc. The default array forms
// forward to these operators, so arrays are counted too.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace kvl {
namespace {

constexpr int operationsPerRun = 240000;
constexpr int kinds = 500;  // 5 x 10 x 10: a branch holds at most 15

// Accepts every pass and posting by returning true, and sums the amounts so that the generation
// has a result that is used.
class Sink final : public PostingSink {
  public:
    bool beforePass(const Operation&, int) override {
        ++passes;
        return true;
    }
    bool apply(const AppliedPosting& p) override {
        total += p.amount;
        return true;
    }
    uint64_t passes = 0;
    double total = 0;
};

// The books of the benchmark in a temporary folder: the chart, the tree and its coefficient file.
class Books {
  public:
    // ok_ stays false when the folder cannot be made or entered, or when the tree does not
    // compile, so callers check ok() before they generate.
    Books() {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) != nullptr) home_ = cwd;
        std::string pattern = (std::filesystem::temp_directory_path() / "kvl-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) return;
        dir_ = pattern;
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the rules that name it are compiled.
        std::ofstream("KOEF.RPT") << "$=$*0.3\r\n";
        resetChart();
        resetRules();
        resetRulesCompile();
        resetGeneration();
        Account& root = *chart.planRoot;
        // Accounts 10 to 39 cover every number the postings below can form from a remainder of 30.
        for (int i = 10; i < 40; ++i)
            addChild(root, fromUtf8(std::to_string(i)), fromUtf8("счет"));
        Account* buyers = addChild(root, fromUtf8("62"), fromUtf8("Покупатели"));
        for (int i = 0; i < 50; ++i)
            addChild(*buyers, fromUtf8(std::to_string(6200 + i)), fromUtf8("покупатель"));
        sortChildren();
        Str refusal;
        std::vector<RuleNode*> middle;
        for (int g = 0; g < kinds / 100; ++g) {
            RuleNode* top = addBranch(*rules.rulesRoot, fromUtf8("группа " + std::to_string(g)), &refusal);
            for (int m = 0; m < 10; ++m)
                middle.push_back(addBranch(*top, fromUtf8("раздел " + std::to_string(m)), &refusal));
        }
        // The leaf's place follows from the digits of kind: 347 goes under middle[34], which is
        // group 3, section 4, and becomes leaf 7. The operations below rebuild their paths by the
        // same division, so the two must stay in step.
        for (int kind = 0; kind < kinds; ++kind) {
            {
                RuleNode* leaf = addBranch(*middle[std::size_t(kind / 10)],
                                           fromUtf8("вид " + std::to_string(kind % 10)), &refusal);
                // The two accounts always differ, as they lie 7 apart in a cycle of 30: kind 347
                // gives 27 and 34.
                const std::string d = std::to_string(10 + kind % 30),
                                  c = std::to_string(10 + (kind + 7) % 30);
                addPosting(*leaf, fromUtf8(d + " " + c), &refusal);
                addPosting(*leaf, fromUtf8(c + " " + d + " 0.18"), &refusal);
                if (kind % 2 == 0) addPosting(*leaf, fromUtf8("@62 " + d + " 0.5"), &refusal);
                // Adds the file to ten kinds, 49, 99 and so on to 499. They are all odd, so no
                // kind has both an @-choice and the file.
                if (kind % 50 == 49) addPosting(*leaf, fromUtf8(d + " " + c + " KOEF"), &refusal);
            }
        }
        ok_ = compileRules();
        for (int i = 0; i < operationsPerRun; ++i) {
            // Scatters the kinds without favouring any. The multiplier leaves 261 modulo 500,
            // which shares no factor with 500, so i = 0, 1, 2 give kinds 0, 261, 22 and each 500
            // operations in a row use every kind once. That makes 480 operations per kind: 4800
            // with the file and 235200 without. The product outgrows 32 bits, hence the 64-bit i.
            const int kind = int((uint64_t(i) * 2654435761u) % kinds);
            Operation op;
            op.day = uint8_t(1 + i % 28);
            op.amount = 100 + i % 1000;
            op.path[0] = fromUtf8("группа " + std::to_string(kind / 100));
            op.path[1] = fromUtf8("раздел " + std::to_string(kind / 10 % 10));
            op.path[2] = fromUtf8("вид " + std::to_string(kind % 10));
            // Only even kinds carry an @62 posting, so only they need a fourth path element: a
            // zero byte, then the number and name of one of the accounts 6200 to 6249.
            if (kind % 2 == 0) {
                Str e;
                e.push(0);
                e.append(fromUtf8(std::to_string(6200 + i % 50) + " покупатель"));
                op.path[3] = e;
            }
            (kind % 50 == 49 ? withFile : constant).push_back(op);
            all.push_back(op);
        }
    }
    // Resets in the reverse order of the constructor. If the old folder cannot be entered again,
    // the temporary one is left in place, as it is still the current directory.
    ~Books() {
        resetRulesCompile();
        resetRules();
        resetChart();
        if (!home_.empty() && ::chdir(home_.c_str()) != 0) return;
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    bool ok() const { return ok_; }

    std::vector<Operation> all, constant, withFile;

  private:
    std::string home_, dir_;
    bool ok_ = false;
};

// Built by the first benchmark that asks, before its timed loop, and kept until the program exits.
Books& books() {
    static Books b;
    return b;
}

// Numbers the operations from 1 and spreads them over the months, n = 1 going to month 2 and n =
// 12 to month 1. Stops at the first failure.
bool generateAll(std::vector<Operation>& ops, Sink& sink) {
    Str error;
    int n = 0;
    for (Operation& op : ops) {
        ++n;
        if (!generateForBalance(op, 1 + n % 12, n, sink, &error)) return false;
    }
    return true;
}

void postingsOf240000Operations(benchmark::State& state) {
    Books& b = books();
    if (!b.ok()) return state.SkipWithError("the tree does not compile");
    Sink sink;
    for (auto _ : state)
        if (!generateAll(b.all, sink)) return state.SkipWithError("a generation failed");
    benchmark::DoNotOptimize(sink.total);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(b.all.size()));
    state.counters["operations"] = double(b.all.size());
}
BENCHMARK(postingsOf240000Operations)->Unit(benchmark::kMillisecond);

// Operations whose postings are constant factors only (with and without @-choices).
void constantFactorPath(benchmark::State& state) {
    Books& b = books();
    if (!b.ok()) return state.SkipWithError("the tree does not compile");
    Sink sink;
    generateAll(b.constant, sink);  // the tables reach their size once
    // Read after the warm-up pass, so that neither building the books nor the first growth of the
    // tables is counted.
    const uint64_t before = allocations.load();
    for (auto _ : state)
        if (!generateAll(b.constant, sink)) return state.SkipWithError("a generation failed");
    const double ops = double(state.iterations()) * double(b.constant.size());
    state.SetItemsProcessed(int64_t(ops));
    // Averages over all iterations, so one allocation for each operation would show as 1.
    state.counters["allocs/op"] = double(allocations.load() - before) / ops;
}
BENCHMARK(constantFactorPath)->Unit(benchmark::kMillisecond);

// Operations with a coefficient file run by the interpreter.
void coefficientFilePath(benchmark::State& state) {
    Books& b = books();
    if (!b.ok()) return state.SkipWithError("the tree does not compile");
    Sink sink;
    // An untimed first pass keeps one-time costs out of both the time and the count; its result is
    // not checked, as the timed loop checks the same operations again.
    generateAll(b.withFile, sink);
    const uint64_t before = allocations.load();
    for (auto _ : state)
        if (!generateAll(b.withFile, sink)) return state.SkipWithError("a generation failed");
    const double ops = double(state.iterations()) * double(b.withFile.size());
    state.SetItemsProcessed(int64_t(ops));
    state.counters["allocs/op"] = double(allocations.load() - before) / ops;
}
BENCHMARK(coefficientFilePath)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl
