// The dispatch of the built-in functions by number, the argument readers they share and the
// resolution of account entries.
#include "shell/builtin_functions.h"

#include "accounts/chart.h"
#include "forms/interpreter.h"
#include "forms/opcodes.h"
#include "forms/operation_context.h"
#include "forms/statement_hooks.h"
#include "forms/variables.h"
#include "shell/kind_tree_export.h"
#include "runtime/file_ops.h"
#include "runtime/number_text.h"
#include "session/period.h"
#include "shell/builtin_call.h"
#include "shell/named_values.h"
#include "shell/subaccount_list.h"

namespace kvl {

namespace {

// Numbers no table lists, DLLCALL and the names that only began like a function's.
bool unknownFunction(FunctionCall& f) {
    // The function's own code comes first, and the instruction's letters serve only when the
    // number has no code. So DLLCALL is named in full, while SETX is reported as SE.
    ShortString<20> name;
    name.push(f.ins.name1);
    if (f.ins.name2 != ' ') name.push(f.ins.name2);
    const StrView code = functionCode(f.ins.small);
    return f.fail2(unknownFunctionText, code.len > 0 ? code : name.view());
}

// Each entry gets unknownFunction first and the groups then overwrite their own numbers, so
// callBuiltinFunction can call through the table without a null test. Filling it after the groups
// would wipe them out.
FunctionTable makeTable() {
    FunctionTable t;
    for (BuiltinFunction& e : t.entries)
        e = unknownFunction;
    addBalanceFunctions(t);
    addAccountFunctions(t);
    addValueFunctions(t);
    addSystemFunctions(t);
    addDialogFunctions(t);
    return t;
}

const FunctionTable functionTable = makeTable();

}  // namespace

bool FunctionCall::number(int depth, double* x) {
    const StackValue& v = at(depth);
    if (v.isText()) return fail(notNumericText);
    *x = v.number;
    return true;
}

bool FunctionCall::whole(int depth, int* v) {
    double x;
    if (!number(depth, &x)) return false;
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    // Checking before the conversion keeps the rounded value within int.
    if (!(x >= -2147483647.0 && x <= 2147483647.0)) return fail(intRangeText);
    *v = int(roundHalfAway(x));
    return true;
}

bool FunctionCall::text(int depth, StrView* s) {
    const StackValue& v = at(depth);
    if (!v.isText()) return fail(needTextText);
    *s = formTexts.view(v.text);
    return true;
}

// The caller must have checked with has() that argc entries are there. A push that faults turns
// into the call's error.
bool FunctionCall::result(int argc, double x) {
    for (int i = 0; i < argc; ++i)
        c.values.drop();
    const RunFault fault = c.values.pushNumber(x);
    return fault == RunFault::none || fail(runFaultText(fault));
}

bool FunctionCall::resultText(int argc, StrView s) {
    // Made before the arguments go: s may lie in one of their texts.
    const TextId text = formTexts.make(s.len > 0 ? s : StrView::of(" "));
    for (int i = 0; i < argc; ++i)
        c.values.drop();
    const RunFault fault = c.values.pushText(text);
    return fault == RunFault::none || fail(runFaultText(fault));
}

// A record the program already holds is taken at once; only an entry without one goes through the
// substitutions. An empty code also ends there, with a null record and still true, so callers must
// test the record.
bool accountCode(FunctionCall& f, int depth, ShortString<10>* code, const Account** record) {
    const StackValue& v = f.at(depth);
    if (v.kind != accountKind || f.c.program == nullptr) return f.fail(compilerFaultText);
    const uint32_t operand = v.accountOperand();
    const AccountOperand& a = f.c.program->account(operand);
    *code = a.code;
    *record = f.c.program->accountRecord(operand);
    if (*record != nullptr || code->empty()) return true;
    const StrView written = a.code;
    const uint8_t first = written.at(1);
    // Outside an account loop the record is null and the code stays "#", which existingAccount
    // then puts in its message.
    if (written.len == 1 && first == '#') {
        const Account* current = interpreter.loop.active ? interpreter.loop.current : nullptr;
        if (current != nullptr) *code = current->designation;
        *record = current;
        return true;
    }
    if (written.len == 2 && first == '$') {
        int k = written.at(2);
        // A small letter is raised first: "$d" gives 100 - 32 = 68, 'D'. What is neither D nor K
        // takes the operation's word.
        if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
        *code = k == 'D' ? operationContext.debit : k == 'K' ? operationContext.credit : operationContext.word;
    } else if (first == '*' && written.len >= 2) {
        // A one-letter name is padded with a blank, so "*P" reads slot P and "*MC" slot MC. A
        // variable holding a number gives an empty code; an unknown name leaves the code as
        // written for the lookup below.
        const uint32_t slot = variableSlot(written.at(2), written.len >= 3 ? written.at(3) : ' ');
        if (slot != noSlot) {
            const VariableSlot& var = f.c.variable(slot);
            *code = var.isText() ? formTexts.view(var.text) : StrView();
        }
    } else if (first == '@') {
        // The callback gets the text after "@", and its account becomes the record directly, with
        // no lookup in the chart.
        const Account* chosen = operationContext.chosenSubaccount != nullptr
                                    ? operationContext.chosenSubaccount(StrView(written.data + 1, written.len - 1))
                                    : nullptr;
        if (chosen != nullptr) *code = chosen->designation;
        *record = chosen;
        return true;
    }
    *record = findAccount(*code);
    return true;
}

bool existingAccount(FunctionCall& f, int depth, ShortString<10>* code, const Account** record) {
    if (!accountCode(f, depth, code, record)) return false;
    return *record != nullptr || f.fail3(cp866(" Счет "), *code, cp866(" отсутствует"));
}

// With an account, 1 and 3 on the stack and max 2, depths 0 and 1 are counted and the result is 2;
// with the account on top it is 0. Testing has(n + 1) first keeps at(n) within the stack.
int trailingValues(FunctionCall& f, int max) {
    int n = 0;
    while (n < max && f.c.values.has(n + 1) && f.at(n).kind != accountKind)
        ++n;
    return n;
}

bool leadingAccount(FunctionCall& f, int optional, int* argc, ShortString<10>* code, const Account** record) {
    *argc = 1 + trailingValues(f, optional);
    // The account lies under the optional values, at depth argc - 1: two values give argc 3 and
    // depth 2.
    return f.has(*argc) && existingAccount(f, *argc - 1, code, record);
}

void ensureNamedValueFile() {
    if (!fileExists(cp866("extrd.dat"))) loadNamedValues();
}

bool coefficientRun() {
    return interpreter.mode == RunMode::coefficient;
}

int variableWhole(FunctionCall& f, char first, char second) {
    const VariableSlot& v = f.c.variable(variableSlot(uint8_t(first), uint8_t(second)));
    return v.isText() ? 0 : int(roundHalfAway(v.value));
}

int defaultEndMonth(FunctionCall& f) {
    return coefficientRun() ? variableWhole(f, 'M', 'C') : period.periodEndMonth;
}

bool callBuiltinFunction(RunContext& c, const Instruction& ins, Str* error) {
    FunctionCall f{c, ins, error};
    // The computed column of the subaccount list only shows values: nothing may act or ask.
    if (subaccountList.evaluating && refusedInColumn(ins.small)) return f.fail(refusedInColumnText(functionCode(ins.small)));
    return functionTable.entries[ins.small](f);
}

bool isBuiltinFunction(int number) {
    return number >= 0 && number < 256 && functionTable.entries[number] != unknownFunction;
}

void installBuiltinFunctions() {
    statementHooks.function = callBuiltinFunction;
    builtinHooks.exportKindTree = exportTree;
}

}  // namespace kvl
