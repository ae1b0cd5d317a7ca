// The built-in functions of the form language: balances and turnovers, accounts and their
// parameters, extra parameters, facts, dates, texts, mathematics, dialogs, the named values, the
// journal query, the system values and RU. They fill the interpreter's function entry point.
#pragma once

#include "forms/program.h"
#include "forms/run_context.h"
#include "runtime/short_string.h"

namespace kvl {

struct Account;

// What the functions ask of screens and subsystems above or beside them; each is installed by
// its owner, and the function does without while it is empty.
struct BuiltinHooks {
    // IA on the screen: the subaccount list of the account; the one chosen, or null after Esc.
    // Empty, a menu of its first subaccounts stands in.
    const Account* (*chooseSubaccount)(const Account& account) = nullptr;
    // TF: writes the tree of operation kinds into the named values under "tf." keys.
    void (*exportKindTree)() = nullptr;
};

extern BuiltinHooks builtinHooks;

// Runs the function of the instruction: pops its arguments, pushes its result. False with *error
// the message that stops the run.
bool callBuiltinFunction(RunContext& c, const Instruction& ins, Str* error);

// False for the numbers that stop with "Unknown function " (DLLCALL and the unlisted ones).
bool isBuiltinFunction(int number);

// RU's answer: the first line of RU.TXT in the working directory without its line end (at most
// 255 characters), or "NO RU.TXT" when the file cannot be opened.
Str programAnswer();

// Called with the other statement hooks.
void installBuiltinFunctions();

}  // namespace kvl
