// The fact store: storing a year of "ta" facts, and SEARCH of one fact among 100,000 and
// 1,000,000 with and without the fast index (the indexed search should not grow with the store).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "facts/fact_store.h"

namespace kvl {
namespace {

constexpr auto designations = 1000;

double amountOf(int64_t i) {
    return double(i) * 0.5 + 0.25;
}

// n facts about postings, in date order over the year, each with an amount of its own.
void fillStore(int64_t n, bool indexed) {
    resetFacts();
    setFastIndex(indexed);
    facts.workingYear = 2006;
    for (int64_t i = 0; i < n; ++i) {
        const auto month = uint8_t(1 + i * 12 / n);
        const auto day = uint8_t(1 + (i * 12 * 28 / n) % 28);
        char code[8];
        const int len = std::snprintf(code, sizeof code, "%d", int(10 + i % designations));
        recordPostingFact(FactDate{2006, month, day}, StrView(reinterpret_cast<const uint8_t*>(code), len),
                          amountOf(i), 0, StrView::of("51"), double(i), cp866("оплата"));
    }
}

void factsStore(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        fillStore(n, state.range(1) != 0);
        benchmark::DoNotOptimize(facts.list.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.counters["bytes/fact"] = double(factMemoryBytes()) / double(n);
    resetFacts();
}
BENCHMARK(factsStore)
    ->ArgNames({"facts", "indexed"})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

class NoVariables : public FactVariables {
  public:
    FactValue get(const uint8_t[2]) override { return FactValue(); }
    void set(const uint8_t[2], const FactValue& v) override { benchmark::DoNotOptimize(v.number); }
};

// SEARCH ta ?? <amount> for the fact stored a tenth before the end: the plain scan reads nine
// tenths of the store, the index looks the amount up.
void factsSearchOne(benchmark::State& state) {
    const int64_t n = state.range(0);
    const bool indexed = state.range(1) != 0;
    fillStore(n, indexed);
    const int64_t wanted = n - n / 10;
    NoVariables variables;
    const uint8_t x[2] = {'X', ' '};
    for (auto _ : state) {
        rewindFacts();
        beginQuery(false);
        setQuerySlot(1, SlotKind::equal, FactValue::ofText(StrView::of("ta")), x);
        setQuerySlot(3, SlotKind::equal, FactValue::ofNumber(amountOf(wanted)), x);
        setQuerySlot(2, SlotKind::output, FactValue(), x);
        query(QueryKind::search, variables);
        if (!facts.success || facts.current != wanted) state.SkipWithError("wrong fact found");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    resetFacts();
}
BENCHMARK(factsSearchOne)
    ->ArgNames({"facts", "indexed"})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMicrosecond);

// Every fact of one designation over the whole year, one SEARCH after another.
void factsSearchAllOfOne(benchmark::State& state) {
    const int64_t n = state.range(0);
    fillStore(n, state.range(1) != 0);
    NoVariables variables;
    const uint8_t x[2] = {'X', ' '};
    int64_t found = 0;
    for (auto _ : state) {
        rewindFacts();
        beginQuery(false);
        setQuerySlot(1, SlotKind::equal, FactValue::ofText(StrView::of("ta")), x);
        setQuerySlot(2, SlotKind::equal, FactValue::ofText(StrView::of("777")), x);
        setQuerySlot(3, SlotKind::output, FactValue(), x);
        for (query(QueryKind::search, variables); facts.success; query(QueryKind::search, variables))
            ++found;
    }
    state.SetItemsProcessed(found);
    resetFacts();
}
BENCHMARK(factsSearchAllOfOne)
    ->ArgNames({"facts", "indexed"})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl
