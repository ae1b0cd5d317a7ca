// What the operations screen and entry need from the subsystems above the journal that are built
// beside them: the rules compiler and posting generation, the balance engine and the subaccount
// list. Each is installed by its owner; while one is null the screen does without it (see each).
#pragma once

#include <vector>

#include "journal/operation.h"
#include "runtime/short_string.h"

namespace kvl {

struct RuleNode;

struct OperationsHooks {
    // Compiles the tree of operation kinds unless it is compiled. False after a compile error,
    // which the hook has shown; the screen then goes to the rules editor. Null: nothing to do.
    bool (*compileRules)() = nullptr;
    // The postings of operation number (1-based, the loaded month's order) as listed lines of 45
    // characters. With apply the balance sees them. *formulaTexts: some posting carries a
    // formula text and the lines show it in place of the amount. False with *error on a
    // generation error; the lines made so far stay. Null: the postings view is not ready.
    bool (*postingLines)(const Operation& op, int number, bool apply, std::vector<Str>* lines,
                         bool* formulaTexts, Str* error) = nullptr;
    // Entry's choose pass over the posting group op's path reaches: every @-reference not yet
    // chosen opens the subaccount list at screen (row, column), and the choices are written into
    // op.path from *nextElement (1-based) on; on return *nextElement is the first element not
    // used and *usesAmount whether a posting of the group depends on the amount. After each
    // choice the pass calls redrawEntryLine (operation_entry.h). False with *error; false with an
    // empty error when the user left a list with Esc. Null: entry's own pass over the group's
    // posting lines (operation_entry.cpp).
    bool (*choosePass)(Operation& op, int number, int row, int column, int* nextElement, bool* usesAmount,
                       Str* error) = nullptr;
    // The balances as of just before operation number of month (1..12). False when the build
    // failed; the hook has shown its report.
    bool (*buildBalanceBefore)(int month, int number) = nullptr;
    // The balance of month and the later ones is stale: a stored change of that month.
    void (*invalidateFrom)(int month) = nullptr;
    // The subaccount list of account at screen (row, column), its cursor on current: true with the
    // chosen subaccount's designation and name. Entry's own choose pass asks through it.
    bool (*chooseSubaccount)(StrView account, StrView current, int row, int column, Str* designation,
                             Str* name) = nullptr;
    // Whether a posting of the compiled group uses the operation's amount (the compiler's
    // usesAmount). Null: judged from the posting lines' words.
    bool (*groupUsesAmount)(const RuleNode& group) = nullptr;
};

extern OperationsHooks operationsHooks;

}  // namespace kvl
