// Inside the built-in functions: one call as the functions see it (its arguments on the value
// stack, the error it stops with, its result), the account resolution of "a" entries, and the
// registration of each group of functions in the dispatch table.
#pragma once

#include <cstdint>

#include "accounts/account_record.h"
#include "forms/program.h"
#include "forms/run_context.h"
#include "forms/text_store.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr auto compilerFaultText = cp866(" Функция получает непpавильный паpаметp. Ошибка компилятоpа.");
inline constexpr auto monthBelowZeroText = cp866(" Номеp месяца меньше 0");
inline constexpr auto monthAbovePeriodText = cp866(" Номеp месяца выше гpаницы отчетного пеpиода");
inline constexpr auto monthRangeText = cp866(" Номеp месяца вне диапазона 1..12");

// One call of a built-in function. Argument i (0-based) of a call with argc arguments lies
// argc - 1 - i places below the top. The readers give false after setting the error.
struct FunctionCall {
    RunContext& c;
    const Instruction& ins;
    Str* error;

    bool fail(StrView text) {
        *error = text;
        return false;
    }
    bool fail2(StrView a, StrView b) {
        *error = a;
        error->append(b);
        return false;
    }
    bool fail3(StrView a, StrView b, StrView c3) {
        *error = a;
        error->append(b);
        error->append(c3);
        return false;
    }

    // The stack holds n entries; a shorter one is a compiler fault.
    bool has(int n) { return c.values.has(n) || fail(compilerFaultText); }
    StackValue& at(int depth) { return c.values.at(depth); }

    // The entry at depth as a number: a text stops the call.
    bool number(int depth, double* x);
    // As a number within -2147483647..2147483647, rounded.
    bool whole(int depth, int* v);
    // The entry as a text (a view into the text store, valid until the stack changes).
    bool text(int depth, StrView* s);

    // Drops the arguments and pushes the result.
    bool result(int argc, double x);
    // An empty text comes out as one blank.
    bool resultText(int argc, StrView s);
};

// The number of entries on top of the stack, at most max, that are not accounts: the optional
// arguments given after a function's account arguments.
int trailingValues(FunctionCall& f, int max);
// A function whose one account comes first, followed by up to optional values: the argument
// count and the account's code and record (which must exist).
bool leadingAccount(FunctionCall& f, int optional, int* argc, ShortString<10>* code, const Account** record);

// The code an "a" entry names after the run-time substitutions ("#", "$D", "$K", "$P", "*X",
// "@..."), and its record (null when none has that code). False for an entry that is no account
// (a compiler fault).
bool accountCode(FunctionCall& f, int depth, ShortString<10>* code, const Account** record);
// The same, stopping the call with " Счет " + code + " отсутствует" when there is no record.
bool existingAccount(FunctionCall& f, int depth, ShortString<10>* code, const Account** record);

// The month the defaults end at: the period's last month in form runs, the month being
// processed (MC) in coefficient runs.
int defaultEndMonth(FunctionCall& f);
bool coefficientRun();
// A variable of the running set as a whole number (DC, MC, YC).
int variableWhole(FunctionCall& f, char first, char second);

// A batch run opens the books without creating the named-value file; a form that stores a
// value creates it, as the interactive start would have.
void ensureNamedValueFile();

// The dispatch table: one entry per function number.
using BuiltinFunction = bool (*)(FunctionCall& f);
struct FunctionTable {
    BuiltinFunction entries[256] = {};
    void add(int number, BuiltinFunction fn) { entries[number] = fn; }
};

void addBalanceFunctions(FunctionTable& t);
void addAccountFunctions(FunctionTable& t);
void addValueFunctions(FunctionTable& t);
void addSystemFunctions(FunctionTable& t);
void addDialogFunctions(FunctionTable& t);

// RU program, parameters, mode.
bool runProgramFunction(FunctionCall& f);

}  // namespace kvl
