/*
 * Adapts the rules compiler, posting generation, balance engine and subaccount list to the
 * signatures of operationsHooks, so that the operations screen can reach them through that global
 * table. Once installOperationsWiring has filled it, control enters through a hook, and the month
 * comes from journal.loadedMonth or from the caller. Results go back as a bool plus
 * out-parameters. A failed compile or balance build puts up its own message, while posting
 * generation hands its error text to the caller.
 */
#include "shell/operations_wiring.h"

#include "accounts/chart.h"
#include "balance/balance_engine.h"
#include "journal/loaded_month.h"
#include "rules/compiled_posting.h"
#include "rules/posting_generation.h"
#include "rules/rules_compiler.h"
#include "runtime/number_text.h"
#include "session/run_error.h"
#include "shell/operations_hooks.h"
#include "shell/subaccount_list.h"
#include "ui/messages.h"

namespace kvl {

namespace {

// Only ever lengthens: text already as long as width comes back whole, so a 12-character account
// in a 10-wide column pushes the rest of the line right by 2.
Str padded(StrView s, int width) {
    Str out(s);
    while (out.length() < width)
        out.push(' ');
    return out;
}

bool compileForScreen() {
    if (compileRules()) return true;
    showMessage(copySub(rulesCompile.compileError, 1, 80));
    return false;
}

// Listing: evaluate on, apply off. With apply the balance was brought to just before the
// operation, so coefficient files already see those balances when they run.
bool postingLines(const Operation& op, int number, bool, std::vector<Str>* lines, bool* formulaTexts, Str* error) {
    // Generation works on a copy, so the caller's operation stays as it was.
    Operation copy = op;
    GenerationMode mode;
    mode.evaluate = true;
    mode.month = journal.loadedMonth;
    mode.operationNumber = number;
    const bool ok = generatePostings(copy, mode, error);
    // Runs even when generation failed, so the postings made before the error are still listed.
    // Lines are appended and formulaTexts is only ever set to true; the caller clears both
    // beforehand.
    for (const Posting& p : generation.postings) {
        if (!p.text.empty()) *formulaTexts = true;
        lines->push_back(postingViewLine(p));
    }
    return ok;
}

bool buildBalanceBefore(int month, int number) {
    // The operation itself must stay out of the balance: for operation 5 the engine is given 4,
    // for operation 1 it is given 0.
    if (buildBalance(1, month, number - 1, true)) return true;
    if (!runError.runErrorText.empty()) showMessage(runError.runErrorText);
    return false;
}

bool chooseFromList(StrView account, StrView current, int row, int, Str* designation, Str* name) {
    Account* a = chart.index.find(account);
    if (a == nullptr) return false;
    Account* c = current.len > 0 ? chart.index.find(current) : nullptr;
    // A current designation that is not a direct child of this account is dropped, and the list
    // gets null just as for an empty one.
    if (c != nullptr && c->parent != a) c = nullptr;
    // Entry reads the parameter and computed columns for the month being entered.
    subaccountList.referenceMonth = journal.loadedMonth;
    const Account* chosen = chooseSubaccount(*a, row, c);
    if (chosen == nullptr) return false;
    *designation = chosen->designation;
    *name = chosen->name;
    return true;
}

// Looks at the group's direct children only. A posting without a compiled form counts as not using
// the amount, so the answer depends on the rules having been compiled.
bool compiledGroupUsesAmount(const RuleNode& group) {
    for (int slot = 1; slot <= ruleSlots; ++slot) {
        const RuleNode* p = group.child(slot);
        if (p != nullptr && p->isPosting() && p->compiled && p->compiled->usesAmount) return true;
    }
    return false;
}

}  // namespace

Str postingViewLine(const Posting& p) {
    Str line = padded(p.debit, 10);
    line.append(padded(p.credit, 10));
    if (!p.text.empty()) {
        line.append(p.text);
    } else {
        line.append(realToText(p.amount, 1, 2));
    }
    // The two account columns normally take 20 of the 45 characters, which leaves 25 for the
    // amount or formula text; anything longer is cut.
    return copySub(line, 1, 45);
}

void installOperationsWiring() {
    operationsHooks.compileRules = compileForScreen;
    operationsHooks.postingLines = postingLines;
    operationsHooks.buildBalanceBefore = buildBalanceBefore;
    operationsHooks.invalidateFrom = invalidateFrom;
    operationsHooks.chooseSubaccount = chooseFromList;
    operationsHooks.groupUsesAmount = compiledGroupUsesAmount;
}

}  // namespace kvl
