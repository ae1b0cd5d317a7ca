// The accounts list with 20,000 subaccounts of one account in "этот счет" mode: the work of one
// key (the walk that maps the cursor, the scroll and the 45 lines of an 80x50 window, in both
// modes) for Down, PgDn and End, the subaccount list's filter over all of them, and the real
// program's key to screen on that list (run with --benchmark_filter=AccountsScreenKey).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "accounts/accounts_file.h"
#include "accounts/chart.h"
#include "program_on_pty.h"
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

// The books of the real program: the same chart saved as ACNT.KCH.
bool writeBigChart(const std::string& dir) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr || ::chdir(dir.c_str()) != 0) return false;
    bigAccount();
    const bool saved = saveAccounts(true);
    return ::chdir(cwd) == 0 && saved;
}

// Alt-F5, then Down, Down and Enter on the marker line of 41: its 20,000 subaccounts are listed.
// Each timed key is followed by the screen output that answers it.
void BM_AccountsScreenKey(benchmark::State& state) {
    static bench::ProgramOnPty program;
    if (!program.start(writeBigChart)) {
        state.SkipWithError("cannot start the kvelano binary on a pseudo-terminal");
        return;
    }
    static const bool opened = [] {
        for (const char* k : {"\x1b[15;3~", "\x1b[B", "\x1b[B", "\r"})
            program.keyToOutputMs(k);
        return true;
    }();
    (void)opened;
    // Down, PgDn, then End and Home in turn (a second End would change nothing on the screen).
    static const char* const keys[] = {"\x1b[B", "\x1b[6~", "\x1b[F", "\x1b[H"};
    double worst = 0;
    int turn = 0;
    for (auto _ : state) {
        const char* key = state.range(0) < 2 ? keys[state.range(0)] : keys[2 + (turn++ & 1)];
        const double ms = program.keyToOutputMs(key);
        if (ms < 0) {
            state.SkipWithError("no screen output after the key");
            return;
        }
        worst = ms > worst ? ms : worst;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["worstMs"] = worst;
}
BENCHMARK(BM_AccountsScreenKey)->DenseRange(0, 2)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl
