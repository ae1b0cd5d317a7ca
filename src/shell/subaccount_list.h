// The subaccount list: the subaccounts of one account in a window at the right edge, filtered by
// two text patterns and by a computed column, with two parameter columns, editing, new
// subaccounts, and the chosen subaccount handed back to the caller.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

struct Account;

struct SubaccountListState {
    // The month the parameter columns and the computed column are read for: the journal month
    // from operation entry, 0 from the accounts screen, the period's end month otherwise.
    int referenceMonth = 0;
    ShortString<14> patterns[2];
    bool hideEmpty = false;
    // Set while the computed column is evaluated: the run may only read (no RU, IA, questions,
    // SET, PLUS), and a column asked for from inside that run is refused.
    bool evaluating = false;
};

extern SubaccountListState subaccountList;
void resetSubaccountList();

// The computed column of an account: the rest of the 20-character name line that holds the "@"
// is the caption, the name from the next line on the expression.
struct ComputedColumn {
    bool present = false;
    Str caption;
    Str expression;
};
ComputedColumn computedColumnOf(const Account& account);

struct SubaccountListHooks {
    // The value of the computed column's expression for subaccount sub in month, run read-only;
    // false with the error text. Until it is filled, the expression is evaluated alone with "#"
    // replaced by the subaccount's designation (columnExpression) and the month as the current
    // month MC.
    bool (*evaluateColumn)(StrView expression, const Account& sub, int month, double* value, Str* error) = nullptr;
};
extern SubaccountListHooks subaccountListHooks;

// The expression as the column evaluates it for the subaccount of designation: each "#" outside
// quotes becomes the designation. False with the error text when it calls a function that acts
// instead of reading (RU, IA, SET, PLUS): the column only shows values.
bool columnExpression(StrView expression, StrView designation, Str* text, Str* error);

// The refusal of a function that acts or asks (RU, IA, IY, IM, IR, IS, SET, PLUS) in the computed
// column: the built-ins give it while `evaluating` is set.
Str refusedInColumnText(StrView function);
bool refusedInColumn(int functionNumber);

// The computed value of sub (display-only run, guarded against re-entry).
bool computedValue(const ComputedColumn& column, const Account& sub, double* value, Str* error);

// Sets inFilter of every subaccount of account from the patterns (each non-empty one must occur
// in designation + " " + display name) and, with hide-empty on, the computed value.
void filterSubaccounts(Account& account);
// How many subaccounts of account pass the filter.
int countInFilter(const Account& account);

// Opens the list of account's subaccounts with the cursor on current (the first subaccount when
// null). The window's top frame is on screen row `row`; it is anchored at the right edge and as
// wide as the columns it shows. The patterns start empty and hide-empty off. Returns the
// subaccount chosen with Enter, or null (Esc; F10, which is then handed back to the caller).
Account* chooseSubaccount(Account& account, int row, Account* current);

}  // namespace kvl
