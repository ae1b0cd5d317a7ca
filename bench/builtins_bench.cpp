// The balance functions as a report calls them: [EA #, M] and [OD #, M, M] for every subaccount
// of a 1,000-record chart in each of the 12 months (12,000 calls of each kind), beside the same
// report with the calls taken out, so that their share per call can be read off.
//
// The balance build itself (buildBalance over the same chart's months) belongs beside these once
// the engine is in the library: add it as balanceBuildAlone below, on the chart chartForBench
// makes, to compare the report with the build.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "accounts/chart.h"
#include "forms/form_files.h"
#include "forms/interpreter.h"
#include "forms/variables.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/builtin_functions.h"

namespace kvl {
namespace {

constexpr int subaccounts = 999;  // with their account: 1,000 records

// Account 01 with 999 subaccounts whose months all hold turnovers; the period is the year.
void chartForBench() {
    resetChart();
    Account* account = addChild(*chart.planRoot, StrView::of("01"), StrView::of("Bench"));
    for (int i = 1; i <= subaccounts; ++i) {
        Str code = StrView::of("01");
        code.append(intToText(1000 + i, 0));  // 011001 ..
        Account* sub = addChild(*account, code, StrView::of("sub"));
        sub->debitAbsentMonths = sub->creditAbsentMonths = 0;
        sub->runningMonth = 0;
        for (int m = 0; m < 12; ++m) {
            sub->monthDebit[m] = i + m;
            sub->monthCredit[m] = m;
        }
    }
    period.periodStartMonth = 1;
    period.periodStartDay = 1;
    period.periodEndMonth = 12;
    period.periodEndDay = 31;
}

// The report compiled from a file of a scratch folder.
bool compileReport(const char* body, Form* form) {
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/kvl-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) return false;
        folder = pattern;
    }
    std::FILE* f = std::fopen("BENCH.RPT", "wb");
    if (f == nullptr) return false;
    std::fputs(body, f);
    std::fclose(f);
    return compileForm(StrView::of("BENCH"), false, form);
}

constexpr const char* withCalls = "S=0\r\nFOR M=1 TO 12\r\n# 01\r\nS=S+[EA #, M]+[OD #, M, M]\r\n#\r\nENDFOR\r\n";
constexpr const char* balancesOnly = "S=0\r\nFOR M=1 TO 12\r\n# 01\r\nS=S+[EA #, M]+M\r\n#\r\nENDFOR\r\n";
constexpr const char* turnoversOnly = "S=0\r\nFOR M=1 TO 12\r\n# 01\r\nS=S+M+[OD #, M, M]\r\n#\r\nENDFOR\r\n";
constexpr const char* withoutCalls = "S=0\r\nFOR M=1 TO 12\r\n# 01\r\nS=S+M+M\r\n#\r\nENDFOR\r\n";

void runReport(benchmark::State& state, const char* body, int callsPerVisit) {
    chartForBench();
    installBuiltinFunctions();
    Form form;
    if (!compileReport(body, &form)) {
        state.SkipWithError("the report does not compile");
        return;
    }
    RunOptions options;
    options.mode = RunMode::form;
    for (auto _ : state) {
        const RunResult r = runProgram(form.mainList, options);
        if (!r.ok) state.SkipWithError("the report stopped with a run error");
        benchmark::DoNotOptimize(r.number);
    }
    // Items: the function calls the report makes per subaccount and month.
    state.SetItemsProcessed(int64_t(state.iterations()) * subaccounts * 12 * callsPerVisit);
}

void balanceReport(benchmark::State& state) {
    runReport(state, withCalls, 2);
}
BENCHMARK(balanceReport)->Unit(benchmark::kMillisecond);

void balanceReportBalancesOnly(benchmark::State& state) {
    runReport(state, balancesOnly, 1);
}
BENCHMARK(balanceReportBalancesOnly)->Unit(benchmark::kMillisecond);

void balanceReportTurnoversOnly(benchmark::State& state) {
    runReport(state, turnoversOnly, 1);
}
BENCHMARK(balanceReportTurnoversOnly)->Unit(benchmark::kMillisecond);

void balanceReportWithoutCalls(benchmark::State& state) {
    runReport(state, withoutCalls, 2);
}
BENCHMARK(balanceReportWithoutCalls)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl
