// The accounts list with 20,000 subaccounts of one account in "этот счет" mode: the work of one
// key (the walk that maps the cursor, the scroll and the 45 lines of an 80x50 window, in both
// modes) for Down, PgDn and End, and the subaccount list's filter over all of them.
#include <benchmark/benchmark.h>

#include <string>

#include "accounts/chart.h"
#include "shell/account_list.h"
#include "shell/subaccount_list.h"

namespace kvl {
namespace {

constexpr int subaccountCount = 20000;

Account& bigAccount() {
    static Account* account = [] {
        resetChart();
        Account* a = addChild(*chart.planRoot, Str::fromBytes("41"), Str::fromBytes("Goods"));
        for (int s = 0; s < subaccountCount; ++s) {
            const std::string d = "41" + std::to_string(100000 + s);
            Account* sub = addChild(*a, Str::fromBytes(d), Str::fromBytes("Item number " + d + " of the store"));
            setOpeningBalance(*sub, s * 1.5);
        }
        sortChildren();
        return a;
    }();
    return *account;
}

void listKeys(benchmark::State& state, ListMode mode) {
    Account& account = bigAccount();
    AccountListState s;
    s.mode = mode;
    s.thisAccount = &account;
    renderList(s, 45);
    const int step = int(state.range(0));  // 1 Down, 39 PgDn, 0 End
    for (auto _ : state) {
        s.cursorLine = step == 0 ? s.totalLines : s.cursorLine + step;
        if (s.cursorLine > s.totalLines) s.cursorLine = 1;
        renderList(s, 45);
        benchmark::DoNotOptimize(s.lines.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_AccountsListKey(benchmark::State& state) {
    listKeys(state, ListMode::accounts);
}
void BM_TurnoversListKey(benchmark::State& state) {
    listKeys(state, ListMode::turnovers);
}
BENCHMARK(BM_AccountsListKey)->Arg(1)->Arg(39)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnoversListKey)->Arg(1)->Arg(39)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SubaccountFilter(benchmark::State& state) {
    Account& account = bigAccount();
    subaccountList.patterns[0] = Str::fromBytes("9");
    for (auto _ : state)
        filterSubaccounts(account);
    subaccountList.patterns[0] = Str();
}
BENCHMARK(BM_SubaccountFilter)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl
