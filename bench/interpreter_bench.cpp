// The interpreter's loop speed: S=0 / FOR I=1 TO 10000000 / S=S+(I+I)%7 / ENDFOR as the compiler
// lays it out, with no profile (0), the profile's counts and times as every run keeps them (1),
// and every instruction timed on its own (2), beside the same loop in Lua 5.4 with global and
// with local variables (skipped when lua5.4 is not installed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "forms/interpreter.h"
#include "forms/program.h"
#include "forms/variables.h"

namespace kvl {
namespace {

// Lays the loop out as a linked instruction list once per benchmark and runs the whole list in
// each iteration, beside a shell command that runs the same loop in Lua. loopCount is both the
// bound placed in the list and the number of items counted per iteration. The Lua scripts spell
// the bound out again, so the two must change together. Both sides report the final S as a
// counter, which shows whether they did the same work. The profile switches sit in the shared
// interpreter object, so they are set before the timed loop and put back after it.
constexpr double loopCount = 10000000;

// Fills both name bytes, padding a one-character name with a blank: "S" gives 'S' and ' '. The
// name must have at least one character, since the second is read without a length check.
Operands named(const char* name, uint8_t small = 0, const char* label = "") {
    Operands o;
    o.name1 = uint8_t(name[0]);
    o.name2 = name[1] ? uint8_t(name[1]) : ' ';
    o.small = small;
    o.label = StrView::of(label);
    return o;
}

void buildLoop(Program& p) {
    const SourcePosition at{1, 1, sourceForm};
    p.appendNumber(0, at);
    p.append(opSetVariable, named("S"), at);
    p.appendNumber(1, at);
    p.append(opSetVariable, named("I"), at);
    p.append(opLabel, named(" ", 0, "fB 1"), at);
    p.appendNumber(loopCount, at);
    // The exit label is appended only after the loop body, so link() has to wait until every
    // instruction is in place.
    p.append(opCompareGoto, named("I", 1, "rB 1"), at);
    p.append(opPushVariable, named("S"), at);
    p.append(opPushVariable, named("I"), at);
    p.append(opPushVariable, named("I"), at);
    p.append(opAdd, Operands(), at);
    p.appendNumber(7, at);
    p.append(opRemainder, Operands(), at);
    p.append(opAdd, Operands(), at);
    p.append(opSetVariable, named("S"), at);
    p.append(opIncrementGoto, named("I", 1, "fB 1"), at);
    p.append(opLabel, named(" ", 0, "rB 1"), at);
    // Leaves S as the run's result, which interpreterLoop reads from r.number.
    p.append(opPushVariable, named("S"), at);
    p.link();
}

void interpreterLoop(benchmark::State& state) {
    Program program;
    buildLoop(program);
    // Argument 0 turns both switches off, 1 turns on profiling alone and 2 turns on both.
    interpreter.profiling = state.range(0) >= 1;
    interpreter.timing = state.range(0) >= 2;
    double s = 0;
    for (auto _ : state) {
        const RunResult r = runProgram(program);
        if (!r.ok) state.SkipWithError("the loop stopped with a run error");
        s = r.number;
    }
    // Other benchmarks in the same process use this interpreter, and would otherwise inherit the
    // last argument's setting.
    interpreter.profiling = true;
    interpreter.timing = false;
    state.counters["S"] = s;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(loopCount));
}
BENCHMARK(interpreterLoop)
    ->ArgName("profile")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each iteration starts a shell and a Lua process, so their start-up is part of the time. The
// script is put between single quotes and must contain none itself.
void luaLoop(benchmark::State& state, const char* script) {
    if (std::system("command -v lua5.4 >/dev/null 2>&1") != 0) {
        state.SkipWithError("lua5.4 is not installed (tools/ensure-deps installs it)");
        return;
    }
    const std::string command = std::string("lua5.4 -e '") + script + "'";
    double s = 0;
    for (auto _ : state) {
        std::FILE* out = ::popen(command.c_str(), "r");
        if (out == nullptr || std::fscanf(out, "%lf", &s) != 1) state.SkipWithError("lua5.4 did not answer");
        if (out) ::pclose(out);
    }
    state.counters["S"] = s;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(loopCount));
}
void luaGlobals(benchmark::State& state) {
    // (I+I)%7 repeats 2, 4, 6, 1, 3, 5, 0, which adds 21 per seven rounds. 10000000 is 1428571
    // sevens and 3 rounds more, so S ends at 29999991 + 12 = 30000003.
    luaLoop(state, "S=0 for I=1,10000000 do S=S+(I+I)%7 end print(S)");
}
void luaLocals(benchmark::State& state) {
    luaLoop(state, "local S=0 for I=1,10000000 do S=S+(I+I)%7 end print(S)");
}
// Real time is needed because the loop runs in a child process, whose processor time is not
// counted as this one's.
BENCHMARK(luaGlobals)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(luaLocals)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kvl
