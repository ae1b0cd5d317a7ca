// The interpreter of compiled forms: one dispatch loop over a program's instructions with the
// value stack, the variables, calls, loops, text output, questions and the statements of files,
// facts and pictures. Every run has its own context, so a run can start inside another.
#pragma once

#include <cstdint>

#include "forms/program.h"
#include "forms/variables.h"
#include "runtime/short_string.h"

namespace kvl {

struct Account;
struct ChildLink;

// Form mode: the run stands alone (forms screen, EPILOG, balance report, documents); its run
// error is shown and cleared at the end. Coefficient mode: coefficient files, section runs and
// expressions; postings, FACT, ERASE and NERASE are allowed, and the caller's run error stays.
enum class RunMode : uint8_t { form, coefficient };

// Which of the two variable sets a run works on: reports and their sections the report set;
// coefficient files, the rules and the questions of operation entry the rules set.
enum class VariableRole : uint8_t { report, rules };

struct RunOptions {
    RunMode mode = RunMode::form;
    VariableRole role = VariableRole::report;
    bool keepVariables = false;  // false: a fresh start with the predefined variables
    bool keepArrays = false;     // false: every array is emptied first
    bool sectionsRun = false;    // section marks do nothing instead of stopping the run
    // Set to "FIRST.RPT" or "LIBRARY.RPT" when the failing instruction came from that file.
    Str* errorFileName = nullptr;
};

struct RunResult {
    bool ok = true;
    double number = 0;  // the top of the stack at the end, or the empty bottom entry
    Str text;
    bool isText() const { return isStringMarker(number); }
};

RunResult runProgram(const Program& program, const RunOptions& options = RunOptions());

// The "#" loop in progress; the functions read its current subaccount for the code "#". Each run
// keeps the caller's and puts it back at its end.
struct SubaccountLoop {
    bool active = false;
    uint32_t head = 0;
    bool sorted = false;
    const Account* account = nullptr;
    const ChildLink* link = nullptr;  // the current subaccount's link (plain loops)
    uint32_t position = 0;            // the current subaccount's place in the order (sorted loops)
    const Account* current = nullptr;
};

// The interpreter's state that outlives a run.
struct InterpreterState {
    SubaccountLoop loop;
    uint64_t jumpCount = 0;  // runs on from run to run: Esc is looked for every 32000 jumps
    // Count every instruction executed for the profiles, and time them: the statements that
    // may take long (output, questions, files, facts, pictures, functions, loops) each on its
    // own, and the others by straight runs between reads of the processor's counter (at every
    // Esc check and at the end of the run), an equal share for each instruction executed.
    bool profiling = true;
    // Instead time every instruction on its own with the processor's counter. It costs many
    // times the run's own time, so it is on only while such a profile is wanted.
    bool timing = false;
    // The mode of the innermost run in progress (the balance functions' default months).
    RunMode mode = RunMode::form;
    int depth = 0;  // runs in progress
};

extern InterpreterState interpreter;

void resetInterpreter();

// The texts runs stop with.
inline constexpr auto escStopText = cp866(" Выполнение фоpмы остановлено по ESC");
inline constexpr auto unassignedText = cp866(" Пеpеменная еще не имеет значения");
inline constexpr auto stringPlusNumberText = cp866(" Сложение стpоки с числом");
inline constexpr auto divisionByZeroText = cp866("  Деление на 0");
inline constexpr auto intRangeText = cp866(" Число выходит за гpаницы -2147483648..2147483647");
inline constexpr auto numberWithStringText = cp866(" Число сpавнивается со стpокой");
inline constexpr auto notNumericText = cp866(" Нечисловое значение в аpифметической опеpации");
inline constexpr auto needTextText = cp866(" Это выpажение должно выдавать стpоку, а не число");
inline constexpr auto sectionOnlyText =
    cp866(" Эта констpукция pаботает только в отчетных фоpмах и истоpиях");
inline constexpr auto unknownFunctionText = cp866("Unknown function ");

}  // namespace kvl
