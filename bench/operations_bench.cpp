// The operations screen on a month of 20,000 operations: from the call to the first screen sent
// (the month read and drawn), and from each key of a walk through the list (Down, PgDn, a day
// typed, End, PgUp, Up, Home) to the screen that answers it. The console is served by the
// driver's thread as a terminal is. Run build/default/kvelano_bench --benchmark_filter=Operations.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "journal/loaded_month.h"
#include "journal/month_file.h"
#include "journal/operation.h"
#include "rules/rule_node.h"
#include "rules/rules_state.h"
#include "runtime/host.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/operations_screen.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/terminal_driver.h"
#include "timed_console.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/palette.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int monthSize = 20000;

struct Folder {
    Folder() {
        char dir[] = "/tmp/kvl-operations-bench-XXXXXX";
        if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
        path = dir;
        period.workingYear = 2006;
        std::ofstream out(toUtf8(monthFileName(1)), std::ios::binary);
        for (int i = 0; i < monthSize; ++i) {
            Operation op;
            op.day = uint8_t(1 + i * 31 / monthSize);
            op.amount = 100.0 + i;
            op.comment = fromUtf8("Оплата по счету " + std::to_string(i));
            op.path[0] = fromUtf8("Банк");
            op.path[1] = fromUtf8("Оплата поставщику");
            out.write(reinterpret_cast<const char*>(&op), sizeof op);
        }
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

void OperationsWalkThrough20000(benchmark::State& state) {
    static Folder folder;
    TimedTerminal terminal;
    TimedConsole& console = terminal.console;
    resetRules();
    rules.rulesRoot->children[0] = std::make_unique<RuleNode>();
    RuleNode& bank = *rules.rulesRoot->children[0];
    bank.name = fromUtf8("Банк");
    bank.parent = rules.rulesRoot.get();
    options.linesPerOperation = 4;
    double worstKey = 0, totalKey = 0, worstOpen = 0, totalOpen = 0;
    int keys = 0;
    for (auto _ : state) {
        resetJournal();
        resetOperationsScreen();
        period.currentMonth = 1;
        std::deque<ConsoleEvent> script;
        for (int i = 0; i < 20; ++i)
            script.push_back(keyEvent(VirtualKey::down, 0, 0));
        for (int i = 0; i < 10; ++i)
            script.push_back(keyEvent(VirtualKey::pgDn, 0, 0));
        script.push_back(keyEvent(VirtualKey::none, '1', 0));
        script.push_back(keyEvent(VirtualKey::none, '5', 0));
        // Every key moves the list, so each one is answered by a screen.
        script.push_back(keyEvent(VirtualKey::end, 0, 0));
        for (int i = 0; i < 5; ++i)
            script.push_back(keyEvent(VirtualKey::pgUp, 0, 0));
        script.push_back(keyEvent(VirtualKey::up, 0, 0));
        script.push_back(keyEvent(VirtualKey::home, 0, 0));
        script.push_back(keyEvent(VirtualKey::esc, 27, 0));
        const std::size_t count = script.size();
        console.setScript(std::move(script));
        const auto start = Clock::now();
        operationsScreen();
        std::vector<Clock::time_point> given, sentBefore;
        console.times(&given, &sentBefore);
        if (given.size() != count || operationCount() != monthSize) std::abort();
        // The next open must find something to change, or no screen would go out for it.
        setWindow(1, 1, 80, 50);
        clearWindow();
        const double openMs = ms(start, sentBefore[0]);
        totalOpen += openMs;
        worstOpen = std::max(worstOpen, openMs);
        for (std::size_t i = 0; i + 1 < count; ++i) {
            const double keyMs = ms(given[i], sentBefore[i + 1]);
            totalKey += keyMs;
            worstKey = std::max(worstKey, keyMs);
            ++keys;
        }
    }
    state.counters["openToScreenMs"] = totalOpen / double(state.iterations());
    state.counters["worstOpenToScreenMs"] = worstOpen;
    state.counters["keyToScreenMs"] = totalKey / keys;
    state.counters["worstKeyToScreenMs"] = worstKey;
    resetJournal();
}
BENCHMARK(OperationsWalkThrough20000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kvl
